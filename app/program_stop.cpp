#include "app/program_stop.h"

#include "app/startup.h"
#include "app/status_texts.h"
#include "flow/sm_b.h"
#include "log/log_window.h"
#include "ui/main_window.h"
#include "worker/sm_a.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEvent>
#include <QLabel>
#include <QTimer>

QPointer<ProgramStop> program_stop;

namespace {

// The log window goes away with the program; from here on the lines go to Qt's default output,
// after whatever the worker had already sent to the window.
void reset_message_handler()
{
    if (log_hub)
        QCoreApplication::sendPostedEvents(log_hub);
    qInstallMessageHandler(nullptr);
    qInfo() << "Msg-handler reset";
}

} // namespace

ProgramStop::ProgramStop(QObject* parent) : QObject(parent) {}

void ProgramStop::request()
{
    if (stop_requested)
        return;
    stop_requested = true;
    sm_b->stop();
    sm_a->request_stop();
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
    const QString text = StatusTexts::download_continues();
    qInfo().noquote() << text;
    qInfo() << "Waiting for the firmware download to finish";
    main_window->status_label->setText(StatusTexts::markup(text));
    main_window->disableDownload();
}

void ProgramStop::finish()
{
    if (finished)
        return;
    finished = true;
    reset_message_handler();
    qInfo() << "Trying to stop sm_A";
    stop_worker();
    QCoreApplication::quit();
}

bool ProgramStop::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Close)
        return QObject::eventFilter(watched, event);
    event->ignore();
    request();
    return true;
}
