#include "base/instance_lock.h"

#include <QCoreApplication>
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

QString InstanceLock::holder()
{
    qint64 pid = 0;
    QString host;
    QString application;
    if (!lock.getLockInfo(&pid, &host, &application))
        return QString();
    QString name = application;
    if (application == QLatin1String("vantelo-firmware-upgrade"))
        name = QStringLiteral("the Vantelo Firmware Upgrade Tool");
    else if (application == QCoreApplication::applicationName())
        name = QStringLiteral("another ") + application;
    return QStringLiteral("%1 (process %2)").arg(name).arg(pid);
}
