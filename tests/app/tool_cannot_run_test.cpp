// The program started with a helper tool that cannot run (here: the command table names a
// program that is not there, as a temporary folder mounted noexec or a damaged install would
// leave it). The status line says so, with the reason, instead of showing "no unit" for ever.
#include "tests/support/log_capture.h"
#include "tests/support/program_test_main.h"
#include "tests/support/window_states.h"

#include "app/startup.h"
#include "dfu/command_table.h"
#include "ui/main_window.h"

#include <QApplication>
#include <QLabel>
#include <QProcess>
#include <QTextDocumentFragment>
#include <QtTest>

namespace {

const QString missing_tool = QStringLiteral("no-such-dfu-util");
QStringList startup_lines;

} // namespace

class ToolCannotRunTest : public QObject
{
    Q_OBJECT

private slots:
    void reason_is_shown();
};

void ToolCannotRunTest::reason_is_shown()
{
    QProcess probe; // the system's own words for a program that is not there
    probe.start(tool_directory + "/" + missing_tool, QStringList());
    probe.waitForStarted(-1);
    const QString text =
        "The helper program dfu-util cannot run, so no unit can be upgraded. Reason: " +
        probe.errorString();

    QCOMPARE(startup_lines.filter("helper program"), QStringList{text});
    QCOMPARE(window_state(), text + " | disabled | no bar");
}

int main(int argc, char* argv[])
{
    LogCapture startup_log;
    ProgramTestHooks hooks;
    hooks.beforeStartUp = [] {
        for (int command : {cmd_version, cmd_list})
            command_table[command].program = missing_tool;
        return true;
    };
    hooks.afterStartUp = keep_lines_after_first_state(startup_log, startup_lines);
    return program_test_main<ToolCannotRunTest>(argc, argv, {}, hooks);
}

#include "tool_cannot_run_test.moc"
