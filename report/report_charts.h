#pragma once

#include "report/report_figures.h"

#include <QList>
#include <QString>

#include <array>

// A chart of the page: its id (for the page's layout and for tests) and its <svg>.
struct ReportChart
{
    QString id;
    QString svg;
    bool half_width = false; // drawn two to a row
};

// The numbered reasons of the Pareto chart, most frequent first, as the page lists them below it.
struct RankedReason
{
    QString reason;
    qint64 count = 0;
};
QList<RankedReason> ranked_reasons(const ReportFigures& figures);

// The page's charts, in its order: attempts over time, first-pass yield by station, the
// reasons, the time of each phase by station against pace_ms (the unit's own), failures by bus
// path. None without attempts.
QList<ReportChart> report_charts(const ReportFigures& figures,
                                 const std::array<qint64, phase_count>& pace_ms);
