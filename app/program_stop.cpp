#include "app/program_stop.h"

#include "app/program_objects.h"
#include "app/status_line.h"
#include "app/window_records.h"
#include "base/status_texts.h"
#include "dfu/process_runner.h"
#include "flow/sm_b.h"
#include "log/log_window.h"
#include "records/record_sender.h"
#include "ui/main_window.h"
#include "worker/sm_a.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDebug>
#include <QEvent>
#include <QTimer>

namespace {

// How long shut_down waits for the worker beyond its fixed 2 s before it ends the tool run in
// progress: a tool that hangs, or a faulty unit that keeps the worker in its A7 wait, must
// never keep the program from ending.
constexpr unsigned long worker_stop_bound_ms = 3000;
constexpr unsigned long worker_kill_grace_ms = 2000;
constexpr unsigned long worker_kill_poll_ms = 10;

// How long the end waits for the last records to reach the central store; what does not, waits
// in the file for the next start.
constexpr int record_sender_grace_ms = 1500;

// The first step of every stop: the flow no longer reacts, the worker ends at its next check.
void ask_flow_and_worker_to_stop()
{
    sm_b->stop();
    sm_a->request_stop();
}

// A worker that waits for a faulty unit to go runs no tool most of the time, only a listing
// each poll period: one kill would mostly find nothing to end. So every run is ended as it
// comes, until the worker has seen a failed run and reached its stop check.
bool end_tool_runs_until_worker_ends()
{
    QDeadlineTimer grace(worker_kill_grace_ms);
    do {
        kill_running_command();
        if (sm_a->wait(worker_kill_poll_ms))
            return true;
    } while (!grace.hasExpired());
    return false;
}

// Whatever the worker wrote before it ended goes to the log before the lines that follow: with
// the log window its messages travel as posted events, which the GUI thread's lines overtake.
void deliver_worker_messages()
{
    if (log_hub)
        QCoreApplication::sendPostedEvents(log_hub);
}

// The log window goes away with the program; from here on the lines go to Qt's default output,
// after whatever the worker had already sent to the window.
void reset_message_handler()
{
    deliver_worker_messages();
    qInstallMessageHandler(nullptr);
    qInfo() << "Msg-handler reset";
}

// The worker has ended: nothing writes a record any more.
void end_records()
{
    if (!window_run)
        return;
    window_run->window_records.reset();
    // After the records: the attempt that was still open has ended with them.
    if (window_run->record_sender)
        window_run->record_sender->stop(record_sender_grace_ms);
    window_run->record_sender.reset();
}

} // namespace

ProgramStop::ProgramStop(StatusLine& status, QObject* parent) : QObject(parent), status(status) {}

void ProgramStop::request()
{
    begin(Cause::quit_request);
}

void ProgramStop::begin(Cause stop_cause)
{
    if (stop_requested)
        return;
    stop_requested = true;
    cause = stop_cause;
    ask_flow_and_worker_to_stop();
    // The worker clears its flag before it reports the end of the download: connected first,
    // a download that ends at any point from here on still reaches finish().
    connect(sm_a, &SM_A::sig_FwDownloaded, this, &ProgramStop::finish, Qt::QueuedConnection);
    if (!sm_a->download_in_progress()) {
        finish();
        return;
    }
    QTimer::singleShot(int(download_bound_ms), this, &ProgramStop::finish);
    show_download_continues();
}

// A user who sees the window go believes the upgrade is over and pulls the cable.
void ProgramStop::show_download_continues()
{
    status.show_problem_text(StatusTexts::download_continues());
    qInfo() << "Waiting for the firmware download to finish";
    main_window->disableDownload();
}

void ProgramStop::finish()
{
    if (finished)
        return;
    finished = true;
    if (cause == Cause::quit_request) {
        reset_message_handler();
        qInfo() << "Trying to stop sm_A";
        stop_worker();
    } else {
        main_window->hide(); // closed as asked, while shut_down waits for the worker
    }
    QCoreApplication::quit();
}

bool ProgramStop::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Close)
        return QObject::eventFilter(watched, event);
    event->ignore();
    begin(Cause::window_closed);
    return true;
}

void let_download_finish()
{
    if (!sm_a->download_in_progress())
        return;
    qInfo() << "Waiting for the firmware download to finish";
    sm_a->wait(download_bound_ms); // the worker stops right after the download
}

// The worker's sleeps wake at the stop request, so it ends within the bound unless a tool run
// hangs. Past the bound the tool runs are ended; a worker that still does not end is
// terminated.
void stop_worker()
{
    sm_a->request_stop();
    if (!sm_a->wait(worker_stop_bound_ms)) {
        qWarning() << "SM_A still busy: ending the dfu-util run in progress";
        if (!end_tool_runs_until_worker_ends()) {
            qWarning() << "Oops, SM_A not dead yet";
            sm_a->terminate();
            sm_a->wait();
        }
    }
    deliver_worker_messages();
}

int shut_down(int exec_result)
{
    qInfo() << "app.exec() returns: " << exec_result;
    ask_flow_and_worker_to_stop();
    qInfo() << "Waiting 2 s before deleting objects";
    sm_a->wait(2000); // the worker has usually ended long before
    let_download_finish();
    stop_worker();
    end_records();
    delete sm_a;
    sm_a = nullptr;
    delete sm_b;
    sm_b = nullptr;
    // The wiring and the stop go after the flow and the worker whose signals they take.
    delete window_run;
    window_run = nullptr;
    // Lines the worker may have posted while it was terminated.
    deliver_worker_messages();
    return exec_result;
}
