#include "records/process_alive.h"

#include <windows.h>

namespace {

// Windows gives the creation time exactly; the slack is for the clocks' rounding only.
constexpr qint64 start_slack_ms = 1000;

// FILETIME counts 100 ns steps since 1601; the records count milliseconds since 1970.
qint64 epoch_ms(const FILETIME& time)
{
    const quint64 steps = (quint64(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    return qint64(steps / 10000) - Q_INT64_C(11644473600000);
}

} // namespace

bool process_alive(qint64 pid, const QDateTime& began_by)
{
    if (pid <= 0 || pid > qint64(MAXDWORD))
        return false;
    const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(pid));
    if (!process)
        return GetLastError() == ERROR_ACCESS_DENIED; // it runs, as another user's
    DWORD exit_code = 0;
    bool alive = GetExitCodeProcess(process, &exit_code) && exit_code == STILL_ACTIVE;
    FILETIME created, exited, kernel, user;
    if (alive && GetProcessTimes(process, &created, &exited, &kernel, &user))
        alive = epoch_ms(created) <= began_by.toMSecsSinceEpoch() + start_slack_ms;
    CloseHandle(process);
    return alive;
}
