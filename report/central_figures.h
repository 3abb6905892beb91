#pragma once

#include "records/central_address.h"
#include "report/report_figures.h"

#include <QString>

// Counts the records of every station on the line's server that filter takes, reading only:
// the connection is read-only, and a server that no station has sent to yet has none. False
// with *cause set (the server's words, never a password) when it cannot be read.
bool count_central_figures(const CentralAddress& address, const ReportFilter& filter,
                           ReportFigures* figures, QString* cause);
