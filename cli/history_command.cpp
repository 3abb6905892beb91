#include "cli/history_command.h"

#include "cli/cli_arguments.h"
#include "cli/console_output.h"
#include "cli/exit_codes.h"
#include "cli/history_report.h"
#include "records/record_store.h"

#include <QDir>
#include <QStringList>

namespace {

// The filter as options of vfu history, as it was taken: the day of --since as the time in UTC
// that it stands for. Empty for no filter.
QString filter_words(const HistoryFilter& filter)
{
    QStringList words;
    if (!filter.serial.isEmpty())
        words << QStringLiteral("--serial ") + filter.serial;
    if (filter.since.isValid())
        words << QStringLiteral("--since ") + filter.since.toUTC().toString(Qt::ISODate);
    if (filter.result)
        words << QStringLiteral("--result ") + attempt_result_name(*filter.result);
    if (filter.unsent_only)
        words << QStringLiteral("--unsent");
    return words.join(QLatin1Char(' '));
}

// Why nothing was printed: a file without records, or a filter that none of them matches; said
// on standard error, so that the output stays empty for a script. False when the file cannot be
// read to count them.
bool say_none(const RecordStore& store, const HistoryFilter& filter)
{
    const QString file = QDir::toNativeSeparators(store.path());
    const QString words = filter_words(filter);
    int held = 0;
    if (!words.isEmpty()) {
        bool read = false;
        held = store.records({}, &read).size();
        if (!read)
            return false;
    }
    if (held == 0) {
        write_err(QStringLiteral("vfu: no attempt on record in %1\n").arg(file).toUtf8());
        return true;
    }
    write_err(QStringLiteral("vfu: no attempt matches %1 in %2, which holds %3 record%4\n")
                  .arg(words, file)
                  .arg(held)
                  .arg(held == 1 ? QString() : QStringLiteral("s"))
                  .toUtf8());
    return true;
}

int unreadable(const RecordStore& store)
{
    return fail(QStringLiteral("the history cannot be read: ") + store.error_detail());
}

// Which records the options ask for.
HistoryFilter history_filter(const CliRequest& request)
{
    HistoryFilter filter;
    filter.serial = request.options.distinct_texts(QStringLiteral("--serial")).value(0);
    filter.since = request.options.value(QStringLiteral("--since")).toDateTime();
    const QVariant result = request.options.value(QStringLiteral("--result"));
    if (result.isValid())
        filter.result = AttemptResult(result.toInt());
    filter.unsent_only = request.has(QStringLiteral("--unsent"));
    return filter;
}

QString check_history(CliRequest& request)
{
    if (request.has(QStringLiteral("--json")) && request.has(QStringLiteral("--csv")))
        return QStringLiteral("history: give either --json or --csv, not both");
    if (request.options.distinct_texts(QStringLiteral("--serial")).size() > 1)
        return QStringLiteral("history takes one --serial");
    return QString();
}

int run_history(const CliRequest& request)
{
    const HistoryFilter filter = history_filter(request);
    const bool json = request.has(QStringLiteral("--json"));
    const bool csv = request.has(QStringLiteral("--csv"));
    RecordStore store;
    bool read = store.open();
    const QList<AttemptRecord> records =
        read ? store.records(filter, &read) : QList<AttemptRecord>();
    // JSON Lines have no document to hold an error: it goes to standard error alone.
    if (!read)
        return unreadable(store);

    QByteArray out;
    if (csv)
        out += history_csv_header().toUtf8();
    for (const AttemptRecord& record : records) {
        if (json)
            out += history_json_line(record);
        else if (csv)
            out += history_csv_row(record).toUtf8();
        else
            out += history_line(record).toUtf8() + '\n';
    }
    write_out(out);
    if (records.isEmpty() && !json && !csv && !say_none(store, filter))
        return unreadable(store);
    return exit_done;
}

} // namespace

const Command history_command = [] {
    Command command;
    command.name = QStringLiteral("history");
    command.description = QStringList{
        QStringLiteral("every attempt on a unit that this user's programs made (the window's and "
                       "vfu's), oldest first: when, where, what and how it ended; it opens no "
                       "unit")};
    command.usage = QStringList{QStringLiteral("history [options]")};
    command.examples =
        QStringList{QStringLiteral("vfu history -S 4B31A0C2D9E7"),
                    QStringLiteral("vfu history --since 2026-12-01 --result failed"),
                    QStringLiteral("vfu history --since 2026-12-01 --csv > december.csv"),
                    QStringLiteral("vfu history --unsent --json")};
    command.options = {
        {QStringLiteral("--serial"), QStringLiteral("the attempts on that unit (in any case)")},
        {QStringLiteral("--since"),
         QStringLiteral("attempts started at or after DATE (2026-12-17, or an ISO 8601 date-time; "
                        "UTC unless it names a zone)")},
        {QStringLiteral("--result"),
         QStringLiteral("attempts that ended so: upgraded, verified, refused, failed, cut, "
                        "interrupted (never ended) or running")},
        {QStringLiteral("--unsent"),
         QStringLiteral("attempts that the central store does not have yet")},
        {QStringLiteral("--json"), QStringLiteral("one JSON object per line")},
        {QStringLiteral("--csv"), QStringLiteral("CSV, a header line and one row per attempt")},
    };
    // It opens no unit, so it takes no lock: it may be read while a bench works.
    command.check = check_history;
    command.run = run_history;
    return command;
}();
