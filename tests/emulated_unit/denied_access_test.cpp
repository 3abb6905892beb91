// The whole program as a user without the udev rule: the unit is on the bus, but its device
// node is not open to this user. dfu-util then lists nothing and only complains on standard
// error; the program must tell the user what is wrong and how to fix it, not show "no unit".
// The program runs as "nobody" against the emulated bus, so the refusal is the kernel's (the
// test bed's device node), not a fake of ours.
#include "tests/support/emulated_bus.h"
#include "tests/support/window_states.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <pwd.h>
#include <unistd.h>

class DeniedAccessTest : public QObject
{
    Q_OBJECT

private slots:
    void unit_without_permission_is_explained();
};

void DeniedAccessTest::unit_without_permission_is_explained()
{
    if (geteuid() != 0)
        QSKIP("switching to the user nobody needs root");
    const QString runuser = QStandardPaths::findExecutable(
        QStringLiteral("runuser"), {"/usr/sbin", "/sbin", "/usr/bin", "/bin"});
    const passwd* nobody = getpwnam("nobody");
    if (runuser.isEmpty() || !nobody)
        QSKIP("runuser or the user nobody is missing");

    EmulatedBus bus;
    QVERIFY(bus.start({"--otp-type", "43", "--flash", VFU_FIRMWARE_BIN}));

    // nobody may not enter the build tree: the program and a runtime folder of its own go to a
    // folder it may read.
    QTemporaryDir dir(QStringLiteral("/tmp/vfu-denied-XXXXXX"));
    QVERIFY(dir.isValid());
    QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                  QFile::ExeOwner | QFile::ReadOther |
                                                  QFile::ExeOther));
    const QString program = dir.filePath(QStringLiteral("vantelo-firmware-upgrade"));
    QVERIFY(QFile::copy(QStringLiteral(VFU_PROGRAM), program));
    QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther |
                                               QFile::ExeOther));
    const QString runtime = dir.filePath(QStringLiteral("runtime"));
    QVERIFY(QDir().mkdir(runtime));
    QCOMPARE(::chown(QFile::encodeName(runtime).constData(), nobody->pw_uid, nobody->pw_gid), 0);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("LD_PRELOAD")); // runuser itself must see the real system
    env.remove(QStringLiteral("UMOCKDEV_DIR"));
    QStringList settings{"UMOCKDEV_DIR=" + bus.umockdevDir(),
                         QStringLiteral("LD_PRELOAD=" VFU_UMOCKDEV_PRELOAD),
                         "QT_QPA_PLATFORM=offscreen",
                         "XDG_RUNTIME_DIR=" + runtime,
                         "HOME=/tmp",
                         "TMPDIR=/tmp"};
    // In a sanitizer tree, nobody may not write the test's report folder nor read its
    // suppressions: findings go to standard error, and the leak check is left to the tests
    // that run the program as root.
    for (const QString name : {"ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
        if (env.contains(name))
            settings << QString("%1=%2:log_path=stderr:detect_leaks=0").arg(name, env.value(name));
    }
    QProcess run;
    run.setProcessEnvironment(env);
    run.setWorkingDirectory(QStringLiteral("/"));
    run.start(runuser,
              QStringList{"-u", "nobody", "--", "env"} + settings + QStringList{program, "-l"});
    QVERIFY(run.waitForStarted());

    QString errors;
    QDeadlineTimer deadline(60000);
    while (!errors.contains(no_permission) && !deadline.hasExpired() &&
           run.state() == QProcess::Running) {
        run.waitForReadyRead(500);
        errors += QString::fromUtf8(run.readAllStandardError());
    }
    run.terminate();
    if (!run.waitForFinished(20000))
        run.kill();
    run.waitForFinished(5000);
    errors += QString::fromUtf8(run.readAllStandardError());

    QVERIFY2(errors.contains(no_permission), qPrintable(errors));
    QVERIFY2(!errors.contains("Sanitizer") && !errors.contains("runtime error:"),
             qPrintable(errors));
    // The unit was never read: no identification ran.
    QVERIFY2(!errors.contains("upload_OTP") && !errors.contains("0x1FFF7800"), qPrintable(errors));
}

QTEST_GUILESS_MAIN(DeniedAccessTest)
#include "denied_access_test.moc"
