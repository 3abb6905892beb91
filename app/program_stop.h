#pragma once

#include <QObject>

class QEvent;
class StatusLine;

// The one way the program ends on request: the quit keys, the window's close button and the
// stop signals all lead here. A running download is never cut off: the program waits for it
// with its window up and responsive and says why, then ends the event loop. A quit request (the
// quit keys, a stop signal) first resets the message handler and stops the worker; a closed
// window leaves that to shut_down, as the end of the event loop does. Requests after the first
// change nothing.
class ProgramStop : public QObject
{
    Q_OBJECT

public:
    // status is the line that tells of a download the stop waits for.
    explicit ProgramStop(StatusLine& status, QObject* parent = nullptr);

    bool requested() const { return stop_requested; }
    // A stop was requested and still waits for the download to end: whoever could end the
    // process from outside (the session's end) should be held off.
    bool waits_for_download() const { return stop_requested && !finished; }

public slots:
    // A quit request.
    void request();

protected:
    // Installed on the main window: a close becomes a stop, and the window stays up while a
    // download lasts.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Cause
    {
        quit_request,
        window_closed,
    };
    void begin(Cause cause);
    void show_download_continues();
    void finish();

    StatusLine& status;
    Cause cause = Cause::quit_request;
    bool stop_requested = false;
    bool finished = false;
};

// A download is never cut off while it may still end on its own: a unit whose flash write is
// broken off holds no firmware until it is upgraded again.
constexpr unsigned long download_bound_ms = 180000;

// When the worker downloads firmware now, waits (bounded) until the download has ended; the
// stop must have been requested already.
void let_download_finish();

// Requests the worker's stop and waits for it within a bound; past the bound it ends the
// dfu-util runs in progress and, as the last resort, terminates the thread. The quit request
// and shut_down both end the worker this way.
void stop_worker();

// Stops the flow and the worker, waits for the worker (bounded, see the source) and deletes
// both. Returns exec_result unchanged.
int shut_down(int exec_result);
