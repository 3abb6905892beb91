#include "dfu/own_group_process.h"

#include <windows.h>

// A console's Ctrl-C reaches every process attached to it; a child in a process group of its
// own ignores it.
OwnGroupProcess::OwnGroupProcess(QObject* parent) : QProcess(parent)
{
    setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments* arguments) {
        arguments->flags |= CREATE_NEW_PROCESS_GROUP;
    });
}

void OwnGroupProcess::setupChildProcess() {}

void kill_child_process(qint64 pid)
{
    if (pid <= 0)
        return;
    HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(pid));
    if (!process)
        return;
    TerminateProcess(process, 1);
    CloseHandle(process);
}
