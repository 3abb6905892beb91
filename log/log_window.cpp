#include "log/log_window.h"

#include "log/log_window_dialog.h"

#include <QByteArray>
#include <QMainWindow>
#include <QMetaObject>
#include <QThread>

QPointer<LogWindow> log_hub;

namespace {

// An owned copy of a message and its context. The context Qt hands to a message handler only
// points at data of the issuing call, and neither it nor QtMsgType can travel through a queued
// signal, so a message from another thread is carried over to the hub in this form.
struct CarriedMessage
{
    QtMsgType type;
    QByteArray file; // null stays null, so the dialog still prints "(null)"
    int line;
    QByteArray function;
    QByteArray category;
    QString text;
};

const char* pointer_or_null(const QByteArray& bytes)
{
    return bytes.isNull() ? nullptr : bytes.constData();
}

void emit_carried(LogWindow* hub, const CarriedMessage& message)
{
    const QMessageLogContext context(pointer_or_null(message.file), message.line,
                                     pointer_or_null(message.function),
                                     pointer_or_null(message.category));
    emit hub->sendMessage(message.type, context, message.text);
}

// Posts the message to the hub's thread. Events posted by one thread to one receiver are
// delivered in the order posted, so the messages of a thread keep their order; a hub deleted
// in the meantime drops them with its pending events.
void carry_to_hub(LogWindow* hub, QtMsgType type, const QMessageLogContext& context,
                  const QString& msg)
{
    CarriedMessage message{type,
                           QByteArray(context.file),
                           context.line,
                           QByteArray(context.function),
                           QByteArray(context.category),
                           msg};
    QMetaObject::invokeMethod(
        hub, [hub, message] { emit_carried(hub, message); }, Qt::QueuedConnection);
}

} // namespace

LogWindow::LogWindow(QObject* parent) : QObject(parent), dialog(new LogWindowDialog)
{
    connect(this, &LogWindow::sendMessage, dialog, &LogWindowDialog::outputMessage);
}

LogWindow::~LogWindow()
{
    delete dialog;
}

void LogWindow::outputMessage(QtMsgType type, const QMessageLogContext& context, const QString& msg)
{
    emit sendMessage(type, context, msg);
}

void LogWindow::toggle_visibility(QMainWindow* mainWindow)
{
    if (dialog->isVisible()) {
        dialog->hide();
        return;
    }
    dialog->show();
    if (!mainWindow)
        return;
    // Placed anew each time it opens: against the main window's right edge, top-aligned.
    const QRect main = mainWindow->geometry();
    dialog->setGeometry(main.left() + main.width() - 1, main.top(), dialog->width(),
                        dialog->height());
}

void message_handler(QtMsgType type, const QMessageLogContext& context, const QString& msg)
{
    LogWindow* hub = log_hub.data();
    if (!hub)
        return;
    if (QThread::currentThread() == hub->thread()) {
        emit hub->sendMessage(type, context, msg);
        return;
    }
    // Qt aborts as soon as this handler returns from a fatal message, before the GUI thread
    // could show it: at least its line reaches standard error.
    if (type == QtFatalMsg) {
        write_log_line(type, context, msg);
        return;
    }
    carry_to_hub(hub, type, context, msg);
}
