#pragma once

#include <QLockFile>
#include <QString>

// Lets one program at a time drive the units per user session, the window program or vfu: two
// would both identify the units and offer the upgrade, and one's download would break the
// other's read-backs. The lock lives in the user's runtime directory; a lock left by a run
// that crashed is taken over.
class InstanceLock
{
public:
    // dir: where the lock file goes; empty for the user's runtime directory.
    explicit InstanceLock(const QString& dir = QString());

    // Takes the lock, once, without waiting. False when another instance holds it.
    bool claim();

    QString path() const { return file_path; }

    // Who holds the lock, for a message: "the Vantelo Firmware Upgrade Tool (process 4711)",
    // "another vfu (process 4711)", or the holder's program name; empty when the lock file
    // names nobody.
    QString holder();

private:
    QString file_path;
    QLockFile lock;
};
