// WatchRun: "vfu watch" as a child of the test, as a service bench runs it.
#pragma once

#include "tests/support/vfu_test_support.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/types.h>

// vfu watch as a child, its output gathered as it comes. Standard output is a pipe here, so
// vfu writes a plain line at each stage, to standard error; the result lines stand alone on
// standard output.
class WatchRun
{
public:
    explicit WatchRun(const QStringList& options = {},
                      QProcessEnvironment env = QProcessEnvironment::systemEnvironment())
    {
        // vfu takes the window's lock in the runtime folder: the test's own keeps the window's
        // tests, which may run at the same time, from holding it.
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        vfu.setProcessEnvironment(env);
        vfu.start(QStringLiteral(VFU_CLI), QStringList{"watch"} + options);
    }

    ~WatchRun()
    {
        if (vfu.state() != QProcess::NotRunning) {
            vfu.kill();
            vfu.waitForFinished(10000);
        }
    }

    // Waits until standard output holds a match of pattern, counted from the start; false when
    // none came in time or vfu ended first.
    bool waitFor(const QRegularExpression& pattern, int count = 1, int timeoutMs = 60000)
    {
        return QTest::qWaitFor(
                   [&] {
                       read();
                       return matches(pattern) >= count || vfu.state() == QProcess::NotRunning;
                   },
                   timeoutMs) &&
               matches(pattern) >= count;
    }

    bool waitForErrors(const QString& text, int timeoutMs = 10000)
    {
        return QTest::qWaitFor(
            [&] {
                read();
                return errors.contains(text);
            },
            timeoutMs);
    }

    // Matches in both streams: result lines come on standard output, stage lines on standard
    // error.
    int matches(const QRegularExpression& pattern) const
    {
        int count = 0;
        for (const QString& text : {output, errors}) {
            for (auto it = pattern.globalMatch(text); it.hasNext(); it.next())
                ++count;
        }
        return count;
    }

    // Never to process id 0: that is the test's own process group.
    void signal(int number)
    {
        if (vfu.processId() > 0)
            ::kill(pid_t(vfu.processId()), number);
    }

    // Ctrl-C, then the end: false when vfu does not end in time.
    bool stop()
    {
        signal(SIGINT);
        return finish();
    }

    bool finish()
    {
        const bool ended = vfu.waitForFinished(120000);
        read();
        return ended && vfu.exitStatus() == QProcess::NormalExit;
    }

    int exitCode() const { return vfu.exitCode(); }

    QString output;
    QString errors;

private:
    void read()
    {
        vfu.waitForReadyRead(50);
        output += QString::fromUtf8(vfu.readAllStandardOutput());
        errors += QString::fromUtf8(vfu.readAllStandardError());
    }

    QTemporaryDir runtime;
    QProcess vfu;
};
