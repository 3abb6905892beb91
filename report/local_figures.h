#pragma once

#include "report/report_figures.h"

#include <QString>

// Counts the records of the local file (vfu history's) that filter takes. False with *cause
// set when the file cannot be read; a missing file is made, as for the history, and has none.
bool count_local_figures(const QString& file, const ReportFilter& filter, ReportFigures* figures,
                         QString* cause);
