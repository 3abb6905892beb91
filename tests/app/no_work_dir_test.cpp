// The program started where its private working folder cannot be made (TMPDIR names a regular
// file): it must not fall back to paths without a folder, which would put the unit's data into
// the filesystem root and run whatever "dfu-util" the search path offers. It starts, says why it
// cannot work, never starts the worker and ends normally at the quit request.
#include "tests/support/log_capture.h"
#include "tests/support/program_test_main.h"
#include "tests/support/window_states.h"

#include "app/startup.h"
#include "base/work_dir.h"
#include "ui/install_button.h"
#include "ui/main_window.h"
#include "worker/sm_a.h"

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QTextDocumentFragment>
#include <QtTest>

namespace {

// Left in the root by the fault this test guards against.
const QStringList root_files{"/uploaded_OTP.bin", "/uploaded_FW_info.bin", "/uploaded_FW.bin"};

QStringList startup_lines;
QStringList root_files_before;

QStringList existing(const QStringList& paths)
{
    QStringList found;
    for (const QString& path : paths)
        if (QFileInfo::exists(path))
            found << path;
    return found;
}

} // namespace

class NoWorkDirTest : public QObject
{
    Q_OBJECT

private slots:
    void reason_is_shown();
    void nothing_runs_and_nothing_is_written();
};

void NoWorkDirTest::reason_is_shown()
{
    const QString tmpdir = qEnvironmentVariable("TMPDIR");
    QVERIFY(QFileInfo(tmpdir).isFile());
    const QString text = QStringLiteral("Cannot create the working folder %1/upgrade_XXXXXX: Not a "
                                        "directory No unit can be upgraded. Check the temporary "
                                        "folder (TMPDIR).")
                             .arg(tmpdir);

    QCOMPARE(startup_lines.filter("Cannot create the working folder"), QStringList{text});
    // A folder too long for the line is shortened there; the label's name holds it whole.
    const QLabel* label = main_window->status_label;
    const QString shown = QTextDocumentFragment::fromHtml(label->text()).toPlainText();
    const QString whole = label->accessibleName().isEmpty() ? shown : label->accessibleName();
    QCOMPARE(whole.simplified(), text);
    QVERIFY2(shown.startsWith(QStringLiteral("Cannot create the working folder")) &&
                 shown.simplified().endsWith(QStringLiteral("upgrade_XXXXXX: Not a directory No "
                                                            "unit can be upgraded. Check the "
                                                            "temporary folder (TMPDIR).")),
             qPrintable(shown));
    QVERIFY(!main_window->install_button->isEnabled());
}

void NoWorkDirTest::nothing_runs_and_nothing_is_written()
{
    QTest::qWait(1500); // more than a poll period of the worker
    QVERIFY(!sm_a->isRunning());
    QCOMPARE(startup_lines.filter("Starting sm_A"), QStringList());
    // No tool run at all, not even the execution test, and nothing unpacked.
    QCOMPARE(startup_lines.filter(QRegularExpression("^Start |execution test|Extracted")),
             QStringList());
    QCOMPARE(existing(root_files), root_files_before);
}

int main(int argc, char* argv[])
{
    root_files_before = existing(root_files);
    LogCapture startup_log;
    ProgramTestHooks hooks;
    hooks.afterStartUp = keep_lines_after_first_state(startup_log, startup_lines);
    return program_test_main<NoWorkDirTest>(argc, argv, {}, hooks);
}

#include "no_work_dir_test.moc"
