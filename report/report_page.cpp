/*
 * Builds the report as one HTML string from counted figures and ready-made charts. report_page()
 * writes the head and the title bar, then either a notice that the period is empty or the
 * headline, charts and table of units, and closes with the details of period, stations and
 * firmware. The sections come from Page, which reads the figures and changes nothing. Numbers are
 * written twice, as plain digits for scripts and in the form of the page's language for readers.
 * Texts are escaped where they are put into markup, while the charts' SVG goes in as it stands.
 */
#include "report/report_page.h"

#include "report/report_colours.h"
#include "report/report_texts.h"

#include <QLocale>
#include <QStringList>

namespace {

// Escapes angle brackets, ampersands and double quotes, so the result fits both element text and a
// double-quoted attribute. Single quotes stay as they are, so an attribute that takes such text
// has to use double quotes.
QString esc(const QString& text)
{
    return text.toHtmlEscaped();
}

// Converts before formatting, because the quoted UTC in the format is literal text and would be
// printed after a local time just the same.
QString utc(const QDateTime& time)
{
    return time.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss 'UTC'"));
}

// The markers %1 to %5 are slate, circle red, label grey, band grey and display blue, in the order
// of the arguments. Only a percent sign followed by a digit is a marker, so CSS values such as
// 100% come through unchanged.
QString style()
{
    // The body's 186 mm are the 210 mm of an A4 sheet less the two margins of 12 mm; a change to
    // one needs the other. The print rules ask the browser to keep background colours, without
    // which the white text of the header and table headings could vanish on paper.
    return QStringLiteral(
               "@page{size:A4;margin:12mm}"
               "*{box-sizing:border-box}"
               "body{font-family:'DejaVu Sans',Cantarell,sans-serif;color:%1;margin:0 auto;"
               "max-width:186mm;font-size:10pt;background:#fff}"
               "header{background:%1;color:#fff;padding:10px 14px;border-bottom:3px solid %2}"
               "header h1{margin:0;font-size:17pt}header p{margin:4px 0 0;color:%3}"
               "h2{font-size:12pt;margin:14px 0 6px;border-bottom:1px solid %4;padding-bottom:2px}"
               ".headline{display:grid;grid-template-columns:repeat(4,1fr);gap:6px;margin-top:10px}"
               ".figure{background:%4;padding:6px 8px;border-left:4px solid %5;break-inside:avoid}"
               ".figure .value{font-size:16pt;font-weight:bold;display:block}"
               ".figure .label{font-size:8pt}"
               ".results{display:grid;grid-template-columns:repeat(7,1fr);gap:4px;margin-top:6px}"
               ".result{padding:3px 6px;font-size:8pt;border-left:10px solid;background:%4}"
               ".result .value{font-weight:bold;font-size:11pt;display:block}"
               ".charts{display:grid;grid-template-columns:1fr 1fr;gap:6px}"
               ".chart-box{break-inside:avoid;grid-column:span 2}.chart-box.half{grid-column:span "
               "1}"
               "svg.chart{width:100%;height:auto;display:block}"
               "svg.chart g{font-family:'DejaVu Sans',sans-serif}"
               "ol.reasons{font-size:8pt;margin:4px 0 0 18px;padding:0}"
               "table{border-collapse:collapse;width:100%;font-size:8pt}"
               "th,td{text-align:left;vertical-align:top;padding:3px 4px;border-bottom:1px solid "
               "%4}"
               "th{background:%1;color:#fff}td.words{font-family:'DejaVu Sans Mono',monospace;"
               "white-space:pre-wrap;word-break:break-word}"
               "dl{display:grid;grid-template-columns:max-content 1fr;gap:2px 10px;font-size:9pt}"
               "dt{font-weight:bold}dd{margin:0;word-break:break-all}"
               ".empty{font-size:13pt;padding:20px;background:%4;text-align:center}"
               "@media print{header{-webkit-print-color-adjust:exact;print-color-adjust:exact}"
               ".figure,.result,th{-webkit-print-color-adjust:exact;print-color-adjust:exact}}")
        .arg(report_colours::slate.name(), report_colours::circle_red.name(),
             report_colours::label_grey.name(), report_colours::band_grey.name(),
             report_colours::display_blue.name());
}

// Renders the sections of one page, each method returning a finished piece of HTML that
// report_page() joins. No method changes the object, so the order of the sections is set by the
// caller alone.
class Page
{
public:
    Page(const ReportFigures& figures, const ReportContext& context)
        : figures(figures), context(context), locale(context.language)
    {
    }

    // Shows a whole number. The attribute gets bare digits and the reader the grouped form: 12500
    // stays 12500 in data-value but reads 12,500 in English and 12.500 in German.
    QString figure(const QString& name, qint64 value, const QString& label,
                   const QString& note = QString()) const
    {
        return figure_shown(name, QString::number(value), locale.toString(value), label, note);
    }

    // Puts name and value into attributes as they are, so callers pass fixed names and plain
    // numbers; the shown text, label and note are escaped here and must arrive unescaped. The line
    // break before the note is added after escaping, or it would show as text.
    QString figure_shown(const QString& name, const QString& value, const QString& shown,
                         const QString& label, const QString& note) const
    {
        return QStringLiteral("<div class=\"figure\"><span class=\"value\" data-figure=\"%1\" "
                              "data-value=\"%2\">%3</span><span class=\"label\">%4%5</span></div>")
            .arg(name, value, esc(shown), esc(label),
                 note.isEmpty() ? QString() : QStringLiteral("<br>") + esc(note));
    }

    QString headline() const
    {
        // With 47 of 50 units passing first time this is 94.0: data-value holds 94.0 in every
        // language, a German page shows 94,0 %, and the note begins with 47 / 50.
        const double yield = 100.0 * figures.first_pass_yield();
        QString html = QStringLiteral("<section class=\"headline\">");
        html += figure(QStringLiteral("attempts"), figures.attempts, ReportTexts::attempts());
        html += figure(QStringLiteral("units"), figures.units, ReportTexts::units());
        html += figure_shown(QStringLiteral("first-pass-yield"), QString::number(yield, 'f', 1),
                             locale.toString(yield, 'f', 1) + QStringLiteral(" %"),
                             ReportTexts::first_pass_yield(),
                             QStringLiteral("%1 / %2 — ")
                                     .arg(locale.toString(figures.first_pass_units),
                                          locale.toString(figures.units)) +
                                 ReportTexts::first_pass_note());
        // The hour's start is already held in UTC and lies on the full hour, so the format can
        // write the minutes as a fixed 00. Without a valid hour the note is left out.
        html += figure(QStringLiteral("busiest-hour-units"), figures.busiest_hour_units,
                       ReportTexts::busiest_hour(),
                       figures.busiest_hour.isValid()
                           ? ReportTexts::busiest_note(
                                 figures.busiest_hour.toString(QStringLiteral("yyyy-MM-dd HH:00")))
                           : QString());
        html += QStringLiteral("</section><section class=\"results\">");
        // Relies on the results being numbered from 0 without gaps. Results with a count of zero
        // are still shown, so that boxes keep their places from page to page.
        for (int r = 0; r < result_count; ++r) {
            const auto result = AttemptResult(r);
            // A running attempt is shown only while there is one: it is no ending.
            if (result == AttemptResult::running && figures.results[result] == 0)
                continue;
            const QString name = attempt_result_name(result);
            // Chained arg() calls each fill the lowest marker left, so the bare count lands in %3
            // and the localised one in %4. Swapping the last two calls would put grouped digits
            // into data-value.
            html += QStringLiteral("<div class=\"result\" style=\"border-color:%1\"><span "
                                   "class=\"value\" data-figure=\"result-%2\" data-value=\"%3\">"
                                   "%4</span>%2</div>")
                        .arg(report_colours::of_result(result).name(), name)
                        .arg(figures.results[result])
                        .arg(locale.toString(figures.results[result]));
        }
        return html + QStringLiteral("</section>");
    }

    // A chart that is not half width spans both columns of the grid.
    QString charts(const QList<ReportChart>& charts) const
    {
        QString html = QStringLiteral("<section class=\"charts\">");
        for (const ReportChart& chart : charts) {
            html += QStringLiteral("<div class=\"chart-box%1\">")
                        .arg(chart.half_width ? QStringLiteral(" half") : QString());
            html += chart.svg;
            // The Pareto chart only numbers its reasons, so the list that spells them out goes
            // into the same box, which the style keeps from being split between printed pages. The
            // id has to match the one the chart is given, or the list is silently missing.
            if (chart.id == QLatin1String("chart-reasons"))
                html += reason_list();
            html += QStringLiteral("</div>");
        }
        return html + QStringLiteral("</section>");
    }

    QString reason_list() const
    {
        QString html = QStringLiteral("<ol class=\"reasons\">");
        // The list's numbers come from the order of ranked_reasons(), so nothing may be sorted or
        // skipped here, or they would no longer fit the chart. The reason goes in with the last
        // arg() call: in an earlier one, a %3 within its text would be taken for a marker.
        for (const RankedReason& reason : ranked_reasons(figures))
            html += QStringLiteral("<li data-reason-count=\"%1\">%2 (%3)</li>")
                        .arg(reason.count)
                        .arg(esc(reason.reason), locale.toString(reason.count));
        return html + QStringLiteral("</ol>");
    }

    QString units_to_look_at() const
    {
        QString html = QStringLiteral("<h2>%1</h2>").arg(esc(ReportTexts::look_at_title()));
        // The empty case carries the same data-figure with the value 0, so a script finds the
        // figure either way.
        if (figures.to_look_at.isEmpty())
            return html +
                   QStringLiteral("<p data-figure=\"units-to-look-at\" data-value=\"0\">%1</p>")
                       .arg(esc(ReportTexts::none_to_look_at()));
        html += QStringLiteral("<p data-figure=\"units-to-look-at\" data-value=\"%1\">%2</p>")
                    .arg(figures.to_look_at.size())
                    .arg(esc(ReportTexts::look_at_note()));
        html += QStringLiteral("<table><thead><tr>");
        // The headings must keep the order of the cells below, where the result, %2, comes fifth,
        // although it is the second argument because it also marks the row.
        for (const QString& heading :
             {ReportTexts::serial(), ReportTexts::last_attempt(), ReportTexts::station_axis(),
              ReportTexts::bus_path(), ReportTexts::result(), ReportTexts::reason(),
              ReportTexts::tool_words()})
            html += QStringLiteral("<th>%1</th>").arg(esc(heading));
        html += QStringLiteral("</tr></thead><tbody>");
        // Units come in the order finish() gave them, the longest untouched first. All seven texts
        // go in with one arg() call, which replaces markers in a single pass, so a %1 in the
        // tool's words stays as it was.
        for (const UnitToLookAt& unit : figures.to_look_at) {
            html +=
                QStringLiteral("<tr data-serial=\"%1\" data-result=\"%2\"><td>%1</td><td>%3</td>"
                               "<td>%4</td><td>%5</td><td>%2</td><td>%6</td>"
                               "<td class=\"words\">%7</td></tr>")
                    .arg(esc(unit.serial), attempt_result_name(unit.result), esc(utc(unit.started)),
                         esc(unit.station), esc(unit.bus_path), esc(unit.reason),
                         esc(unit.tool_words));
        }
        return html + QStringLiteral("</tbody></table>");
    }

    // Puts words in place of a bound that is not set: with only a start, the text runs from that
    // time to "now". It returns plain text, which both callers escape once.
    QString period() const
    {
        const QString from =
            context.filter.since.isValid() ? utc(context.filter.since) : ReportTexts::open_start();
        const QString to =
            context.filter.until.isValid() ? utc(context.filter.until) : ReportTexts::open_end();
        return ReportTexts::from_to(from, to);
    }

    // The revisions and stations are escaped one by one as they are collected, because the
    // revisions are wrapped in markup; the joined lists must therefore not be escaped again below.
    QString about() const
    {
        QStringList carried;
        // The map is ordered by revision as text, so 10 would stand before 9.
        for (auto i = figures.carried.begin(); i != figures.carried.end(); ++i)
            carried << QStringLiteral("<span data-figure=\"carried\" data-value=\"%1\">%1</span>"
                                      " — SHA-256 <code>%2</code>")
                           .arg(esc(i.key()), esc(i.value()));
        QStringList stations;
        for (auto i = figures.stations.begin(); i != figures.stations.end(); ++i)
            stations << esc(i.key());
        // Without attempts there are no stations in the figures, so the page names the one that
        // was asked for, if any.
        if (stations.isEmpty() && !context.filter.station.isEmpty())
            stations << esc(context.filter.station);
        return QStringLiteral("<h2>%1</h2><dl>"
                              "<dt>%1</dt><dd data-figure=\"period\">%2</dd>"
                              "<dt>%3</dt><dd data-figure=\"stations\">%4</dd>"
                              "<dt>%5</dt><dd>%6</dd>"
                              "<dt>%7</dt><dd data-figure=\"made\">%8</dd></dl>")
            .arg(esc(ReportTexts::period()), esc(period()), esc(ReportTexts::stations()),
                 stations.isEmpty() ? QStringLiteral("—") : stations.join(QStringLiteral(", ")),
                 esc(ReportTexts::carried()),
                 carried.isEmpty() ? QStringLiteral("—") : carried.join(QStringLiteral("<br>")),
                 esc(ReportTexts::made()), esc(utc(context.made)));
    }

private:
    // Held by reference, not copied: the figures and the context must outlive the Page.
    // report_page() makes it as a local of the call that received them.
    const ReportFigures& figures;
    const ReportContext& context;
    const QLocale locale;
};

} // namespace

// The language sets the number format and the page's lang attribute, while the words come from the
// installed translation, so context.language has to name that same translation or the two will
// differ.
QString report_page(const ReportFigures& figures, const QList<ReportChart>& charts,
                    const ReportContext& context)
{
    const Page page(figures, context);
    QString html =
        QStringLiteral("<!DOCTYPE html>\n<html lang=\"%1\"><head><meta charset=\"utf-8\">"
                       "<title>%2</title><style>%3</style></head><body>")
            .arg(context.language, esc(ReportTexts::page_title()), style());
    html +=
        QStringLiteral("<header><h1>%1</h1><p>%2 · %3</p></header>")
            .arg(esc(ReportTexts::page_title()),
                 esc(context.central ? ReportTexts::line_stations() : ReportTexts::this_station()),
                 esc(page.period()));
    // Without attempts the charts passed in are ignored, and the headline with its yield of zero
    // is left out, as it would read like a bad result.
    if (figures.attempts == 0) {
        html +=
            QStringLiteral("<p class=\"empty\" data-figure=\"attempts\" data-value=\"0\">%1</p>")
                .arg(esc(ReportTexts::nothing_in_period()));
    } else {
        html += page.headline();
        html += page.charts(charts);
        html += page.units_to_look_at();
    }
    // Added in both cases, so that an empty page still tells which period and station it covers.
    html += page.about();
    return html + QStringLiteral("</body></html>\n");
}
