/*
 * Draws the counted figures as a list of SVG charts. report_charts() calls one function per chart;
 * each gathers its bars from the figures, builds the Qt series and axes, and passes the finished
 * chart to chart_svg(), which takes it over. The order inside each function matters: a series and
 * its axes are added to the chart first and attached to each other afterwards. Values, category
 * names and the spoken description are filled in the same order, so that the nth bar, its label
 * and its words belong together.
 */
#include "report/report_charts.h"

#include "report/chart_svg.h"
#include "report/report_colours.h"
#include "report/report_texts.h"

#include <QtCharts/QBarCategoryAxis>
#include <QtCharts/QBarSeries>
#include <QtCharts/QBarSet>
#include <QtCharts/QBoxPlotSeries>
#include <QtCharts/QBoxSet>
#include <QtCharts/QCategoryAxis>
#include <QtCharts/QChart>
#include <QtCharts/QLegendMarker>
#include <QtCharts/QLineSeries>
#include <QtCharts/QStackedBarSeries>
#include <QtCharts/QValueAxis>

#include <algorithm>
#include <cmath>

using namespace QtCharts;

namespace {

constexpr qint64 hour_ms = 3600 * 1000LL;
constexpr qint64 day_ms = 24 * hour_ms;
constexpr qint64 week_ms = 7 * day_ms;
// The Pareto's and the bus paths' bars past this many go into one.
constexpr int most_bars = 10;
// Labels under the bars of the attempts over time: a date is about 60 pixels wide.
constexpr int most_time_labels = 8;
// Two charts of half size take 672 of the 680 pixels, so a pair fits side by side under one of
// full size.
const QSize full_size(680, 300);
const QSize half_size(336, 250);

// Made at the first call and not at program start, because a QFont needs the application object to
// exist.
const QFont& axis_font()
{
    static const QFont font(QStringLiteral("DejaVu Sans"), 7);
    return font;
}

// Gives back the axis in its own type, so that a caller can go on with setters that only that type
// has.
template <typename Axis> Axis* styled(Axis* axis, const QString& title)
{
    axis->setTitleText(title);
    axis->setLabelsFont(axis_font());
    QFont title_font = axis_font();
    title_font.setBold(true);
    axis->setTitleFont(title_font);
    axis->setLabelsColor(report_colours::slate);
    axis->setTitleBrush(report_colours::slate);
    axis->setGridLineColor(report_colours::band_grey);
    return axis;
}

// The range reaches at least 1, so that an axis without counts still has a height.
// applyNiceNumbers() comes last because it widens the range already set to round steps.
QValueAxis* count_axis(const QString& title, double top)
{
    auto* axis = styled(new QValueAxis, title);
    axis->setRange(0, std::max(1.0, top));
    axis->setLabelFormat(QStringLiteral("%.0f"));
    axis->applyNiceNumbers();
    return axis;
}

// Which results occur among counts, in the order of AttemptResult: a legend of seven entries
// for two results would only be noise.
QList<AttemptResult> results_in(const QList<ResultCounts>& counts)
{
    QList<AttemptResult> found;
    for (int result = 0; result < result_count; ++result) {
        const auto of = AttemptResult(result);
        if (std::any_of(counts.begin(), counts.end(),
                        [of](const ResultCounts& c) { return c[of] > 0; }))
            found << of;
    }
    return found;
}

// One value for each entry of counts, zeros included: a value left out would move the later ones
// of this result onto the wrong bars.
QBarSet* result_set(AttemptResult result, const QList<ResultCounts>& counts)
{
    auto* set = new QBarSet(attempt_result_name(result));
    set->setColor(report_colours::of_result(result));
    set->setBorderColor(report_colours::slate);
    for (const ResultCounts& c : counts)
        *set << double(c[result]);
    return set;
}

// The bars of the attempts over time: an hour each for a short period, then a day, a week or a
// month, so that no more bars stand side by side than their labels have room for.
struct TimeStep
{
    QString title;
    QString axis;
    QString label_format;
    // The start of the bar that holds time, and the start of the next one.
    QDateTime (*start_of)(const QDateTime& time);
    // Expects the start of a bar, as start_of() gives it; from another time the steps would not
    // fall on the bars' edges.
    QDateTime (*next)(const QDateTime& start);
};

// Picks the width of a bar from the time between the first and the last hour with attempts. Two
// days give about 48 bars of an hour; exactly three days already give bars of a day, about four;
// from 13 weeks on a bar is a week, and from 104 weeks on a month.
TimeStep time_step(qint64 span_ms)
{
    if (span_ms < 3 * day_ms)
        return {ReportTexts::per_hour_title(), ReportTexts::hour_axis(),
                QStringLiteral("MM-dd HH:00"),
                [](const QDateTime& t) {
                    // Cuts the minutes off, in UTC like the other steps, so that no hour is
                    // missing or doubled when the clocks change.
                    return QDateTime(t.date(), QTime(t.time().hour(), 0), Qt::UTC);
                },
                [](const QDateTime& t) { return t.addSecs(3600); }};
    if (span_ms < 13 * week_ms)
        return {ReportTexts::per_day_title(), ReportTexts::day_axis(), QStringLiteral("ddd MM-dd"),
                [](const QDateTime& t) { return QDateTime(t.date(), QTime(0, 0), Qt::UTC); },
                [](const QDateTime& t) { return t.addDays(1); }};
    if (span_ms < 104 * week_ms)
        return {
            ReportTexts::per_week_title(), ReportTexts::week_axis(), QStringLiteral("yyyy-MM-dd"),
            [](const QDateTime& t) {
                // Goes back to Monday, which dayOfWeek() numbers 1: a Wednesday is 3, so 1 - 3
                // takes off two days, and a Monday stays where it is.
                return QDateTime(t.date().addDays(1 - t.date().dayOfWeek()), QTime(0, 0), Qt::UTC);
            },
            [](const QDateTime& t) { return t.addDays(7); }};
    return {ReportTexts::per_month_title(), ReportTexts::month_axis(), QStringLiteral("yyyy-MM"),
            [](const QDateTime& t) {
                // Starting from the first of the month keeps addMonths() exact; from the 31st it
                // would be cut to the last day of a shorter month.
                return QDateTime(QDate(t.date().year(), t.date().month(), 1), QTime(0, 0), Qt::UTC);
            },
            [](const QDateTime& t) { return t.addMonths(1); }};
}

// The bars' axis with a label under every few bars only: Qt cuts a bar's label to the bar's
// width (turned or not), and many bars leave each too little for a date.
QCategoryAxis* time_axis(const QString& title, const QStringList& labels)
{
    auto* axis = styled(new QCategoryAxis, title);
    axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    // Bars are centred on 0, 1, 2 and so on, so half a unit more on each side shows the first and
    // the last in full width.
    axis->setRange(-0.5, labels.size() - 0.5);
    // Rounded up, so that there are never more than most_time_labels: 20 bars give every third a
    // label, from 0 to 18. With 9 bars it is every second, and the label of bar 8 is dropped by
    // the loop's condition as too near the edge (8 + 1 > 8).
    const int every = std::max(1, int(std::ceil(labels.size() / double(most_time_labels))));
    // Not too near the right end, where the chart's edge would cut the label.
    for (int i = 0; i < labels.size() && (i == 0 || i + every / 2 <= labels.size() - 1); i += every)
        axis->append(labels.at(i), i);
    return axis;
}

// Adds up the hourly counts into bars of the chosen step and stacks the results in each. per_hour
// must not be empty, since its first and last keys are read at once; report_charts() returns
// before this when there are no attempts.
ReportChart over_time(const ReportFigures& figures)
{
    const qint64 first = figures.per_hour.firstKey();
    const qint64 last = figures.per_hour.lastKey();
    const TimeStep step = time_step(last - first);
    QList<ResultCounts> bars;
    QStringList labels;
    // Walks the calendar and not the map, so a step without attempts still gets its empty bar and
    // the distances along the axis stay true to time.
    for (QDateTime at = step.start_of(QDateTime::fromMSecsSinceEpoch(first, Qt::UTC));
         at.toMSecsSinceEpoch() <= last; at = step.next(at)) {
        // The end belongs to the next bar, so an hour that starts exactly there is counted once.
        const qint64 end = step.next(at).toMSecsSinceEpoch();
        ResultCounts sum;
        for (auto i = figures.per_hour.lowerBound(at.toMSecsSinceEpoch());
             i != figures.per_hour.end() && i.key() < end; ++i) {
            for (int r = 0; r < result_count; ++r)
                sum.of[size_t(r)] += i.value().of[size_t(r)];
        }
        bars << sum;
        labels << at.toString(step.label_format);
    }
    auto* series = new QStackedBarSeries;
    for (AttemptResult result : results_in(bars))
        series->append(result_set(result, bars));
    series->setBarWidth(0.8);
    auto* chart = new QChart;
    const QString title = step.title;
    style_chart(chart, title);
    chart->addSeries(series);
    chart->addAxis(time_axis(step.axis, labels), Qt::AlignBottom);
    // The results of a bar stand on top of each other, so the axis must reach the largest total,
    // not the largest single count.
    qint64 top = 0;
    for (const ResultCounts& c : bars)
        top = std::max(top, c.total());
    chart->addAxis(count_axis(ReportTexts::attempts(), double(top)), Qt::AlignLeft);
    // An axis can be attached only once both it and the series are in the chart.
    series->attachAxis(chart->axes(Qt::Horizontal).first());
    series->attachAxis(chart->axes(Qt::Vertical).first());
    // chart_svg() takes the chart over, so neither it nor its series and axes may be used after
    // this call.
    return {QStringLiteral("chart-attempts"),
            chart_svg(chart,
                      {QStringLiteral("chart-attempts"), title,
                       ReportTexts::per_time_desc(figures.attempts, bars.size())},
                      full_size)};
}

// Draws one bar per station: the share of its units that passed at the first attempt, in percent.
// The same loop fills bars, names and description.
ReportChart yield_by_station(const ReportFigures& figures)
{
    auto* set = new QBarSet(ReportTexts::first_pass_yield());
    set->setColor(report_colours::bar_green);
    set->setBorderColor(report_colours::slate);
    QStringList stations;
    QStringList said;
    for (auto i = figures.stations.begin(); i != figures.stations.end(); ++i) {
        // A station without units shows 0 instead of dividing by zero; 8 of 9 units give 88.9.
        const double yield = i->units == 0 ? 0 : 100.0 * double(i->first_pass) / double(i->units);
        *set << yield;
        stations << i.key();
        said << QStringLiteral("%1 %2 %").arg(i.key(), QString::number(yield, 'f', 1));
    }
    auto* series = new QBarSeries;
    series->append(set);
    series->setLabelsVisible(true);
    series->setLabelsFormat(QStringLiteral("@value %"));
    // Significant digits, not decimals: 88.888 is shown as 88.9 and 100 as 100.
    series->setLabelsPrecision(3);
    set->setLabelColor(report_colours::slate);
    set->setLabelFont(axis_font());
    auto* chart = new QChart;
    style_chart(chart, ReportTexts::yield_title());
    chart->legend()->hide();
    chart->addSeries(series);
    auto* x = styled(new QBarCategoryAxis, ReportTexts::station_axis());
    x->append(stations);
    auto* y = styled(new QValueAxis, ReportTexts::yield_axis());
    // Fixed and not fitted to the data, so that the height of a bar can be read as a share of the
    // whole.
    y->setRange(0, 100);
    y->setLabelFormat(QStringLiteral("%.0f"));
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    series->attachAxis(x);
    series->attachAxis(y);
    return {QStringLiteral("chart-yield"),
            chart_svg(chart,
                      {QStringLiteral("chart-yield"), ReportTexts::yield_title(),
                       said.join(QStringLiteral("; ")) + QLatin1Char('.')},
                      half_size),
            true};
}

// Draws the reasons as bars, largest first, with a line for the share that they make up together.
// The counts and the percentages have an axis each, left and right, and share the one below.
ReportChart reasons_pareto(const ReportFigures& figures)
{
    const QList<RankedReason> reasons = ranked_reasons(figures);
    qint64 total = 0;
    for (const RankedReason& r : reasons)
        total += r.count;
    auto* set = new QBarSet(ReportTexts::attempts());
    set->setColor(report_colours::circle_red);
    set->setBorderColor(report_colours::slate);
    auto* line = new QLineSeries;
    line->setName(ReportTexts::cumulative_axis());
    line->setPen(QPen(report_colours::slate, 2));
    line->setPointsVisible(true);
    QStringList numbers;
    qint64 running = 0;
    for (int i = 0; i < reasons.size(); ++i) {
        *set << double(reasons.at(i).count);
        running += reasons.at(i).count;
        // The share of this reason and all before it: counts of 5, 3 and 2 put the points at 50,
        // 80 and 100. The place i is the middle of the bar with the same index.
        line->append(i, total == 0 ? 0 : 100.0 * double(running) / double(total));
        // A bar carries its rank, counted from 1, because the words of a reason are too long for
        // the axis; the description below uses the same numbers.
        numbers << QString::number(i + 1);
    }
    auto* bars = new QBarSeries;
    bars->append(set);
    auto* chart = new QChart;
    style_chart(chart, ReportTexts::reasons_title());
    chart->addSeries(bars);
    chart->addSeries(line);
    auto* x = styled(new QBarCategoryAxis, ReportTexts::reason_axis());
    x->append(numbers);
    // The ranking puts the largest count first, so the first entry is the top of the axis; the 1
    // stands in when there is none.
    auto* y =
        count_axis(ReportTexts::attempts(), reasons.isEmpty() ? 1 : double(reasons.first().count));
    auto* share = styled(new QValueAxis, ReportTexts::cumulative_axis());
    share->setRange(0, 100);
    share->setLabelFormat(QStringLiteral("%.0f"));
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    chart->addAxis(share, Qt::AlignRight);
    bars->attachAxis(x);
    bars->attachAxis(y);
    line->attachAxis(x);
    line->attachAxis(share);
    QStringList said;
    for (int i = 0; i < reasons.size(); ++i)
        said << QStringLiteral("%1: %2").arg(i + 1).arg(reasons.at(i).count);
    return {QStringLiteral("chart-reasons"),
            chart_svg(chart,
                      {QStringLiteral("chart-reasons"), ReportTexts::reasons_title(),
                       said.join(QStringLiteral("; ")) + QLatin1Char('.')},
                      half_size),
            true};
}

// The value at fraction q of sorted values, between the two nearest.
double quantile(const std::vector<qint32>& sorted, double q)
{
    // Needs at least one value, since the size less 1 would wrap around for an empty vector. For
    // 10, 20, 30, 40 and q = 0.25 the place is 0.75, between the first two, and the result is
    // 17.5.
    const double at = q * double(sorted.size() - 1);
    const size_t below = size_t(std::floor(at));
    // Held at the last index, so that q = 1 does not read past the end.
    const size_t above = std::min(below + 1, sorted.size() - 1);
    return sorted[below] + (at - double(below)) * (sorted[above] - sorted[below]);
}

// The numbers follow the order of the phase columns in report_columns(), from which row_at() fills
// phase_ms; a new phase has to be put in at both places.
QString phase_name(int phase)
{
    switch (phase) {
    case 0:
        return ReportTexts::identify();
    case 1:
        return ReportTexts::write();
    case 2:
        return ReportTexts::come_back();
    default:
        return ReportTexts::read_back();
    }
}

// Draws one box per station for the times of one phase, in seconds, with a dashed line at the pace
// that they are compared with.
ReportChart phase_times(const ReportFigures& figures, int phase, qint64 pace_ms)
{
    auto* series = new QBoxPlotSeries;
    series->setName(phase_name(phase));
    series->setBrush(report_colours::display_blue);
    series->setPen(QPen(report_colours::slate, 1));
    QStringList stations;
    // Starts at the pace, so that its line stays inside the chart even when every attempt was
    // faster.
    double top = double(pace_ms) / 1000.0;
    for (auto i = figures.phases.begin(); i != figures.phases.end(); ++i) {
        // A copy, because quantile() needs the times sorted and the figures are not to be changed.
        std::vector<qint32> times = i.value()[size_t(phase)];
        stations << i.key();
        // A station without times for this phase keeps its place with a box that gets no values;
        // without it the boxes after it would stand over the wrong names.
        auto* box = new QBoxSet(i.key());
        if (!times.empty()) {
            std::sort(times.begin(), times.end());
            // The whiskers end at the shortest and the longest time, so a single very slow attempt
            // stretches both the box plot and the axis.
            box->setValue(QBoxSet::LowerExtreme, times.front() / 1000.0);
            box->setValue(QBoxSet::LowerQuartile, quantile(times, 0.25) / 1000.0);
            box->setValue(QBoxSet::Median, quantile(times, 0.5) / 1000.0);
            box->setValue(QBoxSet::UpperQuartile, quantile(times, 0.75) / 1000.0);
            box->setValue(QBoxSet::UpperExtreme, times.back() / 1000.0);
            top = std::max(top, times.back() / 1000.0);
        }
        series->append(box);
    }
    auto* pace = new QLineSeries;
    pace->setName(ReportTexts::pace_line());
    QPen pen(report_colours::circle_red, 2, Qt::DashLine);
    pace->setPen(pen);
    const double pace_s = double(pace_ms) / 1000.0;
    // From half a category before the first station to half a category after the last, so the line
    // crosses the whole width even with one station.
    pace->append(-0.5, pace_s);
    pace->append(stations.size() - 0.5, pace_s);
    auto* chart = new QChart;
    const QString title = ReportTexts::phase_title(phase_name(phase));
    style_chart(chart, title);
    chart->addSeries(series);
    chart->addSeries(pace);
    // The series has markers only after it was added to the chart. Its own are hidden since the
    // title names the phase already, which leaves the pace line in the legend.
    const auto markers = chart->legend()->markers(series);
    for (QLegendMarker* marker : markers)
        marker->setVisible(false);
    auto* x = styled(new QBarCategoryAxis, ReportTexts::station_axis());
    x->append(stations);
    auto* y = styled(new QValueAxis, ReportTexts::seconds_axis());
    // A tenth more than the highest value keeps it off the upper edge: 30 s gives 33 before the
    // rounding to nice numbers.
    y->setRange(0, top * 1.1);
    y->setLabelFormat(QStringLiteral("%.1f"));
    y->applyNiceNumbers();
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    series->attachAxis(x);
    series->attachAxis(y);
    pace->attachAxis(x);
    pace->attachAxis(y);
    // The phase's number makes the id unique in the page, which the title and description ids
    // derived from it rely on.
    const QString id = QStringLiteral("chart-phase-%1").arg(phase);
    return {id,
            chart_svg(chart, {id, title, ReportTexts::phase_desc(QString::number(pace_s, 'f', 2))},
                      half_size),
            true};
}

// Draws the bus paths with their results stacked, the one with the largest total first.
ReportChart failures_by_port(const ReportFigures& figures)
{
    QList<QPair<QString, ResultCounts>> ports;
    for (auto i = figures.ports.begin(); i != figures.ports.end(); ++i)
        ports << qMakePair(i.key(), i.value());
    // Stable, so that paths with equal totals keep the order in which the figures hold them and
    // the chart comes out the same each time.
    std::stable_sort(ports.begin(), ports.end(), [](const auto& a, const auto& b) {
        return a.second.total() > b.second.total();
    });
    ports = ports.mid(0, most_bars);
    QList<ResultCounts> counts;
    QStringList names;
    for (const auto& port : ports) {
        names << port.first;
        counts << port.second;
    }
    auto* series = new QStackedBarSeries;
    for (AttemptResult result : results_in(counts))
        series->append(result_set(result, counts));
    series->setBarWidth(0.6);
    auto* chart = new QChart;
    style_chart(chart, ReportTexts::ports_title());
    chart->addSeries(series);
    auto* x = styled(new QBarCategoryAxis, ReportTexts::port_axis());
    x->append(names);
    // Standing up: side by side Qt would cut a name that is wider than its bar's share.
    x->setLabelsAngle(-90);
    qint64 top = 0;
    QStringList said;
    for (const auto& port : ports) {
        top = std::max(top, port.second.total());
        said << QStringLiteral("%1: %2").arg(port.first).arg(port.second.total());
    }
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(count_axis(ReportTexts::attempts(), double(top)), Qt::AlignLeft);
    series->attachAxis(x);
    series->attachAxis(chart->axes(Qt::Vertical).first());
    return {QStringLiteral("chart-ports"),
            chart_svg(chart,
                      {QStringLiteral("chart-ports"), ReportTexts::ports_title(),
                       said.join(QStringLiteral("; ")) + QLatin1Char('.')},
                      full_size)};
}

} // namespace

// Turns the counted reasons into a list, largest count first. An attempt without a reason is
// counted under an empty key, which gets words of its own here. Equal counts keep the order of the
// figures, so the numbers in the chart can be matched against another list made from the same
// call.
QList<RankedReason> ranked_reasons(const ReportFigures& figures)
{
    QList<RankedReason> reasons;
    for (auto i = figures.reasons.begin(); i != figures.reasons.end(); ++i)
        reasons << RankedReason{i.key().isEmpty() ? ReportTexts::no_reason() : i.key(), i.value()};
    std::stable_sort(
        reasons.begin(), reasons.end(),
        [](const RankedReason& a, const RankedReason& b) { return a.count > b.count; });
    return reasons;
}

QList<ReportChart> report_charts(const ReportFigures& figures,
                                 const std::array<qint64, phase_count>& pace_ms)
{
    // No attempts means no charts at all; the functions below rely on this, over_time() above all.
    if (figures.attempts == 0)
        return {};
    QList<ReportChart> charts{over_time(figures), yield_by_station(figures),
                              reasons_pareto(figures)};
    // pace_ms is read with the same phase number as the times, so both must keep the same order of
    // phases.
    for (int phase = 0; phase < phase_count; ++phase)
        charts << phase_times(figures, phase, pace_ms[size_t(phase)]);
    charts << failures_by_port(figures);
    return charts;
}
