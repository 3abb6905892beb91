#pragma once

#include "records/attempt_record.h"

#include <QString>

struct FW_Info;

// What every record of one run of a program shares: the station (the host name unless given),
// the operator, the program and its version, the bundled tool's version and the firmware the
// program carries.
AttemptStart attempt_common(const QString& front_end, const QString& version,
                            const FW_Info& carried, const QString& station = QString(),
                            const QString& operator_name = QString());
