/*
 * Supplies the report's wording through static functions that hold no state. Each call looks its
 * text up anew, so it follows the translation installed at that moment, and a page should be built
 * without changing the translator midway. The functions return plain text, not HTML, so whoever
 * puts it into markup has to escape it. Those with parameters insert the values after the lookup,
 * which lets a translation move the markers.
 */
#pragma once

#include <QCoreApplication>
#include <QString>

// The words of the report's page, in the user's language (the translations of the window's
// texts carry them too). The result names (upgraded, cut, ...) stay as the records keep them,
// and so do the reasons and the tool's words: they are what vfu history prints and what support
// searches for.
class ReportTexts
{
    // Gives the class a static tr() without making it a QObject. The class name becomes the
    // context under which translations are stored, so renaming it loses them until the translation
    // files follow.
    Q_DECLARE_TR_FUNCTIONS(ReportTexts)

public:
    // The page's language as HTML names it: the translation's own.
    static QString language() { return tr("en", "the language of this translation"); }
    static QString page_title() { return tr("Upgrade report"); }
    static QString this_station() { return tr("the records of this station"); }
    static QString line_stations() { return tr("the records of every station of the line"); }
    static QString nothing_in_period() { return tr("No attempt on record in this period."); }

    static QString attempts() { return tr("Attempts"); }
    static QString units() { return tr("Units"); }
    static QString first_pass_yield() { return tr("First-pass yield"); }
    // Must agree with ended_whole(), which decides what counts as a first pass.
    static QString first_pass_note()
    {
        return tr("units whose first attempt in the period ended upgraded or verified");
    }
    static QString busiest_hour() { return tr("Units per hour at the busiest hour"); }
    // Only adds the zone, so the hour has to be in UTC when it is passed in.
    static QString busiest_note(const QString& hour) { return tr("%1 (UTC)").arg(hour); }

    static QString per_hour_title() { return tr("Attempts per hour"); }
    static QString per_day_title() { return tr("Attempts per day"); }
    static QString per_week_title() { return tr("Attempts per week"); }
    static QString hour_axis() { return tr("Hour (UTC)"); }
    static QString week_axis() { return tr("Week from Monday (UTC)"); }
    static QString per_month_title() { return tr("Attempts per month"); }
    static QString month_axis() { return tr("Month (UTC)"); }
    static QString day_axis() { return tr("Day (UTC)"); }
    // Both numbers are inserted as plain digits, without grouping: 1200 and 8 give "1200 attempts
    // in 8 bars".
    static QString per_time_desc(qint64 attempts, int bars)
    {
        return tr("%1 attempts in %2 bars, each stacked by result.").arg(attempts).arg(bars);
    }

    static QString yield_title() { return tr("First-pass yield by station"); }
    static QString station_axis() { return tr("Station"); }
    static QString yield_axis() { return tr("Yield (%)"); }

    static QString reasons_title() { return tr("Reasons of failures and refusals"); }
    static QString cumulative_axis() { return tr("Cumulative %"); }
    static QString reason_axis() { return tr("Reason, as numbered below"); }
    static QString no_reason() { return tr("(no reason given)"); }

    // The phase is put into the sentence as it comes, so the words below have to be translated to
    // fit it: with identify() the title reads "Time to identify by station".
    static QString phase_title(const QString& phase)
    {
        return tr("Time to %1 by station").arg(phase);
    }
    static QString identify() { return tr("identify"); }
    static QString write() { return tr("write"); }
    static QString come_back() { return tr("come back"); }
    static QString read_back() { return tr("read back"); }
    static QString seconds_axis() { return tr("Seconds"); }
    static QString pace_line() { return tr("The unit's own pace"); }
    // Takes the pace as finished text in seconds and adds the unit: "12.5" ends the sentence with
    // "12.5 s."
    static QString phase_desc(const QString& pace)
    {
        return tr("For each station the range of the middle half of the times, the median and "
                  "the whiskers to the least and greatest; the unit's own pace is %1 s.")
            .arg(pace);
    }

    static QString ports_title() { return tr("Failures by bus path"); }
    static QString port_axis() { return tr("Station and bus path"); }

    static QString look_at_title() { return tr("Units to look at"); }
    static QString look_at_note()
    {
        return tr("Units whose last attempt in the period did not end upgraded or verified.");
    }
    // Meant for a period that has attempts; one without gets nothing_in_period() instead.
    static QString none_to_look_at()
    {
        return tr("None: the last attempt on every unit ended whole.");
    }
    static QString serial() { return tr("Serial"); }
    static QString last_attempt() { return tr("Last attempt (UTC)"); }
    static QString bus_path() { return tr("Bus path"); }
    static QString result() { return tr("Result"); }
    static QString reason() { return tr("Reason"); }
    static QString tool_words() { return tr("The tool's words"); }

    static QString period() { return tr("Period"); }
    static QString stations() { return tr("Stations"); }
    static QString carried() { return tr("Carried firmware"); }
    static QString made() { return tr("Page made"); }
    // Both ends go in with one call, so a marker in the first is not replaced by the second. With
    // both bounds open it reads "the first record to now".
    static QString from_to(const QString& from, const QString& to)
    {
        return tr("%1 to %2").arg(from, to);
    }
    // These two stand for a bound that is not set and must fit into from_to() in each language.
    static QString open_start() { return tr("the first record"); }
    static QString open_end() { return tr("now"); }
};
