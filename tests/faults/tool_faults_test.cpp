// A dfu-util that misbehaves: it hangs past the runner's first wait, or it crashes. The
// runner must report what happened and hand back everything the tool wrote.

#include "dfu/process_runner.h"

#include "tests/support/command_table_guard.h"
#include "tests/support/log_capture.h"

#include <QtTest>

namespace {

// A path as the debug stream writes it; the helper paths hold nothing that it escapes.
QString quoted(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

QString start_line(const QString& program)
{
    return QStringLiteral("Start  %1 ()").arg(quoted(program));
}

} // namespace

class ToolFaultsTest : public QObject
{
    Q_OBJECT

private:
    CommandTableGuard table;

private slots:
    void cleanup() { table.restore(); }

    void misbehaving_tool_data();
    void misbehaving_tool();
};

void ToolFaultsTest::misbehaving_tool_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QStringList>("lines");

    // The time-out line shows only what had arrived by then; the result holds all of it.
    const QString late = QStringLiteral(HELPER_LATE_TOOL);
    QTest::newRow("hangs past the first wait")
        << late << 0 << "early text\nthe rest\n"
        << QStringList{start_line(late),
                       "waitForFinished(): Process did not finish in time, exit status: "
                       "QProcess::NormalExit and output: \"early text\\n\"",
                       "will wait again, forever"};

    const QString crashing = QStringLiteral(HELPER_CRASHING_TOOL);
    QTest::newRow("crashes in mid-line")
        << crashing << -1 << "Download\t[=====    "
        << QStringList{start_line(crashing),
                       QStringLiteral("Exit with -1 from %1 () returned: \"Download\\t[=====    \" "
                                      "and error output: \"\"")
                           .arg(quoted(crashing))};
}

void ToolFaultsTest::misbehaving_tool()
{
    QFETCH(QString, tool);
    QFETCH(int, exitCode);
    QFETCH(QString, output);
    QFETCH(QStringList, lines);
    command_table[cmd_upload_OTP] = {tool, {}};

    LogCapture log;
    const ProcessResult result = run_command(cmd_upload_OTP);

    QCOMPARE(result.exitCode, exitCode);
    QCOMPARE(result.output, output);
    QCOMPARE(log.lines(), lines);
}

QTEST_GUILESS_MAIN(ToolFaultsTest)
#include "tool_faults_test.moc"
