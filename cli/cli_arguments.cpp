#include "cli/cli_arguments.h"

#include "cli/command_help.h"
#include "records/attempt_record.h"
#include "records/central_address.h"

#include <QDate>
#include <QRegularExpression>
#include <QSysInfo>

namespace {

const QString history_command = QStringLiteral("history");
const QString records_command = QStringLiteral("records");
const QString help_command = QStringLiteral("help");
const QString central_action = QStringLiteral("central");
const QStringList records_actions = {central_action, QStringLiteral("status"),
                                     QStringLiteral("send")};
// What "records central" takes, besides an address, for keeping records here only.
const QString central_none = QStringLiteral("none");

// An option as it was given: its name as written ("-S", "--jobs"), what it stands for, and its
// value where it takes one.
struct GivenOption
{
    QString written;
    const OptionSpec* spec = nullptr;
    QString value;
};

bool is_option(const QString& argument)
{
    return argument.startsWith(QLatin1Char('-')) && argument.size() > 1;
}

// "2026-12-17" (from its start) or an ISO 8601 date-time, in UTC unless it names its zone;
// invalid for anything else.
QDateTime since_time(const QString& value)
{
    static const QRegularExpression date_only(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    if (date_only.match(value).hasMatch())
        return QDateTime(QDate::fromString(value, Qt::ISODate), QTime(0, 0), Qt::UTC);
    QDateTime time = QDateTime::fromString(value, Qt::ISODateWithMs);
    if (time.isValid() && time.timeSpec() == Qt::LocalTime)
        time.setTimeSpec(Qt::UTC);
    return time;
}

// Takes one option without a value, by its long name, into the request.
void take_flag(const QString& name, CliRequest& request)
{
    if (name == QLatin1String("--json"))
        request.json = true;
    else if (name == QLatin1String("--simulator"))
        request.simulator = true;
    else if (name == QLatin1String("--verbose"))
        request.verbose = true;
    else if (name == QLatin1String("--all"))
        request.all = true;
    else if (name == QLatin1String("--force"))
        request.force = true;
    else if (name == QLatin1String("--allow-blank-otp"))
        request.allow_blank_otp = true;
    else if (name == QLatin1String("--csv"))
        request.csv = true;
    else if (name == QLatin1String("--unsent"))
        request.history.unsent_only = true;
    else if (name == QLatin1String("--off"))
        request.central_off = true;
}

// Takes an option's value into the request; an error text for a value that does not fit.
QString take_value(const QString& name, const QString& value, CliRequest& request)
{
    if (name == QLatin1String("--serial")) {
        if (value.isEmpty() || is_option(value))
            return QStringLiteral("option '--serial' (-S) needs a serial");
        if (!request.serials.contains(value))
            request.serials.append(value);
        return QString();
    }
    if (name == QLatin1String("--operator") || name == QLatin1String("--station")) {
        if (value.isEmpty() || is_option(value))
            return QStringLiteral("%1 needs a name").arg(name);
        (name == QLatin1String("--operator") ? request.operator_name : request.station) = value;
        return QString();
    }
    if (name == QLatin1String("--since")) {
        request.history.since = since_time(value);
        if (!request.history.since.isValid())
            return QStringLiteral("--since needs a date (2026-12-17) or an ISO 8601 date-time "
                                  "(2026-12-17T10:04:05Z; UTC when it names no zone), not '%1'")
                .arg(value);
        return QString();
    }
    if (name == QLatin1String("--result")) {
        AttemptResult result;
        if (!attempt_result_from_name(value, &result))
            return QStringLiteral("--result needs one of %1, not '%2'")
                .arg(attempt_result_names().join(QStringLiteral(", ")), value);
        request.history.result = result;
        return QString();
    }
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
    if (request.records_action.isEmpty())
        return QStringLiteral("records needs one of %1")
            .arg(records_actions.join(QStringLiteral(", ")));
    if (request.records_action != central_action) {
        if (!request.central_address.isEmpty() || request.central_off)
            return QStringLiteral("records %1 takes no address and no --off")
                .arg(request.records_action);
        return QString();
    }
    if (request.central_off) {
        if (!request.central_address.isEmpty())
            return QStringLiteral("records central: give either an address or --off, not both");
        return QString();
    }
    if (request.central_address.isEmpty())
        return QStringLiteral("records central needs an address (postgresql://user@host:port/"
                              "database), or --off");
    if (request.central_address == central_none) {
        request.central_address.clear();
        return QString();
    }
    CentralAddress address;
    QString error;
    if (!CentralAddress::parse(request.central_address, &address, &error))
        return QStringLiteral("records central: ") + error;
    request.central_address = address.text();
    return QString();
}

// The first option that the command does not take, by its name: that comes before anything
// about its value, since the value cannot make it right. Empty when each one fits.
QString option_misfit(const CommandSpec& command, const QList<GivenOption>& options)
{
    for (const GivenOption& option : options) {
        if (!command.takes_options)
            return QStringLiteral("%1 takes no options, only the name of a command")
                .arg(command.name);
        const QStringList takers = option.spec->commands();
        if (!takers.isEmpty() && !takers.contains(command.name))
            return QStringLiteral("%1 does not take %2 (only %3 %4)")
                .arg(command.name, option.written, takers.join(QStringLiteral(", ")),
                     takers.size() == 1 ? QStringLiteral("does") : QStringLiteral("do"));
    }
    return QString();
}

// Takes each option into the request; the error of the first one whose value does not fit.
QString take_options(const QList<GivenOption>& options, CliRequest& request)
{
    for (const GivenOption& option : options) {
        if (!option.spec->takes_value()) {
            take_flag(option.spec->name, request);
            continue;
        }
        QString error = take_value(option.spec->name, option.value, request);
        if (!error.isEmpty())
            return error;
    }
    return QString();
}

// What is wrong with the options taken together, for the command given; empty when they fit.
QString command_mismatch(CliRequest& request)
{
    if (request.command == records_command)
        return records_mismatch(request);
    if (request.command == history_command) {
        if (request.json && request.csv)
            return QStringLiteral("history: give either --json or --csv, not both");
        if (request.serials.size() > 1)
            return QStringLiteral("history takes one --serial");
        return QString();
    }
    // Only these two are told which units to work on; list and watch take whatever is on the
    // bus.
    if (request.command != QLatin1String("upgrade") && request.command != QLatin1String("verify"))
        return QString();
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
    QStringList split;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        const bool short_group =
            argument.startsWith(QLatin1Char('-')) && !argument.startsWith(QLatin1String("--"));
        if (!short_group || argument.size() <= 2) {
            split << argument;
            continue;
        }
        for (int at = 1; at < argument.size(); ++at) {
            const QString option = QStringLiteral("-") + argument.at(at);
            split << option;
            if (option == QLatin1String("-S")) {
                if (at + 1 < argument.size())
                    split << argument.mid(at + 1);
                break;
            }
        }
    }
    return split;
}

// The value of an option that takes one: "--serial=X", or the next argument unless that is an
// option of vfu's (or nothing). *at moves past a value taken from the next argument. Something
// like an option that vfu does not have ("--jobs -1") is taken, for the value's own error.
QString value_at(const QStringList& arguments, int* at)
{
    const QString& argument = arguments.at(*at);
    if (argument.contains(QLatin1Char('=')))
        return argument.section(QLatin1Char('='), 1);
    QString next = arguments.value(*at + 1);
    if (next.isEmpty() || (is_option(next) && find_option(next)))
        return QString();
    ++*at;
    return next;
}

// The command whose help "-h" or "--help" asks for: the first argument that is neither an
// option nor an option's value, when it names a command; empty for vfu's own help.
QString help_topic(const QStringList& arguments)
{
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (!is_option(argument))
            return find_command(argument) ? argument : QString();
        const OptionSpec* option = find_option(argument);
        if (option && option->takes_value())
            value_at(arguments, &i);
    }
    return QString();
}

// "help", or "help COMMAND": the help of vfu or of that command.
CliRequest help_request(const QString& topic)
{
    CliRequest request = only(CliRequest::Action::help);
    request.help_topic = topic;
    return request;
}

} // namespace

CliRequest parse_cli_arguments(const QStringList& given)
{
    const QStringList arguments = split_short_options(given);
    if (arguments.contains(QStringLiteral("-h")) || arguments.contains(QStringLiteral("--help")))
        return help_request(help_topic(arguments));
    if (arguments.contains(QStringLiteral("--version")))
        return only(CliRequest::Action::version);

    CliRequest request;
    request.action = CliRequest::Action::run;
    QList<GivenOption> options;
    QString topic;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (is_option(argument)) {
            GivenOption option{argument.section(QLatin1Char('='), 0, 0), find_option(argument),
                               QString()};
            const bool joined = argument.contains(QLatin1Char('='));
            if (!option.spec || (joined && !option.spec->takes_value()))
                return bad_usage(QStringLiteral("unknown option '%1'").arg(argument));
            if (option.spec->takes_value())
                option.value = value_at(arguments, &i);
            options << option;
        } else if (request.command.isEmpty()) {
            if (!find_command(argument))
                return bad_usage(QStringLiteral("unknown command '%1'").arg(argument));
            request.command = argument;
        } else if (request.command == help_command && topic.isEmpty()) {
            if (!find_command(argument))
                return bad_usage(QStringLiteral("unknown command '%1'").arg(argument));
            topic = argument;
        } else if (request.command == records_command && request.records_action.isEmpty()) {
            if (!records_actions.contains(argument))
                return bad_usage(QStringLiteral("records: unknown action '%1' (%2)")
                                     .arg(argument, records_actions.join(QStringLiteral(", "))));
            request.records_action = argument;
        } else if (request.records_action == central_action && request.central_address.isEmpty()) {
            request.central_address = argument;
        } else if (request.command == records_command) {
            // It may be an address: never repeated, since it may hold a password.
            return bad_usage(
                QStringLiteral("records %1: one argument too many").arg(request.records_action));
        } else {
            return bad_usage(QStringLiteral("unexpected argument '%1'").arg(argument));
        }
    }
    if (request.command.isEmpty())
        return bad_usage(QStringLiteral("no command given"));
    QString error = option_misfit(*find_command(request.command), options);
    if (error.isEmpty())
        error = take_options(options, request);
    if (error.isEmpty())
        error = command_mismatch(request);
    if (!error.isEmpty())
        return bad_usage(error);
    if (request.command == help_command)
        return help_request(topic);
    if (request.command == history_command)
        request.history.serial = request.serials.value(0);
    if (request.station.isEmpty())
        request.station = QSysInfo::machineHostName();
    return request;
}
