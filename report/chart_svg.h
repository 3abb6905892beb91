#pragma once

#include <QSize>
#include <QString>

QT_BEGIN_NAMESPACE
namespace QtCharts {
class QChart;
}
QT_END_NAMESPACE

// One chart of the page: drawn as an inline <svg> that needs nothing else to be read, with a
// title and a short description that screen readers announce (role="img", <title>, <desc>).
struct ChartText
{
    QString id; // unique in the page; its title and description take it as their prefix
    QString title;
    QString description;
};

// Draws chart (which it takes over) at size, in CSS pixels, into the <svg> element that the
// page holds. Needs a QApplication: a chart is a graphics widget.
QString chart_svg(QtCharts::QChart* chart, const ChartText& text, QSize size);

// The product's look for a chart: its fonts, the title and no animation, no background frame.
void style_chart(QtCharts::QChart* chart, const QString& title);
