#pragma once

// Test support: collects the program's messages, formatted as Qt's default handler would print
// them without a prefix, so tests can compare log lines exactly.

#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QtGlobal>

class LogCapture
{
public:
    LogCapture()
    {
        instance() = this;
        previous = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture()
    {
        qInstallMessageHandler(previous);
        instance() = nullptr;
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QStringList lines()
    {
        QMutexLocker lock(&mutex);
        return captured;
    }
    void clear()
    {
        QMutexLocker lock(&mutex);
        captured.clear();
    }
    // The captured lines that contain text, in order.
    QStringList matching(const QString& text) { return lines().filter(text); }

private:
    static LogCapture*& instance()
    {
        static LogCapture* current = nullptr;
        return current;
    }
    static void handle(QtMsgType, const QMessageLogContext&, const QString& message)
    {
        if (LogCapture* self = instance()) {
            QMutexLocker lock(&self->mutex);
            self->captured << message;
        }
    }

    QtMessageHandler previous = nullptr;
    QMutex mutex;
    QStringList captured;
};
