#pragma once

#include <QLockFile>
#include <QString>

// Lets one instance of the program run per user session: two instances would both poll the
// bus, identify the unit and offer the upgrade, and one's download would break the other's
// read-backs. The lock lives in the user's runtime directory; a lock left by a run that
// crashed is taken over.
class InstanceLock
{
public:
    // dir: where the lock file goes; empty for the user's runtime directory.
    explicit InstanceLock(const QString& dir = QString());

    // Takes the lock, once, without waiting. False when another instance holds it.
    bool claim();

    QString path() const { return file_path; }

private:
    QString file_path;
    QLockFile lock;
};

// Says on standard error and, when there is a screen, in a message box that the program is
// already running. Returns the exit status for that case.
int report_already_running();
