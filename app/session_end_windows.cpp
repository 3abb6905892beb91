#include "app/session_end.h"

#include "app/program_objects.h"
#include "app/program_stop.h"
#include "base/stop_signals.h"

#include <QDebug>
#include <QGuiApplication>
#include <QSessionManager>

// Windows asks first. A stop that waits for a download answers no: Windows then tells the user
// that this program holds the session open.
void answer_session_end(StopSignals& stop_signals)
{
    auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!gui)
        return;
    QObject::connect(
        gui, &QGuiApplication::commitDataRequest, &stop_signals,
        [&stop_signals](QSessionManager& manager) {
            qInfo().noquote() << "Received session end - stopping as on a quit request";
            emit stop_signals.received(QStringLiteral("session end"));
            if (window_run && window_run->program_stop->waits_for_download())
                manager.cancel();
        },
        Qt::DirectConnection);
}
