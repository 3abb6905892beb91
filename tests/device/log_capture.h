#pragma once

#include <QDebug>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// Collects every message written while it lives, each as "<level>: <text>", and puts the
// previous handler back afterwards. One capture at a time.
class LogCapture
{
public:
    LogCapture()
    {
        lines().clear();
        previous_ = qInstallMessageHandler(&LogCapture::record);
    }
    ~LogCapture() { qInstallMessageHandler(previous_); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QStringList lines_written() const { return lines(); }

private:
    static QStringList& lines()
    {
        static QStringList captured;
        return captured;
    }

    static void record(QtMsgType type, const QMessageLogContext&, const QString& text)
    {
        lines().append(level_name(type) + QStringLiteral(": ") + text);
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

    QtMessageHandler previous_;
};

// The one line that an info message with the value and a quoted string after it becomes:
// shows whether the value is written unquoted and whether quoting is back on afterwards.
template <typename T> QString info_line_with(const T& value)
{
    LogCapture capture;
    qInfo() << value << QStringLiteral("after");
    return capture.lines_written().join(QLatin1Char('\n'));
}
