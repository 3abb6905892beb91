#pragma once

#include <QProcess>

// A QProcess whose child starts in a process group of its own. A terminal's Ctrl-C goes to its
// whole foreground group: a dfu-util in the program's group would die in the middle of a flash
// write. Apart from the group, the child starts as any QProcess child does.
class OwnGroupProcess : public QProcess
{
public:
    explicit OwnGroupProcess(QObject* parent = nullptr);

protected:
    // On POSIX, runs in the child between fork and exec; only async-signal-safe work.
    void setupChildProcess() override;
};

// Ends the child with this process id at once, from any thread: the shutdown's last resort
// against a tool run that hangs. A process that is gone already is left alone.
void kill_child_process(qint64 pid);
