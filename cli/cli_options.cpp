/*
 * Holds the table of vfu's options and the readers that turn their written values into QVariants.
 * find_option() maps an argument to its row in the table. That row's reader either returns a
 * message and leaves *taken untouched, or returns an empty string with *taken set. GivenOptions
 * keeps values in a list of pairs under long names, so a repeated option stays visible and each
 * lookup scans the list.
 */
#include "cli/cli_options.h"

#include "records/attempt_record.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>

#include <algorithm>

namespace {

// Whether a date stands alone ("2026-12-17"), without a time of day.
bool is_day(const QString& value)
{
    // Checks the shape only: "2026-02-30" matches here and is turned down later, when QDate finds
    // no such day.
    static const QRegularExpression date_only(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    return date_only.match(value).hasMatch();
}

// "2026-12-17" (from its start) or an ISO 8601 date-time, in UTC unless it names its zone;
// invalid for anything else.
QDateTime since_time(const QString& value)
{
    // An impossible day gives an invalid QDate and so an invalid QDateTime, which the readers test
    // for.
    if (is_day(value))
        return QDateTime(QDate::fromString(value, Qt::ISODate), QTime(0, 0), Qt::UTC);
    QDateTime time = QDateTime::fromString(value, Qt::ISODateWithMs);
    // Qt reads a text without a zone as local time. setTimeSpec() relabels it without moving the
    // clock: 10:04:05 stays 10:04:05, now in UTC. A text with "Z" or an offset skips this.
    if (time.isValid() && time.timeSpec() == Qt::LocalTime)
        time.setTimeSpec(Qt::UTC);
    return time;
}

// Text that looks like an option counts as a missing value, so "--all" is never taken for a
// serial.
QString read_serial(const QString&, const QString& written, QVariant* taken)
{
    if (written.isEmpty() || is_option(written))
        return QStringLiteral("option '--serial' (-S) needs a serial");
    *taken = written;
    return QString();
}

// Serves both --operator and --station, so the message uses the name it is passed.
QString read_name(const QString& name, const QString& written, QVariant* taken)
{
    if (written.isEmpty() || is_option(written))
        return QStringLiteral("%1 needs a name").arg(name);
    *taken = written;
    return QString();
}

QString read_count(const QString&, const QString& written, QVariant* taken)
{
    bool number = false;
    // toInt() clears number for "", "4x" or a value too big for an int; "0" and "-2" convert, and
    // the test for less than 1 turns them down.
    const int jobs = written.toInt(&number);
    if (!number || jobs < 1)
        return QStringLiteral("--jobs needs a whole number of 1 or more, not '%1'").arg(written);
    *taken = jobs;
    return QString();
}

QString read_since(const QString&, const QString& written, QVariant* taken)
{
    const QDateTime since = since_time(written);
    if (!since.isValid())
        return QStringLiteral("--since needs a date (2026-12-17) or an ISO 8601 date-time "
                              "(2026-12-17T10:04:05Z; UTC when it names no zone), not '%1'")
            .arg(written);
    *taken = since;
    return QString();
}

// Up to the end of a day given alone (so "--until 2026-12-17" takes that day in), or up to the
// time given.
QString read_until(const QString&, const QString& written, QVariant* taken)
{
    QDateTime until = since_time(written);
    if (!until.isValid())
        return QStringLiteral("--until needs a date (2026-12-17) or an ISO 8601 date-time "
                              "(2026-12-17T18:00:00Z; UTC when it names no zone), not '%1'")
            .arg(written);
    // "2026-12-17" was read as the 17th at 00:00 UTC and becomes the 18th at 00:00 UTC, so the
    // whole day lies before the bound. A date-time stays as given.
    if (is_day(written))
        until = until.addDays(1);
    *taken = until;
    return QString();
}

QString read_file(const QString& name, const QString& written, QVariant* taken)
{
    // A lone "-" passes, since is_option() wants more than one character, and is kept as it
    // stands.
    if (written.isEmpty() || is_option(written))
        return QStringLiteral("%1 needs a file (- for standard output)").arg(name);
    *taken = written;
    return QString();
}

// Taken as the AttemptResult's number.
QString read_result(const QString&, const QString& written, QVariant* taken)
{
    AttemptResult result;
    if (!attempt_result_from_name(written, &result))
        return QStringLiteral("--result needs one of %1, not '%2'")
            .arg(attempt_result_names().join(QStringLiteral(", ")), written);
    *taken = int(result);
    return QString();
}

// Both helps walk this list, so moving a row moves it in the help. A row with a value name needs a
// reader; the rows without one have nullptr there.
const QList<OptionSpec> options = {
    {QStringLiteral("-S"), QStringLiteral("--serial"), QStringLiteral("S"), read_serial},
    {QString(), QStringLiteral("--all"), QString(), nullptr},
    {QString(), QStringLiteral("--force"), QString(), nullptr},
    {QString(), QStringLiteral("--allow-blank-otp"), QString(), nullptr},
    {QString(), QStringLiteral("--jobs"), QStringLiteral("N"), read_count},
    // Who and where: what the records keep of each attempt.
    {QString(), QStringLiteral("--operator"), QStringLiteral("NAME"), read_name},
    {QString(), QStringLiteral("--station"), QStringLiteral("NAME"), read_name},
    {QString(), QStringLiteral("--since"), QStringLiteral("DATE"), read_since},
    {QString(), QStringLiteral("--result"), QStringLiteral("R"), read_result},
    {QString(), QStringLiteral("--unsent"), QString(), nullptr},
    // watch runs until stopped: there is no end for one JSON object to be written at.
    {QString(), QStringLiteral("--json"), QString(), nullptr},
    {QString(), QStringLiteral("--csv"), QString(), nullptr},
    {QString(), QStringLiteral("--off"), QString(), nullptr},
    // The report's period, its page and where its records come from.
    {QString(), QStringLiteral("--until"), QStringLiteral("DATE"), read_until},
    {QString(), QStringLiteral("--html"), QStringLiteral("FILE"), read_file},
    {QString(), QStringLiteral("--central"), QString(), nullptr},
    {QStringLiteral("-s"), QStringLiteral("--simulator"), QString(), nullptr,
     QStringLiteral("the dfu-util simulator in place of the units on the bus")},
    {QStringLiteral("-v"), QStringLiteral("--verbose"), QString(), nullptr,
     QStringLiteral("the program's diagnostics and tool runs on standard error")},
    {QString(), QStringLiteral("--version"), QString(), nullptr,
     QStringLiteral("print the version, the carried firmware and dfu-util, and end"), false},
    {QStringLiteral("-h"), QStringLiteral("--help"), QString(), nullptr,
     QStringLiteral("print this help and end")},
};

} // namespace

const QList<OptionSpec>& option_specs()
{
    return options;
}

const OptionSpec* find_option(const QString& argument)
{
    // Cuts at the first "=", so "--serial=X=Y" looks up "--serial"; an argument without "=" is
    // looked up whole.
    const QString written = argument.section(QLatin1Char('='), 0, 0);
    const auto found =
        std::find_if(options.begin(), options.end(), [&written](const OptionSpec& option) {
            // Without the test for an empty short name, an empty argument would match --all, the
            // first row that has none.
            return option.name == written ||
                   (!option.short_name.isEmpty() && option.short_name == written);
        });
    // Points into the constant table, so the caller must not delete it.
    return found == options.end() ? nullptr : &*found;
}

bool is_option(const QString& argument)
{
    // A negative number such as "-5" counts as an option too.
    return argument.startsWith(QLatin1Char('-')) && argument.size() > 1;
}

void GivenOptions::add(const QString& name, const QVariant& value)
{
    // Appends even when the name is already there; value() and values() rely on the repeats and
    // their order.
    given_.append({name, value});
}

bool GivenOptions::has(const QString& name) const
{
    // Works only while each stored value is a valid QVariant: an option added with an invalid one
    // would look as if it was not given.
    return value(name).isValid();
}

QVariant GivenOptions::value(const QString& name) const
{
    const QList<QVariant> all = values(name);
    // The last one wins: "--jobs 2 --jobs 4" gives 4.
    return all.isEmpty() ? QVariant() : all.last();
}

QList<QVariant> GivenOptions::values(const QString& name) const
{
    QList<QVariant> found;
    for (const auto& option : given_) {
        if (option.first == name)
            found << option.second;
    }
    return found;
}

QStringList GivenOptions::distinct_texts(const QString& name) const
{
    QStringList texts;
    for (const QVariant& value : values(name)) {
        // Compares case-sensitively, so "4b31" and "4B31" stay two texts, while A, B, A gives A,
        // B.
        if (!texts.contains(value.toString()))
            texts << value.toString();
    }
    return texts;
}
