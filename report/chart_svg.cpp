#include "report/chart_svg.h"

#include "report/report_colours.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgGenerator>
#include <QtCharts/QChart>

#include <memory>

using namespace QtCharts;

namespace {

QString escaped(const QString& text)
{
    return text.toHtmlEscaped();
}

// QSvgGenerator writes a document of its own: the page wants the element alone, sized by the
// page's width (the view box keeps its proportions), and named for assistive technology.
QString as_inline(QString svg, const ChartText& text)
{
    svg.remove(QRegularExpression(QStringLiteral("^[\\s\\S]*?(?=<svg)")));
    svg.remove(QRegularExpression(QStringLiteral("<title>[\\s\\S]*?</title>")));
    svg.remove(QRegularExpression(QStringLiteral("<desc>[\\s\\S]*?</desc>")));
    static const QRegularExpression opening(QStringLiteral("<svg[^>]*?(viewBox=\"[^\"]*\")[^>]*>"));
    const QString own =
        QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" \\1 class=\"chart\" "
                       "id=\"%1\" role=\"img\" aria-labelledby=\"%1-title %1-desc\">"
                       "<title id=\"%1-title\">%2</title><desc id=\"%1-desc\">%3</desc>")
            .arg(text.id, escaped(text.title), escaped(text.description));
    svg.replace(opening, own);
    return svg.trimmed();
}

} // namespace

void style_chart(QChart* chart, const QString& title)
{
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->setBackgroundRoundness(0);
    chart->setBackgroundBrush(Qt::white);
    chart->setMargins(QMargins(4, 4, 4, 4));
    QFont title_font(QStringLiteral("DejaVu Sans"), 11, QFont::Bold);
    chart->setTitleFont(title_font);
    chart->setTitleBrush(report_colours::slate);
    chart->setTitle(title);
    chart->legend()->setFont(QFont(QStringLiteral("DejaVu Sans"), 8));
    chart->legend()->setLabelColor(report_colours::slate);
    chart->legend()->setAlignment(Qt::AlignBottom);
}

QString chart_svg(QChart* chart, const ChartText& text, QSize size)
{
    QGraphicsScene scene;
    scene.addItem(chart); // the scene owns it from here
    chart->setGeometry(0, 0, size.width(), size.height());
    // The chart lays itself out on the events that its new size posted; drawn before them, its
    // axes keep the labels they had cut to fit no size at all.
    QCoreApplication::sendPostedEvents();
    chart->layout()->invalidate();
    chart->layout()->activate();
    QCoreApplication::sendPostedEvents();
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator generator;
    generator.setOutputDevice(&buffer);
    generator.setSize(size);
    generator.setViewBox(QRect(QPoint(0, 0), size));
    generator.setResolution(96);
    {
        QPainter painter(&generator);
        scene.render(&painter, QRectF(QPointF(0, 0), size), QRectF(QPointF(0, 0), size));
    }
    return as_inline(QString::fromUtf8(buffer.data()), text);
}
