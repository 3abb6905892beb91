#pragma once

#include <QObject>
#include <QString>

class QSocketNotifier;

// Turns the platform's stop signals (on POSIX: SIGINT, SIGTERM, SIGHUP; on Windows: the console's
// control events, while the window program answers the end of the session in app/session_end.h)
// into a Qt signal that the event loop delivers, so that they end the program the way a quit
// request does instead of at once. Only one object may exist; its destruction restores the
// default handling.
class StopSignals : public QObject
{
    Q_OBJECT

public:
    explicit StopSignals(QObject* parent = nullptr);
    ~StopSignals() override;

signals:
    // name: as the platform calls the signal, e.g. "SIGTERM".
    void received(const QString& name);

private slots:
    // Reports the signals that arrived since the last call, in the GUI thread.
    void read_pending();

private:
    QSocketNotifier* notifier = nullptr;
};
