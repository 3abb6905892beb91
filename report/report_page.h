#pragma once

#include "report/report_charts.h"
#include "report/report_figures.h"

#include <QDateTime>
#include <QString>

// What the page says of where its figures come from.
struct ReportContext
{
    bool central = false; // every station of the line, or this station's records
    ReportFilter filter;
    QDateTime made;   // when the page was made, UTC
    QString language; // the page's, as HTML names it ("en", "de", "fr")
};

// The whole page: one HTML document with its style and charts inline, that needs no network and
// no script, and prints on A4. Every figure stands in an element with data-figure="<name>" and
// its value in data-value, so that a script (or a test) can read what the page shows.
QString report_page(const ReportFigures& figures, const QList<ReportChart>& charts,
                    const ReportContext& context);
