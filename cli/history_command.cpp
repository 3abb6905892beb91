/*
 * Prints the recorded attempts in the form the request asks for. The store is opened and read
 * before a record is formatted, the text is gathered in one buffer, and that goes out in a single
 * write.
 */
#include "cli/history_command.h"

#include "cli/cli_arguments.h"
#include "cli/console_output.h"
#include "cli/exit_codes.h"
#include "cli/history_report.h"
#include "records/record_store.h"

#include <QDir>

int run_history(const CliRequest& request)
{
    RecordStore store;
    bool read = store.open();
    // read first says whether the store opened and then whether the query worked, so the one check
    // below covers both.
    const QList<AttemptRecord> records =
        read ? store.records(request.history, &read) : QList<AttemptRecord>();
    // JSON Lines have no document to hold an error: it goes to standard error alone.
    if (!read)
        return fail(QStringLiteral("the history cannot be read: ") + store.error_detail());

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
    // An empty history still ends with exit_done.
    if (records.isEmpty() && !request.json && !request.csv)
        write_err(QStringLiteral("vfu: no attempt on record in %1\n")
                      .arg(QDir::toNativeSeparators(store.path()))
                      .toUtf8());
    return exit_done;
}
