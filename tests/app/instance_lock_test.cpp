// The instance lock: one holder per runtime directory, a lock left by a run that is gone is
// taken over, and a live holder keeps its lock however old it is.
#include "base/instance_lock.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// A lock file as QLockFile writes it, for a holder with the given process id and name.
bool write_lock_file(const QString& path, qint64 pid,
                     const QString& appname = QCoreApplication::applicationName())
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // No host name: the lock counts as this machine's, whatever name QLockFile would give it
    // (on Windows that is not QSysInfo's).
    file.write(QString("%1\n%2\n\n").arg(pid).arg(appname).toUtf8());
    return true;
}

// The id of a process that has ended: this test program, run to list its test functions.
qint64 ended_pid()
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {"-functions"});
    child.waitForStarted();
    const qint64 pid = child.processId();
    child.waitForFinished();
    return pid ? pid : 999999;
}

bool make_an_hour_old(const QString& path)
{
    const QDateTime hour_ago = QDateTime::currentDateTime().addSecs(-3600);
    QFile file(path);
    return file.open(QIODevice::ReadWrite) &&
           file.setFileTime(hour_ago, QFileDevice::FileModificationTime);
}

} // namespace

class InstanceLockTest : public QObject
{
    Q_OBJECT

private slots:
    void one_holder_per_directory();
    void lock_file_found_data();
    void lock_file_found();
    void lock_naming_this_process_is_taken_over();
};

void InstanceLockTest::one_holder_per_directory()
{
    QTemporaryDir dir;
    QTemporaryDir other;
    auto first = std::make_unique<InstanceLock>(dir.path());
    QVERIFY(first->claim());
    QVERIFY(!InstanceLock(dir.path()).claim());
    QVERIFY(InstanceLock(other.path()).claim());
    first.reset();
    QVERIFY(InstanceLock(dir.path()).claim());
}

void InstanceLockTest::lock_file_found_data()
{
    QTest::addColumn<bool>("holderAlive");
    QTest::addColumn<bool>("anHourOld");
    QTest::addColumn<bool>("claimed");

    QTest::newRow("left by a run that crashed") << false << false << true;
    QTest::newRow("held by a running instance") << true << false << false;
    QTest::newRow("held for an hour by a running instance") << true << true << false;
}

// An earlier run that crashed had the process id that this run has now.
void InstanceLockTest::lock_naming_this_process_is_taken_over()
{
    QTemporaryDir dir;
    InstanceLock lock(dir.path());
    QVERIFY(write_lock_file(lock.path(), QCoreApplication::applicationPid()));
    QVERIFY(lock.claim());
}

void InstanceLockTest::lock_file_found()
{
    QFETCH(bool, holderAlive);
    QFETCH(bool, anHourOld);
    QFETCH(bool, claimed);
    QTemporaryDir dir;
    InstanceLock lock(dir.path());
    // A waiting probe program stands in for the running instance.
    QProcess holder;
    if (holderAlive) {
        holder.start(VFU_STARTUP_PROBE, {"hold"});
        QVERIFY(holder.waitForStarted());
    }
    QVERIFY(write_lock_file(lock.path(), holderAlive ? holder.processId() : ended_pid(),
                            QFileInfo(VFU_STARTUP_PROBE).baseName()));
    if (anHourOld)
        QVERIFY(make_an_hour_old(lock.path()));

    QCOMPARE(lock.claim(), claimed);
    if (holderAlive) {
        holder.write("\n");
        holder.closeWriteChannel();
        QVERIFY(holder.waitForFinished());
    }
}

QTEST_GUILESS_MAIN(InstanceLockTest)
#include "instance_lock_test.moc"
