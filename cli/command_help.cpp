#include "cli/command_help.h"

#include <algorithm>

namespace {

const QString list_command = QStringLiteral("list");
const QString upgrade_command = QStringLiteral("upgrade");
const QString verify_command = QStringLiteral("verify");
const QString watch_command = QStringLiteral("watch");
const QString history_command = QStringLiteral("history");
const QString records_command = QStringLiteral("records");
const QString help_command = QStringLiteral("help");

// A line of help is at most this wide, so that an 80-column terminal shows it unbroken; the
// text of a command or an option starts in this column, after its name.
constexpr int line_width = 80;
constexpr int text_column = 19;

// Each command as the help tells of it. The description is the global help's, so it starts in
// lower case; a command's own help makes a sentence of it.
const QList<CommandSpec> commands = {
    {list_command,
     QString(),
     {QStringLiteral("every connected unit: serial, bus path, product, installed revision and "
                     "what it needs; \"current\" is what the firmware's header claims (verify "
                     "reads the whole flash back), unless this station's records say that the "
                     "unit's last upgrade was cut: then it needs the upgrade (written in part)")},
     {QStringLiteral("list [options]")},
     {QStringLiteral("vfu list"), QStringLiteral("vfu list --json"),
      QStringLiteral("vfu -s list")}},
    {upgrade_command,
     QString(),
     {QStringLiteral("writes the carried firmware to the chosen units, waits for each to come "
                     "back and compares its whole flash with the image; a unit whose header "
                     "names the carried revision is read back first, and written only when its "
                     "flash is not the image")},
     {QStringLiteral("upgrade (-S SERIAL ... | --all) [options]")},
     {QStringLiteral("vfu upgrade --all"),
      QStringLiteral("vfu upgrade -S 4B31A0C2D9E7 -S 58F2016A3C44 --jobs 2"),
      QStringLiteral("vfu upgrade --all --operator \"R. Okafor\" --station bench-3")}},
    {verify_command,
     QString(),
     {QStringLiteral("compares the whole flash of the chosen units with the carried image; "
                     "never writes")},
     {QStringLiteral("verify (-S SERIAL ... | --all) [options]")},
     {QStringLiteral("vfu verify --all"),
      QStringLiteral("vfu verify -S 4B31A0C2D9E7 --json > verify.json")}},
    {watch_command,
     QString(),
     {QStringLiteral("bench mode, until Ctrl-C: upgrades every unit that is plugged in, as "
                     "upgrade does, once each time it is plugged in; then counts the results")},
     {QStringLiteral("watch [options]")},
     {QStringLiteral("vfu watch"),
      QStringLiteral("vfu watch --jobs 2 --operator \"R. Okafor\" >> bench.log")}},
    {history_command,
     QString(),
     {QStringLiteral("every attempt on a unit that this user's programs made (the window's and "
                     "vfu's), oldest first: when, where, what and how it ended; it opens no "
                     "unit")},
     {QStringLiteral("history [options]")},
     {QStringLiteral("vfu history -S 4B31A0C2D9E7"),
      QStringLiteral("vfu history --since 2026-12-01 --result failed"),
      QStringLiteral("vfu history --since 2026-12-01 --csv > december.csv"),
      QStringLiteral("vfu history --unsent --json")}},
    {records_command,
     QStringLiteral("ACTION"),
     {QStringLiteral("where the records go, as well as to this station's file; it opens no "
                     "unit. Actions:"),
      QStringLiteral("central ADDRESS: send them to a PostgreSQL server too, at "
                     "postgresql://user@host:port/database[?sslmode=require]; its password goes "
                     "in ~/.pgpass, never in the address;"),
      QStringLiteral("central --off (or none): keep them on this station only;"),
      QStringLiteral("status: where they go and how many wait to be sent;"),
      QStringLiteral("send: send those that wait now (the programs send them as they end, and "
                     "keep them until the server has them)")},
     {QStringLiteral("records central ADDRESS | --off | none"), QStringLiteral("records status"),
      QStringLiteral("records send")},
     {QStringLiteral("vfu records central postgresql://vfu@records.line:5432/line?sslmode=require"),
      QStringLiteral("vfu records status"), QStringLiteral("vfu records send"),
      QStringLiteral("vfu records central --off")}},
    {help_command,
     QStringLiteral("[COMMAND]"),
     {QStringLiteral("this help, or the usage, options and examples of COMMAND (or vfu "
                     "COMMAND -h)")},
     {QStringLiteral("help [COMMAND]")},
     {QStringLiteral("vfu help upgrade"), QStringLiteral("vfu upgrade --help")},
     false},
};

const QList<OptionSpec> options = {
    {QStringLiteral("-S"),
     QStringLiteral("--serial"),
     QStringLiteral("S"),
     {{{upgrade_command, verify_command},
       QStringLiteral("the unit with USB serial S (repeatable)")},
      {{history_command}, QStringLiteral("the attempts on that unit (in any case)")}}},
    {QString(),
     QStringLiteral("--all"),
     QString(),
     {{{upgrade_command, verify_command}, QStringLiteral("every connected unit")}}},
    {QString(),
     QStringLiteral("--force"),
     QString(),
     {{{upgrade_command, watch_command},
       QStringLiteral("rewrite units that hold the carried revision too")}}},
    {QString(),
     QStringLiteral("--allow-blank-otp"),
     QString(),
     {{{upgrade_command, watch_command},
       QStringLiteral("write units whose identity area is blank")}}},
    {QString(),
     QStringLiteral("--jobs"),
     QStringLiteral("N"),
     {{{upgrade_command, verify_command},
       QStringLiteral("at most N units at once (default: all chosen units, up to 4)")},
      {{watch_command}, QStringLiteral("at most N units at once (default: 4)")}}},
    // Who and where: what the records keep of each attempt.
    {QString(),
     QStringLiteral("--operator"),
     QStringLiteral("NAME"),
     {{{upgrade_command, verify_command, watch_command},
       QStringLiteral("who works the bench, for the records")}}},
    {QString(),
     QStringLiteral("--station"),
     QStringLiteral("NAME"),
     {{{upgrade_command, verify_command, watch_command},
       QStringLiteral("the bench, for the records (default: the host name)")}}},
    {QString(),
     QStringLiteral("--since"),
     QStringLiteral("DATE"),
     {{{history_command},
       QStringLiteral("attempts started at or after DATE (2026-12-17, or an ISO 8601 date-time; "
                      "UTC unless it names a zone)")}}},
    {QString(),
     QStringLiteral("--result"),
     QStringLiteral("R"),
     {{{history_command},
       QStringLiteral("attempts that ended so: upgraded, verified, refused, failed, cut, "
                      "interrupted (never ended) or running")}}},
    {QString(),
     QStringLiteral("--unsent"),
     QString(),
     {{{history_command}, QStringLiteral("attempts that the central store does not have yet")}}},
    // watch runs until stopped: there is no end for one JSON object to be written at.
    {QString(),
     QStringLiteral("--json"),
     QString(),
     {{{list_command, upgrade_command, verify_command},
       QStringLiteral("one JSON object on standard output")},
      {{history_command}, QStringLiteral("one JSON object per line")}}},
    {QString(),
     QStringLiteral("--csv"),
     QString(),
     {{{history_command}, QStringLiteral("CSV, a header line and one row per attempt")}}},
    {QString(),
     QStringLiteral("--off"),
     QString(),
     {{{records_command},
       QStringLiteral("keep records on this station only"),
       QStringLiteral("records central")}}},
    {QStringLiteral("-s"),
     QStringLiteral("--simulator"),
     QString(),
     {{{}, QStringLiteral("the dfu-util simulator in place of the units on the bus")}}},
    {QStringLiteral("-v"),
     QStringLiteral("--verbose"),
     QString(),
     {{{}, QStringLiteral("the program's diagnostics and tool runs on standard error")}}},
    {QString(),
     QStringLiteral("--version"),
     QString(),
     {{{}, QStringLiteral("print the version, the carried firmware and dfu-util, and end")}},
     false},
    {QStringLiteral("-h"),
     QStringLiteral("--help"),
     QString(),
     {{{}, QStringLiteral("print this help and end")}}},
};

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

// The global help's text of an option: each use after the commands it is for.
QString global_text(const OptionSpec& option)
{
    QStringList parts;
    for (const OptionUse& use : option.uses) {
        if (use.commands.isEmpty()) {
            parts << use.text;
            continue;
        }
        const QString label =
            use.label.isEmpty() ? use.commands.join(QStringLiteral(", ")) : use.label;
        parts << label + QStringLiteral(": ") + use.text;
    }
    return parts.join(QStringLiteral("; "));
}

// What the option does for command; empty when command does not take it.
QString text_for(const OptionSpec& option, const CommandSpec& command)
{
    for (const OptionUse& use : option.uses) {
        if (use.commands.contains(command.name) ||
            (use.commands.isEmpty() && command.takes_options))
            return use.text;
    }
    return QString();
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

QString usage_lines(const CommandSpec& command)
{
    QString text;
    for (const QString& form : command.usage)
        text += (text.isEmpty() ? QStringLiteral("Usage: vfu ") : QStringLiteral("       vfu ")) +
                form + QLatin1Char('\n');
    return text;
}

} // namespace

QStringList OptionSpec::commands() const
{
    QStringList takers;
    for (const OptionUse& use : uses) {
        if (use.commands.isEmpty())
            return {};
        for (const QString& command : use.commands) {
            if (!takers.contains(command))
                takers << command;
        }
    }
    return takers;
}

const CommandSpec* find_command(const QString& name)
{
    const auto found =
        std::find_if(commands.begin(), commands.end(),
                     [&name](const CommandSpec& command) { return command.name == name; });
    return found == commands.end() ? nullptr : &*found;
}

const OptionSpec* find_option(const QString& argument)
{
    const QString written = argument.section(QLatin1Char('='), 0, 0);
    const auto found =
        std::find_if(options.begin(), options.end(), [&written](const OptionSpec& option) {
            return option.name == written ||
                   (!option.short_name.isEmpty() && option.short_name == written);
        });
    return found == options.end() ? nullptr : &*found;
}

QString global_help()
{
    QString text = QStringLiteral(
        "Usage: vfu [options] <command>\n"
        "\n"
        "Works with Vantelo Z4 Glint flash units in their DfuSe bootloader (USB 0483:df11)\n"
        "on a service bench, with the firmware and the dfu-util that it carries.\n"
        "\n"
        "Commands:\n");
    for (const CommandSpec& command : commands) {
        const QString name = command.argument.isEmpty()
                                 ? command.name
                                 : command.name + QLatin1Char(' ') + command.argument;
        text += entry(name, command.description);
    }
    text += QStringLiteral("\nOptions:\n");
    for (const OptionSpec& option : options)
        text += entry(shown_name(option), {global_text(option)});
    return text +
           QStringLiteral(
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

QString command_help(const QString& name)
{
    const CommandSpec& command = *find_command(name);
    QString text = usage_lines(command) + QLatin1Char('\n');
    text += described(as_sentences(command.description));
    QString taken;
    for (const OptionSpec& option : options) {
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
