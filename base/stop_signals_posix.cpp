#include "base/stop_signals.h"

#include <QDebug>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

const int stop_signals[] = {SIGINT, SIGTERM, SIGHUP};

// The self-pipe: the handler writes the signal's number, the event loop reads it.
int pipe_fds[2] = {-1, -1};

// Only async-signal-safe work: one write, errno kept for the interrupted code.
void on_signal(int signo)
{
    const int saved_errno = errno;
    const unsigned char byte = static_cast<unsigned char>(signo);
    [[maybe_unused]] const ssize_t written = write(pipe_fds[1], &byte, 1);
    errno = saved_errno;
}

QString signal_name(int signo)
{
    switch (signo) {
    case SIGINT:
        return QStringLiteral("SIGINT");
    case SIGTERM:
        return QStringLiteral("SIGTERM");
    case SIGHUP:
        return QStringLiteral("SIGHUP");
    default:
        return QString::number(signo);
    }
}

// A signal that was ignored when the program started stays ignored: who started it under
// nohup wants it to outlive the terminal.
void catch_unless_ignored(int signo)
{
    struct sigaction previous = {};
    sigaction(signo, nullptr, &previous);
    if (previous.sa_handler == SIG_IGN)
        return;
    struct sigaction action = {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(signo, &action, nullptr);
}

} // namespace

StopSignals::StopSignals(QObject* parent) : QObject(parent)
{
    // Close-on-exec: the pipe must not reach dfu-util; non-blocking: a full pipe never blocks
    // the handler, and the reader stops at its end.
    if (pipe2(pipe_fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        qWarning() << "No pipe for the stop signals: they end the program at once";
        return;
    }
    notifier = new QSocketNotifier(pipe_fds[0], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &StopSignals::read_pending);
    for (int signo : stop_signals)
        catch_unless_ignored(signo);
}

StopSignals::~StopSignals()
{
    if (!notifier)
        return;
    for (int signo : stop_signals) {
        struct sigaction current = {};
        sigaction(signo, nullptr, &current);
        if (current.sa_handler == on_signal)
            signal(signo, SIG_DFL);
    }
    delete notifier;
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    pipe_fds[0] = pipe_fds[1] = -1;
}

void StopSignals::read_pending()
{
    unsigned char byte = 0;
    while (read(pipe_fds[0], &byte, 1) == 1) {
        const QString name = signal_name(byte);
        qInfo().noquote() << "Received" << name << "- stopping as on a quit request";
        emit received(name);
    }
}
