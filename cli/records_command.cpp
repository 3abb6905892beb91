/*
 * Keeps one setting in the record store, the central address, and acts on it: shows it with the
 * number of waiting records, or sends those records there. The words of the command line pass
 * through take_records_word, which puts them in their places, then check_records, which turns the
 * address into the form to keep, and last run_records, which opens the store and picks the action.
 * An empty setting stands for no central store, so a caller of kept_central_address must look at
 * the text before it uses the address.
 */
#include "cli/records_command.h"

#include "cli/cli_arguments.h"
#include "cli/console_output.h"
#include "cli/exit_codes.h"
#include "records/central_address.h"
#include "records/central_store.h"
#include "records/record_store.h"

namespace {

const QString only_here = QStringLiteral("only on this station");
const QString central_action = QStringLiteral("central");
// Built from central_action, so it must stay below it: the constants of one file are initialised
// from top to bottom. The order here is also the order in which the messages list the actions.
const QStringList records_actions = {central_action, QStringLiteral("status"),
                                     QStringLiteral("send")};
// What "records central" takes, besides an address, for keeping records here only.
const QString central_none = QStringLiteral("none");

} // namespace

// There are three outcomes: false with *problem set, true with an empty text and *address left as
// it was, or true with both filled in.
bool kept_central_address(const RecordStore& store, QString* text, CentralAddress* address,
                          QString* problem)
{
    // Tells a failed read from an empty setting, which the returned text alone could not.
    bool read = false;
    *text = store.setting(CentralAddress::setting_name, &read);
    if (!read) {
        *problem = QStringLiteral("the records cannot be read: ") + store.error_detail();
        return false;
    }
    QString error;
    // The empty text is let through unparsed. Any other is parsed again on each call, so that one
    // that no longer reads as an address stops the caller before it is used.
    if (!text->isEmpty() && !CentralAddress::parse(*text, address, &error)) {
        *problem = QStringLiteral("the records file holds a central address that is no "
                                  "address (%1); set it again with vfu records central")
                       .arg(error);
        return false;
    }
    return true;
}

namespace {

// Said beside a central address when this program could not reach it anyway.
void warn_without_driver()
{
    QString cause;
    if (!CentralStore::available(&cause))
        write_err(QStringLiteral("vfu: warning: records cannot be sent from here: %1\n")
                      .arg(cause)
                      .toUtf8());
}

// Takes the address as check_records left it: parsed and rewritten, or empty.
int set_central(RecordStore& store, const QString& address)
{
    // The empty text is stored too, so that it takes the place of an address set earlier.
    if (!store.set_setting(CentralAddress::setting_name, address))
        return fail(QStringLiteral("the central address cannot be kept: ") + store.error_detail());
    if (address.isEmpty()) {
        write_out(QStringLiteral("Records are kept %1.\n").arg(only_here).toUtf8());
        return exit_done;
    }
    write_out(
        QStringLiteral("Records go to %1 as well as to this station.\n").arg(address).toUtf8());
    // Only a warning: the address is kept by now, and the exit code stays exit_done.
    warn_without_driver();
    return exit_done;
}

int status(const RecordStore& store)
{
    QString text;
    CentralAddress address;
    QString problem;
    if (!kept_central_address(store, &text, &address, &problem))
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
    // The size alone would show a failed read as a number of waiting records, so read is tested
    // before anything is printed.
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
    if (!kept_central_address(store, &text, &address, &problem))
        return fail(problem);
    // status ends well in the same state, but here it is a failure: the user asked for a sending
    // that cannot take place.
    if (text.isEmpty())
        return fail(QStringLiteral("records are kept only on this station; set where they go "
                                   "with vfu records central ADDRESS"));
    CentralStore central(address);
    // A negative number means failure; 0 is a success and is reported as such.
    const int sent = central.send_waiting(store);
    if (sent < 0)
        return fail(QStringLiteral("records are not sent to %1: %2; they wait on this station")
                        .arg(address.text(), central.error()));
    // %2 is the plural ending: 1 gives "Sent 1 record to", while 0 and 2 give "records".
    write_out(QStringLiteral("Sent %1 record%2 to %3.\n")
                  .arg(sent)
                  .arg(sent == 1 ? QString() : QStringLiteral("s"))
                  .arg(address.text())
                  .toUtf8());
    return exit_done;
}

// Its words: the action, then for "central" the address (or "none").
QString take_records_word(CliRequest& request, const QString& word)
{
    // An empty return means that the word was taken. For "records central none" the first call
    // leaves {central} and the second {central, none}; a third word is refused, as is a second one
    // after status or send.
    if (request.words.isEmpty()) {
        if (!records_actions.contains(word))
            return QStringLiteral("records: unknown action '%1' (%2)")
                .arg(word, records_actions.join(QStringLiteral(", ")));
        request.words << word;
        return QString();
    }
    // value(1) is empty both without a second word and with an empty one, so the list is set anew
    // instead of appended to. The address then sits at index 1, where check_records and
    // run_records look for it.
    if (request.words.first() == central_action && request.words.value(1).isEmpty()) {
        request.words = QStringList{central_action, word};
        return QString();
    }
    // It may be an address: never repeated, since it may hold a password.
    return QStringLiteral("records %1: one argument too many").arg(request.words.first());
}

// "records central ADDRESS|none|--off", "records status", "records send": what is wrong, or
// empty with the address in the form it is kept (empty for none and --off) as the second word.
QString check_records(CliRequest& request)
{
    const QString action = request.words.value(0);
    QString given = request.words.value(1);
    const bool off = request.has(QStringLiteral("--off"));
    if (action.isEmpty())
        return QStringLiteral("records needs one of %1")
            .arg(records_actions.join(QStringLiteral(", ")));
    if (action != central_action) {
        if (!given.isEmpty() || off)
            return QStringLiteral("records %1 takes no address and no --off").arg(action);
        return QString();
    }
    // The words stay {central}; run_records then reads an empty second word, the same as after
    // "none".
    if (off) {
        if (!given.isEmpty())
            return QStringLiteral("records central: give either an address or --off, not both");
        return QString();
    }
    if (given.isEmpty())
        return QStringLiteral("records central needs an address (postgresql://user@host:port/"
                              "database), or --off");
    // Has to come before the parsing, which would otherwise be given the plain word as an address.
    if (given == central_none) {
        request.words = QStringList{action, QString()};
        return QString();
    }
    CentralAddress address;
    QString error;
    if (!CentralAddress::parse(given, &address, &error))
        return QStringLiteral("records central: ") + error;
    // What gets stored is the parsed address written out again, not the user's typing.
    request.words = QStringList{action, address.text()};
    return QString();
}

int run_records(const CliRequest& request)
{
    // Opened before the action is looked at, since all three actions work on the store.
    RecordStore store;
    if (!store.open())
        return fail(QStringLiteral("the records cannot be opened: ") + store.error_detail());
    const QString action = request.words.value(0);
    if (action == central_action)
        return set_central(store, request.words.value(1));
    if (action == QLatin1String("status"))
        return status(store);
    // Only "send" is left here: take_records_word lets no fourth action in, and check_records
    // refuses an empty one.
    return send(store);
}

} // namespace

const Command records_command = [] {
    Command command;
    command.name = QStringLiteral("records");
    command.argument = QStringLiteral("ACTION");
    command.description = QStringList{
        QStringLiteral("where the records go, as well as to this station's file; it opens no "
                       "unit. Actions:"),
        QStringLiteral("central ADDRESS: send them to a PostgreSQL server too, at "
                       "postgresql://user@host:port/database[?sslmode=require]; its password goes "
                       "in ~/.pgpass, never in the address;"),
        QStringLiteral("central --off (or none): keep them on this station only;"),
        QStringLiteral("status: where they go and how many wait to be sent;"),
        QStringLiteral("send: send those that wait now (the programs send them as they end, and "
                       "keep them until the server has them)")};
    command.usage = QStringList{QStringLiteral("records central ADDRESS | --off | none"),
                                QStringLiteral("records status"), QStringLiteral("records send")};
    command.examples = QStringList{
        QStringLiteral(
            "vfu records central postgresql://vfu@records.line:5432/line?sslmode=require"),
        QStringLiteral("vfu records status"), QStringLiteral("vfu records send"),
        QStringLiteral("vfu records central --off")};
    command.options = {{QStringLiteral("--off"),
                        QStringLiteral("keep records on this station only"),
                        QStringLiteral("records central")}};
    // Nor do the records' settings and their sending open a unit: no lock.
    command.take_word = take_records_word;
    // The check may change the request, while run_records gets it const, so the address must have
    // its final form when check_records returns.
    command.check = check_records;
    command.run = run_records;
    return command;
}();
