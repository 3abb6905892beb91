// RemoteProgram: the whole program (tests/program_runs/remote_program_main.cpp) in a process of
// its own, driven through its remote control: commands on its standard input, what the window
// shows on its standard output. Its log (started with -l) comes on standard error.
#pragma once

#include "tests/support/process_tree.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

// The program's temporary folder (below the test's own), where each platform looks for it; on
// Linux also its runtime folder.
inline void set_program_folders(QProcessEnvironment& env, const QString& temp,
                                const QString& runtime)
{
#ifdef Q_OS_WIN
    Q_UNUSED(runtime)
    env.insert("TEMP", QDir::toNativeSeparators(temp));
    env.insert("TMP", QDir::toNativeSeparators(temp));
#else
    env.insert("TMPDIR", temp);
    env.insert("XDG_RUNTIME_DIR", runtime);
#endif
}

class RemoteProgram
{
public:
    ~RemoteProgram() { kill_process_tree(process_); }

    bool start(const QString& program, const QStringList& arguments,
               const QProcessEnvironment& environment, int timeoutMs = 30000)
    {
        process_.setProcessEnvironment(environment);
        process_.start(program, arguments);
        return process_.waitForStarted(timeoutMs);
    }

    // Sends a command and returns its answer line ("ok ...", "state ...", "error ..."), or an
    // empty string when none came in time.
    QString command(const QString& line, int timeoutMs = 30000)
    {
        answers_.clear();
        process_.write(line.toUtf8() + '\n');
        process_.waitForBytesWritten(timeoutMs);
        QDeadlineTimer deadline(timeoutMs);
        while (answers_.isEmpty() && pump(deadline)) {
        }
        return answers_.value(0);
    }

    // What the window shows now: status text, button and bar, as in a snapshot.
    QString state()
    {
        const QString answer = command(QStringLiteral("state"));
        return answer.startsWith(QLatin1String("state ")) ? answer.mid(6) : QString();
    }

    bool waitForSnapshot(const QString& snapshot, int timeoutMs)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (!snapshots_.contains(snapshot))
            if (!pump(deadline))
                return false;
        return true;
    }

    bool waitForBar(int atLeast, int timeoutMs)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (bar_.isEmpty() || bar_.last() < atLeast)
            if (!pump(deadline))
                return false;
        return true;
    }

    bool waitForEnd(int timeoutMs)
    {
        const bool ended =
            process_.state() == QProcess::NotRunning || process_.waitForFinished(timeoutMs);
        take_output();
        return ended;
    }

    // Lets the output that has come in so far be read.
    void poll(int ms)
    {
        QDeadlineTimer deadline(ms);
        while (pump(deadline)) {
        }
    }

    int exitCode() const
    {
        return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
    }
    bool running() const { return process_.state() == QProcess::Running; }

    QStringList snapshots() const { return snapshots_; }
    QList<int> bar() const { return bar_; }
    void clear()
    {
        snapshots_.clear();
        bar_.clear();
    }
    // The log so far, one entry a line.
    QStringList log()
    {
        errors_ += process_.readAllStandardError();
        // Windows ends the lines with CR LF.
        return QString::fromLocal8Bit(errors_).remove(QLatin1Char('\r')).split(QLatin1Char('\n'));
    }

private:
    // Waits for output until the deadline; false once it has passed or the program has ended.
    bool pump(const QDeadlineTimer& deadline)
    {
        if (process_.state() != QProcess::Running || deadline.hasExpired())
            return false;
        process_.waitForReadyRead(int(qBound<qint64>(1, deadline.remainingTime(), 100)));
        take_output();
        return true;
    }

    void take_output()
    {
        errors_ += process_.readAllStandardError();
        while (process_.canReadLine()) {
            const QString line = QString::fromUtf8(process_.readLine()).trimmed();
            if (line.startsWith(QLatin1String("snapshot ")))
                snapshots_ << line.mid(9);
            else if (line.startsWith(QLatin1String("bar ")))
                bar_ << line.mid(4).toInt();
            else if (line.startsWith(QLatin1String("ok ")) ||
                     line.startsWith(QLatin1String("state ")) ||
                     line.startsWith(QLatin1String("error ")))
                answers_ << line;
        }
    }

    QProcess process_;
    QStringList snapshots_;
    QList<int> bar_;
    QStringList answers_;
    QByteArray errors_;
};
