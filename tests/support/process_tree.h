// kill_process_tree(): ends a program that a test started, together with the tool runs it had
// started. On Windows a killed program's children live on; a child that inherited the test's
// own output handles then keeps ctest waiting for the end of the test's output long after the
// test has ended (seen under Wine: a dfu-util listing of the killed program). Elsewhere the
// program's tool runs write into pipes of the program's own and end on their own.
#pragma once

#include <QList>
#include <QProcess>

#ifdef Q_OS_WIN
#include <windows.h>

#include <tlhelp32.h>
#endif

namespace process_tree_detail {

#ifdef Q_OS_WIN
// The processes whose parent was `parent`, then theirs.
inline QList<DWORD> descendants(DWORD parent)
{
    QList<DWORD> found;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return found;
    QList<PROCESSENTRY32W> all;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot, &entry); more;
         more = Process32NextW(snapshot, &entry))
        all << entry;
    CloseHandle(snapshot);
    QList<DWORD> parents{parent};
    while (!parents.isEmpty()) {
        const DWORD current = parents.takeFirst();
        for (const PROCESSENTRY32W& process : all) {
            if (process.th32ParentProcessID == current && !found.contains(process.th32ProcessID)) {
                found << process.th32ProcessID;
                parents << process.th32ProcessID;
            }
        }
    }
    return found;
}

inline void terminate(DWORD pid)
{
    HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid);
    if (!process)
        return;
    TerminateProcess(process, 1);
    WaitForSingleObject(process, 10000);
    CloseHandle(process);
}
#endif

} // namespace process_tree_detail

inline void kill_process_tree(QProcess& process, int timeoutMs = 10000)
{
    if (process.state() == QProcess::NotRunning)
        return;
#ifdef Q_OS_WIN
    // The program goes first, so that it starts nothing more; its children keep its process id
    // as their parent's.
    const auto pid = static_cast<DWORD>(process.processId());
    process.kill();
    process.waitForFinished(timeoutMs);
    for (DWORD child : process_tree_detail::descendants(pid))
        process_tree_detail::terminate(child);
#else
    process.kill();
    process.waitForFinished(timeoutMs);
#endif
}
