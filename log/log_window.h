#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtGlobal>

class LogWindowDialog;
class QMainWindow;

// The log hub: receives every message from message_handler and hands it to its dialog.
// It lives in the GUI thread; messages issued in other threads are carried over to it first.
class LogWindow : public QObject
{
    Q_OBJECT

public:
    explicit LogWindow(QObject* parent = nullptr);
    ~LogWindow() override;

    // Top-level window without a parent; owned by the hub.
    LogWindowDialog* dialog;

signals:
    void sendMessage(QtMsgType type, const QMessageLogContext& context, const QString& msg);

public slots:
    void outputMessage(QtMsgType type, const QMessageLogContext& context, const QString& msg);
    void toggle_visibility(QMainWindow* mainWindow);
};

// The program's log hub; set by start-up, read by message_handler from any thread.
extern QPointer<LogWindow> log_hub;

// Qt message handler that forwards every message to log_hub; without a hub the message is lost.
void message_handler(QtMsgType type, const QMessageLogContext& context, const QString& msg);
