#include "cli/cli_arguments.h"

#include "cli/command.h"
#include "cli/vfu_commands.h"

namespace {

// An option as it was given: its name as written ("-S", "--jobs"), what it stands for, and its
// value where it takes one.
struct GivenOption
{
    QString written;
    const OptionSpec* spec = nullptr;
    QString value;
};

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

// The commands that take the option, in the table's order; empty for one that every command
// takes.
QStringList takers(const OptionSpec& option)
{
    QStringList names;
    if (option.taken_by_all())
        return names;
    for (const Command* command : vfu_commands()) {
        if (command->use_of(option.name))
            names << command->name;
    }
    return names;
}

// The first option that the command does not take, by its name: that comes before anything
// about its value, since the value cannot make it right. Empty when each one fits.
QString option_misfit(const Command& command, const QList<GivenOption>& options)
{
    for (const GivenOption& option : options) {
        if (!command.takes_options)
            return QStringLiteral("%1 takes no options, only the name of a command")
                .arg(command.name);
        if (option.spec->taken_by_all() || command.use_of(option.spec->name))
            continue;
        const QStringList names = takers(*option.spec);
        return QStringLiteral("%1 does not take %2 (only %3 %4)")
            .arg(command.name, option.written, names.join(QStringLiteral(", ")),
                 names.size() == 1 ? QStringLiteral("does") : QStringLiteral("do"));
    }
    return QString();
}

// Reads each option's value into the request; the error of the first one whose value does
// not fit.
QString take_options(const QList<GivenOption>& options, CliRequest& request)
{
    for (const GivenOption& option : options) {
        QVariant taken = true;
        if (option.spec->takes_value()) {
            QString error = option.spec->read(option.spec->name, option.value, &taken);
            if (!error.isEmpty())
                return error;
        }
        request.options.add(option.spec->name, taken);
    }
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
            const OptionSpec* spec = find_option(option);
            if (spec && spec->takes_value()) {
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

// A word of the command line that is no option: the command's name, or one of its words.
QString take_word(const QString& argument, CliRequest& request)
{
    if (!request.command) {
        request.command = find_command(argument);
        return request.command ? QString() : QStringLiteral("unknown command '%1'").arg(argument);
    }
    if (!request.command->take_word)
        return QStringLiteral("unexpected argument '%1'").arg(argument);
    return request.command->take_word(request, argument);
}

} // namespace

CliRequest parse_cli_arguments(const QStringList& given)
{
    const QStringList arguments = split_short_options(given);
    if (arguments.contains(QStringLiteral("-h")) || arguments.contains(QStringLiteral("--help"))) {
        CliRequest request = only(CliRequest::Action::help);
        request.help_topic = help_topic(arguments);
        return request;
    }
    if (arguments.contains(QStringLiteral("--version")))
        return only(CliRequest::Action::version);

    CliRequest request;
    request.action = CliRequest::Action::run;
    QList<GivenOption> options;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (!is_option(argument)) {
            const QString error = take_word(argument, request);
            if (!error.isEmpty())
                return bad_usage(error);
            continue;
        }
        GivenOption option{argument.section(QLatin1Char('='), 0, 0), find_option(argument),
                           QString()};
        const bool joined = argument.contains(QLatin1Char('='));
        if (!option.spec || (joined && !option.spec->takes_value()))
            return bad_usage(QStringLiteral("unknown option '%1'").arg(argument));
        if (option.spec->takes_value())
            option.value = value_at(arguments, &i);
        options << option;
    }
    if (!request.command)
        return bad_usage(QStringLiteral("no command given"));
    QString error = option_misfit(*request.command, options);
    if (error.isEmpty())
        error = take_options(options, request);
    if (error.isEmpty() && request.command->check)
        error = request.command->check(request);
    if (!error.isEmpty())
        return bad_usage(error);
    return request;
}
