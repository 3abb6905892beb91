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

} // namespace

int run_history(const CliRequest& request)
{
    RecordStore store;
    bool read = store.open();
    const QList<AttemptRecord> records =
        read ? store.records(request.history, &read) : QList<AttemptRecord>();
    // JSON Lines have no document to hold an error: it goes to standard error alone.
    if (!read)
        return unreadable(store);

    QByteArray out;
    if (request.csv)
        out += history_csv_header().toUtf8();
    for (const AttemptRecord& record : records) {
        if (request.json)
            out += history_json_line(record);
        else if (request.csv)
            out += history_csv_row(record).toUtf8();
        else
            out += history_line(record).toUtf8() + '\n';
    }
    write_out(out);
    if (records.isEmpty() && !request.json && !request.csv && !say_none(store, request.history))
        return unreadable(store);
    return exit_done;
}
