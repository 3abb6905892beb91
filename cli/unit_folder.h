#pragma once

#include "dfu/identification_files.h"

#include <QString>

// Every unit's files go to a folder of its own, named after its USB serial. The serial comes
// from the unit itself; the listing passes only hex serials today, but the folder does not
// rely on that: only letters, digits, "-" and "_" are used as they are, every other byte of
// its UTF-8 form as "%" and two hex digits. Two serials never share a folder, and no folder
// lies outside the root.
QString unit_folder_name(const QString& serial);

// The unit's folder under root, made if missing, and its identification files there.
IdentificationFiles unit_files(const QString& root, const QString& serial);
