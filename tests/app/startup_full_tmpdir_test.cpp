// The whole program, in simulator mode with a unit that holds older firmware on the bus, started
// where the temporary folder has too little room for the carried files (a small tmpfs). The
// status line and the log name the file that could not be unpacked, the folder, the room to
// free and the system's words. No upgrade is offered and no unit is looked at, so no unit is
// refused for a cause that is not its own, and the heading names no product that the program
// could not read. The working folder is made when the program is loaded, before main: the test
// mounts the tmpfs and runs itself with TMPDIR there, and that run checks the window.
#include "tests/support/log_capture.h"
#include "tests/support/program_test_main.h"
#include "tests/support/small_tmpfs.h"
#include "tests/support/window_states.h"

#include "app/startup.h"
#include "base/work_dir.h"
#include "dfu/simulator_backend.h"
#include "ui/install_button.h"
#include "ui/main_window.h"
#include "worker/sm_a.h"

#include <QApplication>
#include <QLabel>
#include <QProcess>
#include <QStorageInfo>
#include <QTextDocumentFragment>
#include <QtTest>

#include <cstdio>

namespace {

// What the run in the small folder is told: the file that does not fit, the folder's size and
// the heading that the window must show.
const char* const unfit_variable = "VFU_TEST_UNFIT_FILE";
const char* const bytes_variable = "VFU_TEST_TMPFS_BYTES";
const char* const heading_variable = "VFU_TEST_HEADING";

QString unfit_file()
{
    return qEnvironmentVariable(unfit_variable);
}

qint64 tmpfs_bytes()
{
    return qEnvironmentVariable(bytes_variable).toLongLong();
}

QString expected_text()
{
    return unfit_text(unfit_file(), QDir::tempPath(), tmpfs_bytes()).join(' ');
}

QString plain(const QLabel* label)
{
    return QTextDocumentFragment::fromHtml(label->text()).toPlainText().simplified();
}

QStringList startup_lines;
QStringList snapshots;

} // namespace

// The run in the small folder.
class UnfitFilesWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void cause_is_logged();
    void status_line_tells_the_cause();
    void heading_names_no_unread_product();
    void no_unit_is_looked_at();
};

void UnfitFilesWindowTest::cause_is_logged()
{
    // The files before it took their pages; what was left did not hold it.
    const int unfit = unpack_order.indexOf(unfit_file());
    const qint64 left = tmpfs_bytes() - tmpfs_room(unpack_order.mid(0, unfit));
    const QStringList unpacking = {
        QString("Failed to extract  \"%1\"").arg(unfit_file()),
        QString("Extracting \"%1\" into \"%2\" failed: %3 (%4 bytes free there)")
            .arg(unfit_file(), work_dir.path(), no_space_words(), QString::number(left)),
    };
    QCOMPARE(startup_lines.filter(QRegularExpression("^(Failed to extract|Extracting) ")),
             unpacking);
    QCOMPARE(startup_lines.filter("Cannot unpack"), QStringList{expected_text()});
    // The later checks would fail for this cause: none of them runs or speaks.
    QCOMPARE(
        startup_lines.filter(QRegularExpression(
            "damaged|Carried firmware check|helper program|Result of execution|upgrades only")),
        QStringList());
}

void UnfitFilesWindowTest::status_line_tells_the_cause()
{
    QCOMPARE(window_state(), expected_text() + " | disabled | no bar");
}

void UnfitFilesWindowTest::heading_names_no_unread_product()
{
    QStringList headings;
    for (const QLabel* label : main_window->findChildren<QLabel*>()) {
        QVERIFY2(!label->text().contains("N/A"), qPrintable(label->text()));
        if (plain(label).startsWith("Firmware upgrade"))
            headings << plain(label);
    }
    QCOMPARE(headings, QStringList{qEnvironmentVariable(heading_variable)});
}

// Nothing can be done with a unit: the worker does not start, and the text stays whatever the
// bus holds, even when the A key asks for the install button.
void UnfitFilesWindowTest::no_unit_is_looked_at()
{
    QTest::qWait(2500); // more than two polls of the worker
    QVERIFY(!sm_a->isRunning());
    QCOMPARE(startup_lines.filter("Starting sm_A"), QStringList());
    QTest::keyClick(main_window, Qt::Key_A);
    QCOMPARE(window_state(), expected_text() + " | disabled | no bar");
    QCOMPARE(snapshots,
             QStringList{"UpgradeImpossible: " + expected_text() + " | disabled | no bar"});
}

// Mounts the small folder for each row and runs the program's test in it.
class StartupFullTmpdirTest : public QObject
{
    Q_OBJECT

private slots:
    void unfitFiles_data();
    void unfitFiles();
};

void StartupFullTmpdirTest::unfitFiles_data()
{
    QTest::addColumn<QString>("size");
    QTest::addColumn<QString>("unfit");
    QTest::addColumn<QString>("heading");
    // The DfuSe file fits, the image does not; the tool fits into what is left.
    QTest::newRow("400k: the image") << "400k"
                                     << "firmware.bin"
                                     << "Firmware upgrade";
    // Both images fit: the heading names the product that the image was read for.
    QTest::newRow("480k: the tool alone") << "480k"
                                          << "dfu-util.exe"
                                          << "Firmware upgrade Z4 Glint";
}

void StartupFullTmpdirTest::unfitFiles()
{
    if (!can_mount_tmpfs())
        QSKIP("The small temporary folder is a tmpfs, and only root can mount one");
    QFETCH(QString, size);
    QFETCH(QString, unfit);
    QFETCH(QString, heading);
    SmallTmpfs tmpfs(size);
    QVERIFY2(tmpfs.mounted(), qPrintable(tmpfs.error()));
    QTemporaryDir simulator_state; // outside the small folder, which it would take room from
    QVERIFY(simulator_state.isValid());

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TMPDIR", tmpfs.path());
    env.insert("DFU_SIMULATOR_STATE", simulator_state.path());
    env.insert(unfit_variable, unfit);
    env.insert(bytes_variable, QString::number(QStorageInfo(tmpfs.path()).bytesTotal()));
    env.insert(heading_variable, heading);
    QProcess run;
    run.setProcessEnvironment(env);
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(QCoreApplication::applicationFilePath(), QStringList());
    const bool ended = run.waitForFinished(120000);
    const bool passed = ended && run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0;
    // Whole: a failure message would be cut short.
    if (!passed)
        std::fputs(run.readAll().constData(), stdout);
    QVERIFY2(passed, "the run in the small folder failed; its output is above");
}

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsSet(unfit_variable)) {
        LogCapture startup_log;
        ProgramTestHooks hooks;
        hooks.afterStartUp = [&startup_log] {
            record_window_states(&snapshots);
            if (setup_simulation_config("old_firmware") != 0)
                return false;
            return keep_lines_after_first_state(startup_log, startup_lines)();
        };
        return program_test_main<UnfitFilesWindowTest>(argc, argv, {"-s"}, hooks);
    }
    QCoreApplication app(argc, argv);
    StartupFullTmpdirTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "startup_full_tmpdir_test.moc"
