#include "app/instance_lock.h"

#include "app/language.h"

#include <QCoreApplication>
#include <QDebug>
#include <QGuiApplication>
#include <QMessageBox>
#include <QStandardPaths>

namespace {

QString lock_path(const QString& dir)
{
    const QString folder =
        dir.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) : dir;
    return folder + QStringLiteral("/vantelo-firmware-upgrade.lock");
}

} // namespace

InstanceLock::InstanceLock(const QString& dir) : file_path(lock_path(dir)), lock(file_path)
{
    // Only a lock whose process is gone is stale; by age, a long session's lock would be
    // taken from under it.
    lock.setStaleLockTime(0);
}

bool InstanceLock::claim()
{
    if (lock.tryLock(0))
        return true;
    // A lock that names this very process was left by an earlier run whose process id this
    // run got again (Windows hands out ids anew, and so does a fresh PID namespace); QLockFile
    // sees a live holder of the same name and would keep it forever.
    qint64 holder = 0;
    QString host;
    QString application;
    if (lock.error() == QLockFile::LockFailedError &&
        lock.getLockInfo(&holder, &host, &application) &&
        holder == QCoreApplication::applicationPid() && lock.removeStaleLockFile())
        return lock.tryLock(0);
    return false;
}

int report_already_running()
{
    const char* const text = QT_TRANSLATE_NOOP(
        "InstanceLock", "The Vantelo Firmware Upgrade Tool is already running. Use the window "
                        "that is open, or end that program first.");
    qCritical() << text; // in English, like every log line
    // Without a screen nobody could close the box.
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) {
        install_translation(); // start-up, which installs it otherwise, does not run
        QMessageBox::warning(nullptr,
                             QCoreApplication::translate("InstanceLock", "Already running"),
                             QCoreApplication::translate("InstanceLock", text));
    }
    return 1;
}
