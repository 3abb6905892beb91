// vfu's help as a user asks for it: "vfu --help" and "vfu help" for the whole program, and
// "vfu help COMMAND" or "-h"/"--help" among a command's arguments for one command: its usage,
// the options it takes (and no other command's) and examples.
#include "tests/support/vfu_test_support.h"

#include <QRegularExpression>
#include <QtTest>

namespace {

const QStringList every_command = {"list",    "upgrade", "verify", "watch",
                                   "history", "records", "report", "help"};

// The lines of a help text's section ("Options:"), up to the blank line that ends it; empty
// when the text has no such section.
QStringList section(const QString& text, const QString& title)
{
    const QStringList lines = text.split('\n');
    const int start = lines.indexOf(title);
    if (start < 0)
        return {};
    QStringList found;
    for (int i = start + 1; i < lines.size() && !lines.at(i).isEmpty(); ++i)
        found << lines.at(i);
    return found;
}

// The options that a section's entries begin with: "  -S, --serial S   ..." names -S and
// --serial.
QStringList entry_options(const QStringList& lines)
{
    static const QRegularExpression entry(QStringLiteral("^  (-[^\\s,]+)(?:, (--\\S+))?"));
    QStringList options;
    for (const QString& line : lines) {
        const QRegularExpressionMatch match = entry.match(line);
        if (match.hasMatch())
            options << match.captured(1) << match.captured(2);
    }
    options.removeAll(QString());
    return options;
}

// The commands that the global help's Commands section names.
QStringList entry_commands(const QStringList& lines)
{
    static const QRegularExpression entry(QStringLiteral("^  ([a-z]+)"));
    QStringList commands;
    for (const QString& line : lines) {
        const QRegularExpressionMatch match = entry.match(line);
        if (match.hasMatch())
            commands << match.captured(1);
    }
    return commands;
}

// Whether the text names the option as a word of its own ("-S" is not in "-SERIAL").
bool mentions(const QString& text, const QString& option)
{
    const QRegularExpression word(
        QStringLiteral("(^|[\\s(\\[,])%1($|[\\s,)\\]=])").arg(QRegularExpression::escape(option)),
        QRegularExpression::MultilineOption);
    return word.match(text).hasMatch();
}

} // namespace

class VfuHelpTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void globalHelp_data();
    void globalHelp();
    void commandHelp_data();
    void commandHelp();
    void badHelp_data();
    void badHelp();

private:
    QString global;
};

void VfuHelpTest::initTestCase()
{
    const VfuRun run = run_vfu({"--help"});
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.errors.isEmpty(), qPrintable(run.errors));
    global = QString::fromUtf8(run.output);
    QVERIFY2(global.startsWith("Usage: vfu [options] <command>\n"), qPrintable(global));
    QCOMPARE(entry_commands(section(global, "Commands:")), every_command);
}

void VfuHelpTest::globalHelp_data()
{
    QTest::addColumn<QStringList>("arguments");

    QTest::newRow("-h") << QStringList{"-h"};
    QTest::newRow("help alone") << QStringList{"help"};
    QTest::newRow("beside a wrong option") << QStringList{"--bogus", "-h"};
    // No command of vfu's to tell of: the whole program's help.
    QTest::newRow("after a command that is none") << QStringList{"flash", "--help"};
}

// Every way of asking for vfu's own help prints what --help does.
void VfuHelpTest::globalHelp()
{
    QFETCH(QStringList, arguments);

    const VfuRun run = run_vfu(arguments);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.errors, QString());
    QCOMPARE(QString::fromUtf8(run.output), global);
}

void VfuHelpTest::commandHelp_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("usage");
    QTest::addColumn<QStringList>("own");     // options it takes, besides -s, -v and -h
    QTest::addColumn<QStringList>("foreign"); // options of other commands
    QTest::addColumn<QString>("says");        // how one of its options works for it

    const QStringList runOptions = {"-s", "--simulator", "-v", "--verbose", "-h", "--help"};
    QTest::newRow("list") << "list"
                          << "Usage: vfu list [options]\n"
                          << (QStringList{"--json"} + runOptions) << QStringList{"--all", "--csv"}
                          << "--json           one JSON object on standard output\n";
    QTest::newRow("upgrade")
        << "upgrade"
        << "Usage: vfu upgrade (-S SERIAL ... | --all) [options]\n"
        << (QStringList{"-S", "--serial", "--all", "--force", "--allow-blank-otp", "--jobs",
                        "--operator", "--station", "--json"} +
            runOptions)
        << QStringList{"--csv", "--since", "--off"}
        << "--jobs N         at most N units at once (default: all chosen units, up to 4)\n";
    QTest::newRow("verify") << "verify"
                            << "Usage: vfu verify (-S SERIAL ... | --all) [options]\n"
                            << (QStringList{"-S", "--serial", "--all", "--jobs", "--operator",
                                            "--station", "--json"} +
                                runOptions)
                            << QStringList{"--force", "--allow-blank-otp", "--unsent"}
                            << "--all            every connected unit\n";
    QTest::newRow("watch") << "watch"
                           << "Usage: vfu watch [options]\n"
                           << (QStringList{"--force", "--allow-blank-otp", "--jobs", "--operator",
                                           "--station"} +
                               runOptions)
                           << QStringList{"--json", "-S", "--all"}
                           << "--jobs N         at most N units at once (default: 4)\n";
    QTest::newRow("history") << "history"
                             << "Usage: vfu history [options]\n"
                             << (QStringList{"-S", "--serial", "--since", "--result", "--unsent",
                                             "--json", "--csv"} +
                                 runOptions)
                             << QStringList{"--jobs", "--all", "--operator"}
                             << "-S, --serial S   the attempts on that unit (in any case)\n";
    QTest::newRow("records") << "records"
                             << "Usage: vfu records central ADDRESS | --off | none\n"
                                "       vfu records status\n"
                                "       vfu records send\n"
                             << (QStringList{"--off"} + runOptions)
                             << QStringList{"--json", "-S", "--station"}
                             << "--off            keep records on this station only\n";
    QTest::newRow("report")
        << "report"
        << "Usage: vfu report --html FILE [options]\n"
        << (QStringList{"--since", "--until", "--station", "--central", "--html"} + runOptions)
        << QStringList{"--json", "-S", "--result", "--off"}
        << "--html FILE      where the page goes; - for standard output\n";
    // help only names a command: it has no options to list.
    QTest::newRow("help") << "help"
                          << "Usage: vfu help [COMMAND]\n"
                          << QStringList{} << QStringList{"-s", "--json", "--all"}
                          << "  vfu help upgrade\n";
}

// Each way of asking for a command's help prints the same text: the command's usage first, its
// options with what they do for it, and examples of that command alone.
void VfuHelpTest::commandHelp()
{
    QFETCH(QString, command);
    QFETCH(QString, usage);
    QFETCH(QStringList, own);
    QFETCH(QStringList, foreign);
    QFETCH(QString, says);

    const QList<QStringList> ways = {
        {"help", command},
        {command, "--help"},
        {"-v", command, "-h"},
        // The serial is the value of -S, not the command.
        {"-S", "4B31A0C2D9E7", command, "--help"},
        {command, "--bogus", "-h"},
    };
    QString text;
    for (const QStringList& arguments : ways) {
        const VfuRun run = run_vfu(arguments);
        const QString line = arguments.join(' ');
        QVERIFY2(run.exitCode == 0, qPrintable(line + ": " + run.errors));
        QVERIFY2(run.errors.isEmpty(), qPrintable(line + ": " + run.errors));
        if (text.isEmpty())
            text = QString::fromUtf8(run.output);
        QVERIFY2(QString::fromUtf8(run.output) == text, qPrintable(line + ":\n" + run.output));
    }

    QVERIFY2(text.startsWith(usage + '\n'), qPrintable(text));
    QVERIFY2(text != global, "not the whole program's help");
    QVERIFY2(text.contains(says), qPrintable(text));
    const QStringList options = entry_options(section(text, "Options:"));
    for (const QString& option : own)
        QVERIFY2(options.contains(option), qPrintable(option + " is missing:\n" + text));
    QCOMPARE(options.size(), own.size());
    for (const QString& option : foreign + QStringList{"--version"})
        QVERIFY2(!mentions(text, option), qPrintable(option + " is not " + command + "'s"));
    const QStringList examples = section(text, "Examples:");
    QVERIFY2(!examples.isEmpty(), qPrintable(text));
    for (const QString& example : examples)
        QVERIFY2(example.startsWith("  vfu ") && example.contains(command), qPrintable(example));
    // No line runs past an 80-column terminal.
    for (const QString& line : text.split('\n'))
        QVERIFY2(line.size() <= 80, qPrintable(line));
}

void VfuHelpTest::badHelp_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error");

    QTest::newRow("a command that is none")
        << QStringList{"help", "nosuch"} << "unknown command 'nosuch'";
    QTest::newRow("two commands") << QStringList{"help", "list", "upgrade"}
                                  << "unexpected argument 'upgrade'";
    QTest::newRow("an option of vfu's")
        << QStringList{"-v", "help", "list"} << "help takes no options, only the name of a command";
    QTest::newRow("an option of the command asked about")
        << QStringList{"help", "upgrade", "--jobs", "2"}
        << "help takes no options, only the name of a command";
}

// A wrong help line is bad usage, as any other.
void VfuHelpTest::badHelp()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);

    const VfuRun run = run_vfu(arguments);
    QCOMPARE(run.exitCode, 64);
    QCOMPARE(run.errors, "vfu: " + error + "\nTry 'vfu --help'.\n");
    QVERIFY(run.output.isEmpty());
}

QTEST_GUILESS_MAIN(VfuHelpTest)
#include "vfu_help_test.moc"
