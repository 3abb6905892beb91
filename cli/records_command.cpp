#include "cli/records_command.h"

#include "cli/cli_arguments.h"
#include "cli/console_output.h"
#include "cli/exit_codes.h"
#include "records/central_address.h"
#include "records/central_store.h"
#include "records/record_store.h"

namespace {

const QString only_here = QStringLiteral("only on this station");

// The central address that the records file holds; false with *problem set when the file
// cannot be read, or holds one that no longer reads as an address.
bool central_address(const RecordStore& store, QString* text, CentralAddress* address,
                     QString* problem)
{
    bool read = false;
    *text = store.setting(CentralAddress::setting_name, &read);
    if (!read) {
        *problem = QStringLiteral("the records cannot be read: ") + store.error_detail();
        return false;
    }
    QString error;
    if (!text->isEmpty() && !CentralAddress::parse(*text, address, &error)) {
        *problem = QStringLiteral("the records file holds a central address that is no "
                                  "address (%1); set it again with vfu records central")
                       .arg(error);
        return false;
    }
    return true;
}

// Said beside a central address when this program could not reach it anyway.
void warn_without_driver()
{
    QString cause;
    if (!CentralStore::available(&cause))
        write_err(QStringLiteral("vfu: warning: records cannot be sent from here: %1\n")
                      .arg(cause)
                      .toUtf8());
}

int set_central(RecordStore& store, const QString& address)
{
    if (!store.set_setting(CentralAddress::setting_name, address))
        return fail(QStringLiteral("the central address cannot be kept: ") + store.error_detail());
    if (address.isEmpty()) {
        write_out(QStringLiteral("Records are kept %1.\n").arg(only_here).toUtf8());
        return exit_done;
    }
    write_out(
        QStringLiteral("Records go to %1 as well as to this station.\n").arg(address).toUtf8());
    warn_without_driver();
    return exit_done;
}

int status(const RecordStore& store)
{
    QString text;
    CentralAddress address;
    QString problem;
    if (!central_address(store, &text, &address, &problem))
        return fail(problem);
    // Without a central store there is nowhere to send to: a count of records waiting would
    // leave the user asking where.
    if (text.isEmpty()) {
        write_out(QStringLiteral("Records are kept %1: no central store is set.\n"
                                 "None are sent; vfu records central ADDRESS sets a store to send "
                                 "them to.\n")
                      .arg(only_here)
                      .toUtf8());
        return exit_done;
    }
    bool read = false;
    const int waiting = store.waiting(&read).size();
    if (!read)
        return fail(QStringLiteral("the records cannot be read: ") + store.error_detail());
    write_out(QStringLiteral("Records go to: %1\nWaiting to be sent to the central store: %2\n")
                  .arg(address.text())
                  .arg(waiting)
                  .toUtf8());
    warn_without_driver();
    return exit_done;
}

int send(RecordStore& store)
{
    QString text;
    CentralAddress address;
    QString problem;
    if (!central_address(store, &text, &address, &problem))
        return fail(problem);
    if (text.isEmpty())
        return fail(QStringLiteral("records are kept only on this station; set where they go "
                                   "with vfu records central ADDRESS"));
    CentralStore central(address);
    const int sent = central.send_waiting(store);
    if (sent < 0)
        return fail(QStringLiteral("records are not sent to %1: %2; they wait on this station")
                        .arg(address.text(), central.error()));
    write_out(QStringLiteral("Sent %1 record%2 to %3.\n")
                  .arg(sent)
                  .arg(sent == 1 ? QString() : QStringLiteral("s"))
                  .arg(address.text())
                  .toUtf8());
    return exit_done;
}

} // namespace

int run_records(const CliRequest& request)
{
    RecordStore store;
    if (!store.open())
        return fail(QStringLiteral("the records cannot be opened: ") + store.error_detail());
    if (request.records_action == QLatin1String("central"))
        return set_central(store, request.central_address);
    if (request.records_action == QLatin1String("status"))
        return status(store);
    return send(store);
}
