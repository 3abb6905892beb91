// vfu's table of commands against its parser and its help: each command of the table is what
// its name dispatches to, and each option is taken by exactly the commands whose help lists it.
#include "cli/cli_arguments.h"
#include "cli/cli_options.h"
#include "cli/command.h"
#include "cli/command_help.h"
#include "cli/vfu_commands.h"

#include <QRegularExpression>
#include <QtTest>

namespace {

// A value that each option with one takes.
QString sample_value(const QString& option)
{
    static const QHash<QString, QString> values = {
        {"--serial", "4B31A0C2D9E7"}, {"--jobs", "2"},           {"--operator", "R. Okafor"},
        {"--station", "bench-3"},     {"--since", "2026-12-17"}, {"--result", "failed"},
        {"--until", "2026-12-18"},    {"--html", "week.html"},
    };
    return values.value(option);
}

// The options that a command's help lists in its Options section, by their long names.
QStringList listed_options(const QString& command)
{
    static const QRegularExpression entry(QStringLiteral("^  (?:-\\S, )?(--[a-z-]+)"));
    const QString help = command_help(command);
    const int start = help.indexOf("\nOptions:\n");
    QStringList options;
    if (start < 0)
        return options;
    for (const QString& line : help.mid(start + 10).split('\n')) {
        if (line.isEmpty())
            break;
        const QRegularExpressionMatch match = entry.match(line);
        if (match.hasMatch())
            options << match.captured(1);
    }
    return options;
}

} // namespace

class CommandTableTest : public QObject
{
    Q_OBJECT

private slots:
    void everyCommandDispatches_data();
    void everyCommandDispatches();
    void optionsFitTheHelp_data();
    void optionsFitTheHelp();
};

void CommandTableTest::everyCommandDispatches_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QStringList>("arguments"); // a whole command line that it runs

    QTest::newRow("list") << "list" << QStringList{"list"};
    QTest::newRow("upgrade") << "upgrade" << QStringList{"upgrade", "--all"};
    QTest::newRow("verify") << "verify" << QStringList{"verify", "-S", "4B31A0C2D9E7"};
    QTest::newRow("watch") << "watch" << QStringList{"watch"};
    QTest::newRow("history") << "history" << QStringList{"history"};
    QTest::newRow("records") << "records" << QStringList{"records", "status"};
    QTest::newRow("help") << "help" << QStringList{"help", "list"};
}

// The command line runs the entry of its name (vfu_help_test holds the list of commands).
void CommandTableTest::everyCommandDispatches()
{
    QFETCH(QString, command);
    QFETCH(QStringList, arguments);

    const CliRequest request = parse_cli_arguments(arguments);
    QVERIFY2(request.action == CliRequest::Action::run, qPrintable(request.error));
    QCOMPARE(request.command, find_command(command));
    QVERIFY(request.command->run);
}

void CommandTableTest::optionsFitTheHelp_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("option");

    for (const Command* command : vfu_commands()) {
        for (const OptionSpec& option : option_specs()) {
            // These two end the parsing before any command is looked at.
            if (option.name == "--help" || option.name == "--version")
                continue;
            QTest::addRow("%s %s", qPrintable(command->name), qPrintable(option.name))
                << command->name << option.name;
        }
    }
}

// An option is refused by its name exactly where the command's help does not list it, and the
// refusal names the commands whose help does.
void CommandTableTest::optionsFitTheHelp()
{
    QFETCH(QString, command);
    QFETCH(QString, option);

    const OptionSpec* spec = find_option(option);
    QStringList arguments{command, option};
    if (spec->takes_value()) {
        QVERIFY2(!sample_value(option).isEmpty(), "the test has no value for it");
        arguments << sample_value(option);
    }
    const QString error = parse_cli_arguments(arguments).error;

    QStringList takers;
    for (const Command* entry : vfu_commands()) {
        if (listed_options(entry->name).contains(option))
            takers << entry->name;
    }
    if (listed_options(command).contains(option)) {
        QVERIFY2(!error.contains("does not take") && !error.contains("takes no options"),
                 qPrintable(error));
    } else if (!find_command(command)->takes_options) {
        QCOMPARE(error, command + " takes no options, only the name of a command");
    } else {
        QCOMPARE(error,
                 QString("%1 does not take %2 (only %3 %4)")
                     .arg(command, option, takers.join(", "), takers.size() == 1 ? "does" : "do"));
    }
}

QTEST_GUILESS_MAIN(CommandTableTest)
#include "command_table_test.moc"
