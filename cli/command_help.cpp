#include "cli/command_help.h"

#include "cli/cli_options.h"
#include "cli/command.h"
#include "cli/vfu_commands.h"

#include <algorithm>

namespace {

// A line of help is at most this wide, so that an 80-column terminal shows it unbroken; the
// text of a command or an option starts in this column, after its name.
constexpr int line_width = 80;
constexpr int text_column = 19;

// text in lines of at most width characters, broken at blanks; a word longer than a line
// stands on a line of its own.
QStringList wrapped(const QString& text, int width)
{
    QStringList lines;
    QString line;
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (!line.isEmpty() && line.size() + 1 + word.size() > width) {
            lines << line;
            line.clear();
        }
        line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word;
    }
    if (!line.isEmpty())
        lines << line;
    return lines;
}

// A command's or an option's entry: its name, then its text from the text column on, each
// paragraph on lines of its own. A name too long for the column stands on a line of its own.
QString entry(const QString& name, const QStringList& paragraphs)
{
    const QString indent(text_column, QLatin1Char(' '));
    QStringList lines;
    for (const QString& paragraph : paragraphs)
        lines << wrapped(paragraph, line_width - text_column);
    QString head = QStringLiteral("  ") + name;
    QString text;
    if (head.size() + 2 > text_column) {
        text = head + QLatin1Char('\n');
        head.clear();
    }
    for (const QString& line : lines) {
        text +=
            (head.isEmpty() ? indent : head.leftJustified(text_column)) + line + QLatin1Char('\n');
        head.clear();
    }
    return text;
}

// "-S, --serial S", "--jobs N", "--all".
QString shown_name(const OptionSpec& option)
{
    QString name = option.name;
    if (!option.short_name.isEmpty())
        name = option.short_name + QStringLiteral(", ") + name;
    if (option.takes_value())
        name += QLatin1Char(' ') + option.value;
    return name;
}

// The commands that an option does one thing for, and what it does for them.
struct UseGroup
{
    QStringList commands;
    QString label;
    QString text;
};

// The uses of an option by the commands that take it, in the table's order; commands for
// which it does the same are one group.
QList<UseGroup> use_groups(const OptionSpec& option)
{
    QList<UseGroup> groups;
    for (const Command* command : vfu_commands()) {
        const OptionUse* use = command->use_of(option.name);
        if (!use)
            continue;
        const auto same = std::find_if(groups.begin(), groups.end(), [use](const UseGroup& group) {
            return group.text == use->text && group.label == use->label;
        });
        if (same != groups.end())
            same->commands << command->name;
        else
            groups << UseGroup{{command->name}, use->label, use->text};
    }
    return groups;
}

// The global help's text of an option: each use after the commands it is for.
QString global_text(const OptionSpec& option)
{
    if (option.taken_by_all())
        return option.common;
    QStringList parts;
    for (const UseGroup& group : use_groups(option)) {
        const QString label =
            group.label.isEmpty() ? group.commands.join(QStringLiteral(", ")) : group.label;
        parts << label + QStringLiteral(": ") + group.text;
    }
    return parts.join(QStringLiteral("; "));
}

// What the option does for command; empty when command does not take it.
QString text_for(const OptionSpec& option, const Command& command)
{
    if (option.taken_by_all())
        return command.takes_options ? option.common : QString();
    const OptionUse* use = command.use_of(option.name);
    return use ? use->text : QString();
}

// The global help's fragment made a sentence: a capital first, a full stop at the end.
QStringList as_sentences(QStringList paragraphs)
{
    QString& first = paragraphs.first();
    first[0] = first.at(0).toUpper();
    QString& last = paragraphs.last();
    if (!last.endsWith(QLatin1Char('.')))
        last += QLatin1Char('.');
    return paragraphs;
}

// A command's description on lines of its own: the paragraphs after the first (the actions of
// records) indented under it, each one's further lines a little more.
QString described(const QStringList& paragraphs)
{
    QString text;
    for (int i = 0; i < paragraphs.size(); ++i) {
        const QString indent = i == 0 ? QString() : QStringLiteral("  ");
        const QString further = i == 0 ? QString() : QStringLiteral("    ");
        const QStringList lines = wrapped(paragraphs.at(i), line_width - further.size());
        for (int at = 0; at < lines.size(); ++at)
            text += (at == 0 ? indent : further) + lines.at(at) + QLatin1Char('\n');
    }
    return text;
}

QString usage_lines(const Command& command)
{
    QString text;
    for (const QString& form : command.usage)
        text += (text.isEmpty() ? QStringLiteral("Usage: vfu ") : QStringLiteral("       vfu ")) +
                form + QLatin1Char('\n');
    return text;
}

} // namespace

QString global_help()
{
    QString text = QStringLiteral(
        "Usage: vfu [options] <command>\n"
        "\n"
        "Works with Vantelo Z4 Glint flash units in their DfuSe bootloader (USB 0483:df11)\n"
        "on a service bench, with the firmware and the dfu-util that it carries.\n"
        "\n"
        "Commands:\n");
    for (const Command* command : vfu_commands()) {
        const QString name = command->argument.isEmpty()
                                 ? command->name
                                 : command->name + QLatin1Char(' ') + command->argument;
        text += entry(name, command->description);
    }
    text += QStringLiteral("\nOptions:\n");
    for (const OptionSpec& option : option_specs())
        text += entry(shown_name(option), {global_text(option)});
    return text +
           QStringLiteral(
               "\n"
               "Exit codes: 0 done (every chosen unit listed, upgraded or verified; for watch,\n"
               "every unit it took, if any; for history, the records read, also none; for\n"
               "report, the page written), 1 failure (also a unit refused or cut off, records\n"
               "that cannot be read, a server that records send or report --central cannot\n"
               "reach, a page that cannot be written), 2 no unit connected (not watch, history,\n"
               "records, report), 64 bad usage. With --json, standard output holds one JSON\n"
               "document also when vfu fails (its \"error\" says why); history says it on\n"
               "standard error only.\n"
               "\n"
               "Progress lines go to standard error when standard output is no terminal; result\n"
               "lines are coloured on a terminal unless NO_COLOR is set.\n");
}

QString command_help(const QString& name)
{
    const Command& command = *find_command(name);
    QString text = usage_lines(command) + QLatin1Char('\n');
    text += described(as_sentences(command.description));
    QString taken;
    for (const OptionSpec& option : option_specs()) {
        const QString use = text_for(option, command);
        if (option.in_command_help && !use.isEmpty())
            taken += entry(shown_name(option), {use});
    }
    // help takes none: it only names a command.
    if (!taken.isEmpty())
        text += QStringLiteral("\nOptions:\n") + taken;
    text += QStringLiteral("\nExamples:\n");
    for (const QString& example : command.examples)
        text += QStringLiteral("  ") + example + QLatin1Char('\n');
    return text + QStringLiteral("\nThe exit codes and the other commands: vfu --help\n");
}
