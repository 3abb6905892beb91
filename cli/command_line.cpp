/*
 * Parses a command line whose one command is list, together with a few flags that take no value.
 * Help and version are looked for first, then one pass sorts each argument into an option or the
 * command, and the first thing that does not fit ends it with an error request. Nothing is printed
 * here; the caller acts on the action and the error in the request it gets back.
 */
#include "cli/command_line.h"

namespace {

const QStringList commands = {QStringLiteral("list")};

bool is_option(const QString& argument)
{
    // A "-" on its own is a plain word and would be tried as the command.
    return argument.startsWith(QLatin1Char('-')) && argument.size() > 1;
}

// Takes one option into the request; false for an option that vfu does not know.
bool take_option(const QString& option, CliRequest& request)
{
    // Options are compared whole, so grouped flags such as "-sv" are unknown here.
    if (option == QLatin1String("--json"))
        request.json = true;
    else if (option == QLatin1String("-s") || option == QLatin1String("--simulator"))
        request.simulator = true;
    else if (option == QLatin1String("-v") || option == QLatin1String("--verbose"))
        request.verbose = true;
    else
        return false;
    return true;
}

CliRequest only(CliRequest::Action action)
{
    CliRequest request;
    request.action = action;
    return request;
}

CliRequest bad_usage(const QString& error)
{
    // The action is left at its default, which is Action::bad_usage.
    CliRequest request;
    request.error = error;
    return request;
}

} // namespace

CliRequest parse_cli_arguments(const QStringList& arguments)
{
    // Searched for ahead of the loop, so that a wrong option or a missing command cannot keep the
    // help from being shown.
    if (arguments.contains(QStringLiteral("-h")) || arguments.contains(QStringLiteral("--help")))
        return only(CliRequest::Action::help);
    if (arguments.contains(QStringLiteral("--version")))
        return only(CliRequest::Action::version);

    CliRequest request;
    request.action = CliRequest::Action::run;
    for (const QString& argument : arguments) {
        if (is_option(argument)) {
            if (!take_option(argument, request))
                return bad_usage(QStringLiteral("unknown option '%1'").arg(argument));
        } else if (request.command.isEmpty()) {
            if (!commands.contains(argument))
                return bad_usage(QStringLiteral("unknown command '%1'").arg(argument));
            // Once this is set, a second plain word is an error, even if it repeats the command.
            request.command = argument;
        } else {
            return bad_usage(QStringLiteral("unexpected argument '%1'").arg(argument));
        }
    }
    // An empty command line, or one with flags only, gets this far without an error.
    if (request.command.isEmpty())
        return bad_usage(QStringLiteral("no command given"));
    return request;
}

QString cli_usage()
{
    return QStringLiteral(
        "Usage: vfu [options] <command>\n"
        "\n"
        "Works with Vantelo Z4 Glint flash units in their DfuSe bootloader (USB 0483:df11)\n"
        "on a service bench, with the firmware and the dfu-util that it carries.\n"
        "\n"
        "Commands:\n"
        "  list             every connected unit: serial, bus path, product, installed\n"
        "                   revision and what it needs\n"
        "\n"
        "Options:\n"
        "  --json           list: one JSON object on standard output\n"
        "  -s, --simulator  the dfu-util simulator script in place of the units on the bus\n"
        "  -v, --verbose    the program's diagnostics and tool runs on standard error\n"
        "  --version        print the version and end\n"
        "  -h, --help       print this help and end\n"
        "\n"
        "Exit codes: 0 units listed, 1 failure, 2 no unit connected, 64 bad usage.\n");
}
