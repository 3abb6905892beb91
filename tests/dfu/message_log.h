#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

// Collects the messages written while it lives as "<level>: <text>" and puts the previous
// handler back afterwards. One at a time; the code under test runs in the test's thread.
class MessageLog
{
public:
    MessageLog()
    {
        lines().clear();
        previous_ = qInstallMessageHandler(&MessageLog::record);
    }
    ~MessageLog() { qInstallMessageHandler(previous_); }
    MessageLog(const MessageLog&) = delete;
    MessageLog& operator=(const MessageLog&) = delete;

    QStringList written() const { return lines(); }

private:
    static QStringList& lines()
    {
        static QStringList captured;
        return captured;
    }

    static void record(QtMsgType type, const QMessageLogContext&, const QString& text)
    {
        const char* level = type == QtDebugMsg ? "debug" : type == QtInfoMsg ? "info" : "other";
        lines().append(QLatin1String(level) + QStringLiteral(": ") + text);
    }

    QtMessageHandler previous_;
};

// A path as the debug stream writes a QString: in double quotes. The paths used in these
// tests hold no character that the stream would escape.
inline QString quoted(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}
