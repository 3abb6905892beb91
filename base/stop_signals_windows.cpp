#include "base/stop_signals.h"

#include <QDebug>
#include <QMutex>
#include <QStringList>

#include <windows.h>

namespace {

// The console's handler runs in a thread of its own: it leaves the names here and asks the
// object, in the GUI thread, to report them.
QMutex pending_mutex;
QStringList pending;
StopSignals* instance = nullptr;

// Set when the object goes, that is when the program has ended in order.
HANDLE program_ended = nullptr;

QString event_name(DWORD type)
{
    switch (type) {
    case CTRL_C_EVENT:
        return QStringLiteral("CTRL_C_EVENT");
    case CTRL_BREAK_EVENT:
        return QStringLiteral("CTRL_BREAK_EVENT");
    case CTRL_CLOSE_EVENT:
        return QStringLiteral("CTRL_CLOSE_EVENT");
    case CTRL_LOGOFF_EVENT:
        return QStringLiteral("CTRL_LOGOFF_EVENT");
    case CTRL_SHUTDOWN_EVENT:
        return QStringLiteral("CTRL_SHUTDOWN_EVENT");
    default:
        return QString::number(type);
    }
}

BOOL WINAPI on_console_event(DWORD type)
{
    {
        QMutexLocker lock(&pending_mutex);
        if (!instance)
            return FALSE;
        pending << event_name(type);
        QMetaObject::invokeMethod(instance, "read_pending", Qt::QueuedConnection);
    }
    // Windows ends the process as soon as the handler returns from these three: waiting here
    // lets the program end in order, as far as Windows grants the time.
    if (type == CTRL_CLOSE_EVENT || type == CTRL_LOGOFF_EVENT || type == CTRL_SHUTDOWN_EVENT)
        WaitForSingleObject(program_ended, INFINITE);
    return TRUE;
}

} // namespace

StopSignals::StopSignals(QObject* parent) : QObject(parent)
{
    program_ended = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    {
        QMutexLocker lock(&pending_mutex);
        instance = this;
    }
    SetConsoleCtrlHandler(on_console_event, TRUE);
}

StopSignals::~StopSignals()
{
    SetConsoleCtrlHandler(on_console_event, FALSE);
    {
        QMutexLocker lock(&pending_mutex);
        instance = nullptr;
    }
    SetEvent(program_ended);
}

void StopSignals::read_pending()
{
    QStringList names;
    {
        QMutexLocker lock(&pending_mutex);
        names.swap(pending);
    }
    for (const QString& name : names) {
        qInfo().noquote() << "Received" << name << "- stopping as on a quit request";
        emit received(name);
    }
}
