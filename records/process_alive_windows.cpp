#include "records/process_alive.h"

#include <windows.h>

namespace {

// Windows counts a file time in 100 ns steps from 1601-01-01 UTC.
constexpr qint64 file_time_epoch_ms = 11644473600000LL;

// The attempt's start and the process's are read from the same clock, the attempt's later; the
// slack covers the clock being set back a little in between (time synchronisation).
constexpr qint64 start_slack_ms = 2000;

// When the process started, in milliseconds since the epoch; -1 when not known.
qint64 started_ms(HANDLE process)
{
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(process, &created, &exited, &kernel, &user))
        return -1;
    ULARGE_INTEGER steps;
    steps.LowPart = created.dwLowDateTime;
    steps.HighPart = created.dwHighDateTime;
    return qint64(steps.QuadPart / 10000) - file_time_epoch_ms;
}

} // namespace

bool process_alive(qint64 pid, const QDateTime& began_by)
{
    if (pid <= 0 || pid > qint64(MAXDWORD))
        return false;
    HANDLE process =
        OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, DWORD(pid));
    // Windows refuses to open some processes of other users.
    if (!process)
        return GetLastError() == ERROR_ACCESS_DENIED;
    // An ended process stays while anyone holds a handle to it: it is asked whether it has
    // ended, not only whether it opens. (Its exit code cannot tell: a process may end with the
    // code that means "still active".)
    const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    const qint64 started = running ? started_ms(process) : -1;
    CloseHandle(process);
    return running && (started < 0 || started <= began_by.toMSecsSinceEpoch() + start_slack_ms);
}
