/*
 * Prints vfu's help or one command's. take_topic() admits a single word, and only one that
 * find_command() knows, because command_help() relies on finding it; run_help() then hands that
 * word to print_help().
 */
#include "cli/help_command.h"

#include "cli/cli_arguments.h"
#include "cli/command_help.h"
#include "cli/console_output.h"
#include "cli/exit_codes.h"
#include "cli/vfu_commands.h"

namespace {

// Its one word: the command whose help is asked for.
QString take_topic(CliRequest& request, const QString& word)
{
    // Tested before the name, so a second word is reported as unexpected even when it names a
    // command.
    if (!request.words.isEmpty())
        return QStringLiteral("unexpected argument '%1'").arg(word);
    if (!find_command(word))
        return QStringLiteral("unknown command '%1'").arg(word);
    request.words << word;
    return QString();
}

int run_help(const CliRequest& request)
{
    // value(0) is an empty string when no word was given, which selects the global help.
    return print_help(request.words.value(0));
}

} // namespace

int print_help(const QString& topic)
{
    write_out((topic.isEmpty() ? global_help() : command_help(topic)).toUtf8());
    return exit_done;
}

const Command help_command = [] {
    Command command;
    command.name = QStringLiteral("help");
    command.argument = QStringLiteral("[COMMAND]");
    command.description =
        QStringList{QStringLiteral("this help, or the usage, options and examples of "
                                   "COMMAND (or vfu COMMAND -h)")};
    command.usage = QStringList{QStringLiteral("help [COMMAND]")};
    command.examples =
        QStringList{QStringLiteral("vfu help upgrade"), QStringLiteral("vfu upgrade --help")};
    // Also keeps the options common to all commands out of this command's own help.
    command.takes_options = false;
    command.take_word = take_topic;
    command.run = run_help;
    return command;
}();
