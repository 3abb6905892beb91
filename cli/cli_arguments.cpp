/*
 * Turns the words after the program name into one CliRequest, or into one that holds the first
 * error met. Grouped short options are split first; then a single pass from left to right stores
 * options and plain words, and after it the options are checked against the command, which may
 * stand behind them. take_value and the two mismatch functions return a text that is empty when
 * nothing is wrong; parse_cli_arguments hands the first other text to bad_usage. An option that
 * only some commands take needs a row in the tables as well as a branch in take_flag or
 * take_value.
 */
#include "cli/cli_arguments.h"

#include "records/attempt_record.h"
#include "records/central_address.h"

#include <QDate>
#include <QHash>
#include <QRegularExpression>
#include <QSysInfo>

namespace {

// Built at program start in the order they stand here. The lists and the table below copy them, so
// each name must stay above its first use.
const QString list_command = QStringLiteral("list");
const QString upgrade_command = QStringLiteral("upgrade");
const QString verify_command = QStringLiteral("verify");
const QString watch_command = QStringLiteral("watch");
const QString history_command = QStringLiteral("history");
const QString records_command = QStringLiteral("records");
// A command added here without its own branch in command_mismatch falls through to the last checks
// there, which demand -S or --all.
const QStringList commands = {list_command,  upgrade_command, verify_command,
                              watch_command, history_command, records_command};
const QString central_action = QStringLiteral("central");
// Their order here is also the order in which the error texts name them.
const QStringList records_actions = {central_action, QStringLiteral("status"),
                                     QStringLiteral("send")};
// What "records central" takes, besides an address, for keeping records here only.
const QString central_none = QStringLiteral("none");

// The options that only some commands take, with those commands. An option given to another
// command is as unknown to it as a misspelt one.
const QHash<QString, QStringList> command_options = {
    {QStringLiteral("--all"), {upgrade_command, verify_command}},
    {QStringLiteral("--serial"), {upgrade_command, verify_command, history_command}},
    {QStringLiteral("--jobs"), {upgrade_command, verify_command, watch_command}},
    {QStringLiteral("--force"), {upgrade_command, watch_command}},
    {QStringLiteral("--allow-blank-otp"), {upgrade_command, watch_command}},
    // watch runs until stopped: there is no end for one JSON object to be written at.
    {QStringLiteral("--json"), {list_command, upgrade_command, verify_command, history_command}},
    // Who and where: what the records keep of each attempt.
    {QStringLiteral("--operator"), {upgrade_command, verify_command, watch_command}},
    {QStringLiteral("--station"), {upgrade_command, verify_command, watch_command}},
    {QStringLiteral("--csv"), {history_command}},
    {QStringLiteral("--since"), {history_command}},
    {QStringLiteral("--result"), {history_command}},
    {QStringLiteral("--unsent"), {history_command}},
    {QStringLiteral("--off"), {records_command}},
};

// These take the next argument as their value unless it is joined with "=". Each needs its branch
// in take_value, which reads whatever it does not recognise as the number for --jobs.
const QStringList value_options = {
    QStringLiteral("--serial"),  QStringLiteral("--jobs"),  QStringLiteral("--operator"),
    QStringLiteral("--station"), QStringLiteral("--since"), QStringLiteral("--result"),
};

bool is_option(const QString& argument)
{
    // A lone "-" is a plain word, not an option. A negative number such as "-1" does count as an
    // option.
    return argument.startsWith(QLatin1Char('-')) && argument.size() > 1;
}

// "-S" and "--serial=X" by the long name of the option they stand for.
QString long_name(const QString& option)
{
    // The serial is no longer attached at this point: split_short_options has made "-SX" into "-S"
    // and "X".
    if (option == QLatin1String("-S"))
        return QStringLiteral("--serial");
    // Without a "=" this is the whole option, so "--all" comes back unchanged.
    return option.section(QLatin1Char('='), 0, 0);
}

bool takes_value(const QString& name)
{
    return value_options.contains(name);
}

// "2026-12-17" (from its start) or an ISO 8601 date-time, in UTC unless it names its zone;
// invalid for anything else.
QDateTime since_time(const QString& value)
{
    // The pattern checks the shape only. "2026-02-30" matches it, but gives an invalid QDate and
    // so an invalid time, which the caller refuses.
    static const QRegularExpression date_only(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    if (date_only.match(value).hasMatch())
        return QDateTime(QDate::fromString(value, Qt::ISODate), QTime(0, 0), Qt::UTC);
    // Qt marks a text that names no zone as local time. setTimeSpec then relabels it without
    // shifting the clock: "2026-12-17T10:04:05" becomes 10:04:05 UTC whatever zone the host is in.
    // A text with "Z" or an offset such as "+02:00" does not come back as local time and keeps its
    // own meaning.
    QDateTime time = QDateTime::fromString(value, Qt::ISODateWithMs);
    if (time.isValid() && time.timeSpec() == Qt::LocalTime)
        time.setTimeSpec(Qt::UTC);
    return time;
}

// Takes one option without a value into the request; false for an option that vfu does not
// know.
bool take_flag(const QString& option, CliRequest& request)
{
    // Flags are stored without regard to the command, which may not have been read yet;
    // command_mismatch turns away those that do not belong to it. Giving a flag twice changes
    // nothing.
    if (option == QLatin1String("--json"))
        request.json = true;
    else if (option == QLatin1String("-s") || option == QLatin1String("--simulator"))
        request.simulator = true;
    else if (option == QLatin1String("-v") || option == QLatin1String("--verbose"))
        request.verbose = true;
    else if (option == QLatin1String("--all"))
        request.all = true;
    else if (option == QLatin1String("--force"))
        request.force = true;
    else if (option == QLatin1String("--allow-blank-otp"))
        request.allow_blank_otp = true;
    else if (option == QLatin1String("--csv"))
        request.csv = true;
    else if (option == QLatin1String("--unsent"))
        request.history.unsent_only = true;
    else if (option == QLatin1String("--off"))
        request.central_off = true;
    else
        return false;
    return true;
}

// Takes an option's value into the request; an error text for a value that does not fit.
QString take_value(const QString& name, const QString& value, CliRequest& request)
{
    if (name == QLatin1String("--serial")) {
        // An option in the place of the value means that the value was forgotten: "-S --all" ends
        // here instead of looking for a unit called "--all".
        if (value.isEmpty() || is_option(value))
            return QStringLiteral("option '--serial' (-S) needs a serial");
        // Keeps the serials in the order given, each once. The comparison heeds case, so "ab" and
        // "AB" stay two entries.
        if (!request.serials.contains(value))
            request.serials.append(value);
        return QString();
    }
    if (name == QLatin1String("--operator") || name == QLatin1String("--station")) {
        // A name cannot begin with "-", not even when joined as "--station=-x". When the option is
        // repeated, the last name wins.
        if (value.isEmpty() || is_option(value))
            return QStringLiteral("%1 needs a name").arg(name);
        (name == QLatin1String("--operator") ? request.operator_name : request.station) = value;
        return QString();
    }
    if (name == QLatin1String("--since")) {
        // An invalid time may be left in the request here, but the error text makes the caller
        // drop that request and return a fresh one.
        request.history.since = since_time(value);
        if (!request.history.since.isValid())
            return QStringLiteral("--since needs a date (2026-12-17) or an ISO 8601 date-time "
                                  "(2026-12-17T10:04:05Z; UTC when it names no zone), not '%1'")
                .arg(value);
        return QString();
    }
    if (name == QLatin1String("--result")) {
        // Holds no value until attempt_result_from_name succeeds, so it is copied into the filter
        // only after that test.
        AttemptResult result;
        if (!attempt_result_from_name(value, &result))
            return QStringLiteral("--result needs one of %1, not '%2'")
                .arg(attempt_result_names().join(QStringLiteral(", ")), value);
        request.history.result = result;
        return QString();
    }
    // What is left is --jobs. toInt clears the flag for an empty text, for "2.5" or "3x" and for a
    // number too large for an int. Zero is refused as well, so a jobs of 0 in the request can only
    // mean that the option was not given.
    bool number = false;
    const int jobs = value.toInt(&number);
    if (!number || jobs < 1)
        return QStringLiteral("--jobs needs a whole number of 1 or more, not '%1'").arg(value);
    request.jobs = jobs;
    return QString();
}

CliRequest only(CliRequest::Action action)
{
    CliRequest request;
    request.action = action;
    return request;
}

// Sets no action: it relies on CliRequest starting out as Action::bad_usage. The request is a new
// one, so nothing parsed before the error reaches the caller.
CliRequest bad_usage(const QString& error)
{
    CliRequest request;
    request.error = error;
    return request;
}

// "records central ADDRESS|none|--off", "records status", "records send": what is wrong, or
// empty with the address in the form it is kept.
QString records_mismatch(CliRequest& request)
{
    // Comes first because the messages below put the action's name into their text.
    if (request.records_action.isEmpty())
        return QStringLiteral("records needs one of %1")
            .arg(records_actions.join(QStringLiteral(", ")));
    if (request.records_action != central_action) {
        if (!request.central_address.isEmpty() || request.central_off)
            return QStringLiteral("records %1 takes no address and no --off")
                .arg(request.records_action);
        return QString();
    }
    // With --off the address must stay empty, since an empty address is how the request says that
    // records are kept here only. This test has to come before the one for a missing address,
    // which would refuse "records central --off".
    if (request.central_off) {
        if (!request.central_address.isEmpty())
            return QStringLiteral("records central: give either an address or --off, not both");
        return QString();
    }
    if (request.central_address.isEmpty())
        return QStringLiteral("records central needs an address (postgresql://user@host:port/"
                              "database), or --off");
    // "none" ends up as the same empty address as --off, but central_off stays false. Code that
    // acts on the request should therefore go by the empty address and not by that flag. The word
    // is matched exactly; "None" would be parsed as an address.
    if (request.central_address == central_none) {
        request.central_address.clear();
        return QString();
    }
    CentralAddress address;
    QString error;
    if (!CentralAddress::parse(request.central_address, &address, &error))
        return QStringLiteral("records central: ") + error;
    // Replaces what was typed, so this function changes the request as well as checking it.
    request.central_address = address.text();
    return QString();
}

// What is wrong with the options for the command given; empty when they fit.
QString command_mismatch(CliRequest& request, const QStringList& options)
{
    for (const QString& option : options) {
        // An option without a row, such as -v or --simulator, gives an empty list here and is
        // accepted with every command.
        const QStringList takers = command_options.value(long_name(option));
        // "list --all" gives "list does not take --all (only upgrade, verify do)", and "list
        // --csv" ends in "(only history does)". The texts go in through one call of arg, so a "%1"
        // inside a typed option is not filled in by a later one.
        if (!takers.isEmpty() && !takers.contains(request.command))
            return QStringLiteral("%1 does not take %2 (only %3 %4)")
                .arg(request.command, option, takers.join(QStringLiteral(", ")),
                     takers.size() == 1 ? QStringLiteral("does") : QStringLiteral("do"));
    }
    // records and history return from their own branches, because the checks at the end would ask
    // them for a unit.
    if (request.command == records_command)
        return records_mismatch(request);
    if (request.command == history_command) {
        if (request.json && request.csv)
            return QStringLiteral("history: give either --json or --csv, not both");
        // The history filter holds a single serial. The same serial given twice passes, as
        // take_value has already merged the two.
        if (request.serials.size() > 1)
            return QStringLiteral("history takes one --serial");
        return QString();
    }
    // Those two take whatever is on the bus.
    if (request.command == list_command || request.command == watch_command)
        return QString();
    // From here on the command is upgrade or verify, and exactly one way of choosing units must be
    // given: with both it would be unclear what is meant, and with neither no unit is chosen by
    // default.
    if (request.all && !request.serials.isEmpty())
        return QStringLiteral("%1: give either -S SERIAL or --all, not both").arg(request.command);
    if (!request.all && request.serials.isEmpty())
        return QStringLiteral("%1 needs -S SERIAL (once per unit) or --all").arg(request.command);
    return QString();
}

// Short options as other tools take them: "-S3276365E3336" for "-S 3276365E3336", and
// "-sv" for "-s -v" (a short option that takes a value ends such a group).
QStringList split_short_options(const QStringList& arguments)
{
    // Every argument passes through here, also one meant as the value of the option before it,
    // since options are not yet told from values.
    QStringList split;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        const bool short_group =
            argument.startsWith(QLatin1Char('-')) && !argument.startsWith(QLatin1String("--"));
        // Leaves plain words, long options, a lone "-" and single options such as "-s" as they
        // are.
        if (!short_group || argument.size() <= 2) {
            split << argument;
            continue;
        }
        // "-svS3276" becomes "-s", "-v", "-S", "3276". An unknown letter becomes an option of its
        // own, so "-sx" is later reported as unknown option '-x'.
        for (int at = 1; at < argument.size(); ++at) {
            const QString option = QStringLiteral("-") + argument.at(at);
            split << option;
            // The rest of the group is the serial, even where its characters look like options.
            // When nothing follows, as in "-vS 3276", the next argument serves as the value.
            if (option == QLatin1String("-S")) {
                if (at + 1 < argument.size())
                    split << argument.mid(at + 1);
                break;
            }
        }
    }
    return split;
}

} // namespace

CliRequest parse_cli_arguments(const QStringList& given)
{
    // Must come before the search for help, or a "-h" inside a group such as "-vh" would be
    // missed.
    const QStringList arguments = split_short_options(given);
    // The search ignores position, so a "-h" standing where a value belongs prints the help too.
    // Help is tested before the version and wins when both are given.
    if (arguments.contains(QStringLiteral("-h")) || arguments.contains(QStringLiteral("--help")))
        return only(CliRequest::Action::help);
    if (arguments.contains(QStringLiteral("--version")))
        return only(CliRequest::Action::version);

    CliRequest request;
    request.action = CliRequest::Action::run;
    // The options as they were typed, kept until the command is known: in "--all upgrade" the
    // option comes first. command_mismatch also quotes them in its messages.
    QStringList options;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (is_option(argument)) {
            options << argument;
            const QString name = long_name(argument);
            if (takes_value(name)) {
                // "--serial=X", or the value as the next argument.
                const bool joined = argument.contains(QLatin1Char('='));
                // A joined value runs from the first "=" to the end, so "--operator=a=b" gives
                // "a=b". For a separate value, value() returns an empty string past the last
                // argument, where at() would be out of range.
                const QString value =
                    joined ? argument.section(QLatin1Char('='), 1) : arguments.value(i + 1);
                // Steps over the word just used as a value, which would otherwise be read again as
                // a command or an argument. An option in that place is not stepped over.
                if (!joined && !is_option(value) && !value.isEmpty())
                    ++i;
                const QString error = take_value(name, value, request);
                if (!error.isEmpty())
                    return bad_usage(error);
            } else if (argument.contains(QLatin1Char('=')) || !take_flag(argument, request)) {
                // A flag that was given a value, such as "--json=1", ends here too.
                return bad_usage(QStringLiteral("unknown option '%1'").arg(argument));
            }
        } else if (request.command.isEmpty()) {
            if (!commands.contains(argument))
                return bad_usage(QStringLiteral("unknown command '%1'").arg(argument));
            // The first plain word is the command, wherever the options stand. What later plain
            // words mean depends on it, so the order of these branches matters.
            request.command = argument;
        } else if (request.command == records_command && request.records_action.isEmpty()) {
            if (!records_actions.contains(argument))
                return bad_usage(QStringLiteral("records: unknown action '%1' (%2)")
                                     .arg(argument, records_actions.join(QStringLiteral(", "))));
            request.records_action = argument;
        } else if (request.records_action == central_action && request.central_address.isEmpty()) {
            // Takes one address only; the next plain word goes on to the branch below and is
            // refused there.
            request.central_address = argument;
        } else if (request.command == records_command) {
            // It may be an address: never repeated, since it may hold a password.
            return bad_usage(
                QStringLiteral("records %1: one argument too many").arg(request.records_action));
        } else {
            return bad_usage(QStringLiteral("unexpected argument '%1'").arg(argument));
        }
    }
    // Reached when only options were given, as in "vfu --json". It has to precede
    // command_mismatch, which looks up and names the command.
    if (request.command.isEmpty())
        return bad_usage(QStringLiteral("no command given"));
    // For "records central" this also puts the address into its final form, so it must run before
    // the request is returned.
    const QString mismatch = command_mismatch(request, options);
    if (!mismatch.isEmpty())
        return bad_usage(mismatch);
    // command_mismatch has made sure that there is one serial at most. Without -S, value(0) gives
    // an empty string.
    if (request.command == history_command)
        request.history.serial = request.serials.value(0);
    // An empty --station was refused earlier, so empty means not given. The host name is filled in
    // for every command, also for those that do not take the option.
    if (request.station.isEmpty())
        request.station = QSysInfo::machineHostName();
    return request;
}

QString cli_usage()
{
    // Written by hand, apart from the tables above: a change to command_options, to the results or
    // to a default has to be made here as well.
    return QStringLiteral(
        "Usage: vfu [options] <command>\n"
        "\n"
        "Works with Vantelo Z4 Glint flash units in their DfuSe bootloader (USB 0483:df11)\n"
        "on a service bench, with the firmware and the dfu-util that it carries.\n"
        "\n"
        "Commands:\n"
        "  list             every connected unit: serial, bus path, product, installed\n"
        "                   revision and what it needs; \"current\" is read from the\n"
        "                   firmware's header only: verify reads the whole flash back\n"
        "  upgrade          writes the carried firmware to the chosen units, waits for each\n"
        "                   to come back and compares its whole flash with the image; a\n"
        "                   unit that holds the carried revision is only verified\n"
        "  verify           compares the whole flash of the chosen units with the carried\n"
        "                   image; never writes\n"
        "  watch            bench mode, until Ctrl-C: upgrades every unit that is plugged\n"
        "                   in, as upgrade does, once each time it is plugged in; then\n"
        "                   counts the results\n"
        "  history          every attempt on a unit that this user's programs made (the\n"
        "                   window's and vfu's), oldest first: when, where, what and how it\n"
        "                   ended; it opens no unit\n"
        "  records ACTION   where the records go, as well as to this station's file; it\n"
        "                   opens no unit. Actions:\n"
        "                   central ADDRESS: send them to a PostgreSQL server too, at\n"
        "                   postgresql://user@host:port/database[?sslmode=require]; its\n"
        "                   password goes in ~/.pgpass, never in the address;\n"
        "                   central --off (or none): keep them on this station only;\n"
        "                   status: where they go and how many wait to be sent;\n"
        "                   send: send those that wait now (the programs send them as\n"
        "                   they end, and keep them until the server has them)\n"
        "\n"
        "Options:\n"
        "  -S, --serial S   upgrade, verify: the unit with USB serial S (repeatable);\n"
        "                   history: the attempts on that unit (in any case)\n"
        "  --all            upgrade, verify: every connected unit\n"
        "  --force          upgrade, watch: rewrite units that hold the carried revision\n"
        "                   too\n"
        "  --allow-blank-otp\n"
        "                   upgrade, watch: write units whose identity area is blank\n"
        "  --jobs N         upgrade, verify, watch: at most N units at a time (default:\n"
        "                   all chosen units, up to 4; watch: 4)\n"
        "  --operator NAME  upgrade, verify, watch: who works the bench, for the records\n"
        "  --station NAME   upgrade, verify, watch: the bench, for the records (default:\n"
        "                   the host name)\n"
        "  --since DATE     history: attempts started at or after DATE (2026-12-17, or an\n"
        "                   ISO 8601 date-time; UTC unless it names a zone)\n"
        "  --result R       history: attempts that ended so: upgraded, verified, refused,\n"
        "                   failed, cut, interrupted (never ended) or running\n"
        "  --unsent         history: attempts that the central store does not have yet\n"
        "  --json           list, upgrade, verify: one JSON object on standard output;\n"
        "                   history: one JSON object per line\n"
        "  --csv            history: CSV, a header line and one row per attempt\n"
        "  --off            records central: keep records on this station only\n"
        "  -s, --simulator  the dfu-util simulator script in place of the units on the bus\n"
        "  -v, --verbose    the program's diagnostics and tool runs on standard error\n"
        "  --version        print the version, the carried firmware and dfu-util, and end\n"
        "  -h, --help       print this help and end\n"
        "\n"
        "Exit codes: 0 done (every chosen unit listed, upgraded or verified; for watch,\n"
        "every unit it took, if any; for history, the records read, also none), 1 failure\n"
        "(also a unit refused or cut off, records that cannot be read, or a server that\n"
        "records send cannot reach), 2 no unit connected (not watch, history, records),\n"
        "64 bad usage. With --json, standard output holds one JSON document also when vfu\n"
        "fails (its \"error\" says why); history says it on standard error only.\n"
        "\n"
        "Progress lines go to standard error when standard output is no terminal; result\n"
        "lines are coloured on a terminal unless NO_COLOR is set.\n");
}
