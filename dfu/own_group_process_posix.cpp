/*
 * Puts each child in its own process group and force-kills one by id.
 */
#include "dfu/own_group_process.h"

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

OwnGroupProcess::OwnGroupProcess(QObject* parent) : QProcess(parent) {}

void OwnGroupProcess::setupChildProcess()
{
    setpgid(0, 0);
}

void kill_child_process(qint64 pid)
{
    // kill() takes 0 as the caller's own group and -1 as every process it may signal.
    if (pid > 0)
        ::kill(static_cast<pid_t>(pid), SIGKILL);
}
