/*
 * Holds the table of vfu's commands and looks one up by its exact, case-sensitive name. The table
 * points to command objects defined elsewhere and owns none of them.
 */
#include "cli/vfu_commands.h"

#include "cli/command.h"
#include "cli/help_command.h"
#include "cli/history_command.h"
#include "cli/list_command.h"
#include "cli/records_command.h"
#include "cli/report_command.h"
#include "cli/unit_command.h"
#include "cli/watch_command.h"

#include <algorithm>

const QList<const Command*>& vfu_commands()
{
    // A new command is a file pair of its own (see CONTRIBUTING.md) and one line here.
    static const QList<const Command*> commands = {
        &list_command,    &upgrade_command, &verify_command, &watch_command,
        &history_command, &records_command, &report_command, &help_command,
    };
    return commands;
}

const Command* find_command(const QString& name)
{
    const QList<const Command*>& commands = vfu_commands();
    const auto found =
        std::find_if(commands.begin(), commands.end(),
                     [&name](const Command* command) { return command->name == name; });
    return found == commands.end() ? nullptr : *found;
}
