#pragma once

// Test support: collects the program's messages while it lives, so tests can compare log lines
// exactly, and puts the previous handler back afterwards. Messages may come from any thread.

#include <QList>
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

    // The texts alone.
    QStringList lines()
    {
        QMutexLocker lock(&mutex);
        return captured;
    }
    // Each text behind its level: "debug: ...", "info: ...", "warning: ...".
    QStringList leveled_lines()
    {
        QMutexLocker lock(&mutex);
        QStringList result;
        for (int i = 0; i < captured.size(); ++i)
            result << level_name(types.at(i)) + QStringLiteral(": ") + captured.at(i);
        return result;
    }
    void clear()
    {
        QMutexLocker lock(&mutex);
        captured.clear();
        types.clear();
    }
    // The captured lines that contain text, in order.
    QStringList matching(const QString& text) { return lines().filter(text); }

private:
    static LogCapture*& instance()
    {
        static LogCapture* current = nullptr;
        return current;
    }
    static void handle(QtMsgType type, const QMessageLogContext&, const QString& message)
    {
        if (LogCapture* self = instance()) {
            QMutexLocker lock(&self->mutex);
            self->captured << message;
            self->types << type;
        }
    }
    static QString level_name(QtMsgType type)
    {
        switch (type) {
        case QtDebugMsg:
            return QStringLiteral("debug");
        case QtInfoMsg:
            return QStringLiteral("info");
        case QtWarningMsg:
            return QStringLiteral("warning");
        case QtCriticalMsg:
            return QStringLiteral("critical");
        case QtFatalMsg:
            return QStringLiteral("fatal");
        }
        return QStringLiteral("other");
    }

    QtMessageHandler previous = nullptr;
    QMutex mutex;
    QStringList captured;
    QList<QtMsgType> types;
};
