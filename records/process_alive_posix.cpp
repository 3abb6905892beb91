#include "records/process_alive.h"

#include <QByteArray>
#include <QFile>
#include <QList>

#include <cerrno>
#include <csignal>
#include <limits>
#include <sys/types.h>
#include <unistd.h>

namespace {

// The boot time is given in whole seconds, the process's start in clock ticks after it.
constexpr qint64 start_slack_ms = 2000;

QByteArray proc_file(const QByteArray& name)
{
    QFile file(QString::fromLatin1("/proc/" + name));
    // /proc files report no size: read them to their end.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Linux's /proc tells whether a process is a zombie (ended, not yet reaped, which kill() still
// reaches) and when it started; elsewhere there is no such file and kill() alone decides.
// Sets *started to the start in milliseconds since the epoch, or -1 when not known.
bool ended_or_started(pid_t pid, qint64* started)
{
    *started = -1;
    const QByteArray stat = proc_file(QByteArray::number(pid) + "/stat");
    // The program name, in parentheses, may hold blanks and parentheses itself.
    const int name_end = stat.lastIndexOf(')');
    if (name_end < 0)
        return false;
    const QList<QByteArray> fields = stat.mid(name_end + 2).split(' ');
    // From the state (the third field) on: the start time is the 22nd field.
    if (fields.size() < 20)
        return false;
    if (fields.at(0) == "Z" || fields.at(0) == "X")
        return true;
    const long ticks_per_second = sysconf(_SC_CLK_TCK);
    bool number = false;
    const qint64 ticks = fields.at(19).toLongLong(&number);
    if (!number || ticks_per_second <= 0)
        return false;
    for (const QByteArray& line : proc_file("stat").split('\n')) {
        if (line.startsWith("btime ")) {
            const qint64 boot = line.mid(6).trimmed().toLongLong(&number);
            if (number)
                *started = boot * 1000 + ticks * 1000 / ticks_per_second;
        }
    }
    return false;
}

} // namespace

bool process_alive(qint64 pid, const QDateTime& began_by)
{
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max())
        return false;
    if (kill(pid_t(pid), 0) != 0 && errno != EPERM)
        return false;
    qint64 started = -1;
    if (ended_or_started(pid_t(pid), &started))
        return false;
    return started < 0 || started <= began_by.toMSecsSinceEpoch() + start_slack_ms;
}
