// EmulatedBus: runs dfu_unit_emulator (tests/emulated_unit) and points every child process
// that the test starts afterwards at its umockdev test bed, so that the real dfu-util finds
// the emulated units instead of the machine's USB bus.
//
//   EmulatedBus bus;
//   QVERIFY(bus.start({"--serial", "3276365E3336"}));
//   QCOMPARE(bus.command("fault no-return"), QString("ok"));
//   ... QProcess children see UMOCKDEV_DIR and LD_PRELOAD ...
//   bus.stop(); // also done by the destructor
#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QProcess>
#include <QString>
#include <QStringList>

#ifndef VFU_DFU_UNIT_EMULATOR
#define VFU_DFU_UNIT_EMULATOR ""
#endif
#ifndef VFU_UMOCKDEV_PRELOAD
#define VFU_UMOCKDEV_PRELOAD ""
#endif

class EmulatedBus
{
public:
    explicit EmulatedBus(QString emulator = QStringLiteral(VFU_DFU_UNIT_EMULATOR),
                         QString preload = QStringLiteral(VFU_UMOCKDEV_PRELOAD))
        : emulator_(std::move(emulator)), preload_(std::move(preload))
    {
    }
    ~EmulatedBus() { stop(); }
    EmulatedBus(const EmulatedBus&) = delete;
    EmulatedBus& operator=(const EmulatedBus&) = delete;

    // Starts the emulator with `arguments` and waits for its test bed. On success the
    // process environment carries UMOCKDEV_DIR and LD_PRELOAD until stop().
    bool start(const QStringList& arguments = {}, int timeoutMs = 10000)
    {
        stop();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("LD_PRELOAD")); // the emulator itself must see the real /sys
        env.remove(QStringLiteral("UMOCKDEV_DIR"));
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(emulator_, arguments);
        if (!process_.waitForStarted(timeoutMs))
            return false;
        const QString ready = readLine(timeoutMs);
        if (!ready.startsWith(QLatin1String("UMOCKDEV_DIR="))) {
            stop();
            return false;
        }
        dir_ = ready.mid(int(qstrlen("UMOCKDEV_DIR=")));
        saved_preload_ = qgetenv("LD_PRELOAD");
        had_preload_ = qEnvironmentVariableIsSet("LD_PRELOAD");
        qputenv("UMOCKDEV_DIR", dir_.toLocal8Bit());
        qputenv("LD_PRELOAD", preload_.toLocal8Bit());
        return true;
    }

    // Sends one command line and returns the emulator's answer ("ok ..." or "error ..."),
    // or an empty string when none came in time.
    QString command(const QString& line, int timeoutMs = 30000)
    {
        if (process_.state() != QProcess::Running)
            return {};
        process_.write(line.toUtf8() + '\n');
        process_.waitForBytesWritten(timeoutMs);
        return readLine(timeoutMs);
    }

    bool ok(const QString& line, int timeoutMs = 30000)
    {
        return command(line, timeoutMs).startsWith(QLatin1String("ok"));
    }

    // Waits until unit 0 is on the bus again and returns its device number, or -1.
    int waitPresent(int timeoutMs = 10000)
    {
        const QString answer =
            command(QStringLiteral("wait-present %1").arg(timeoutMs), timeoutMs + 5000);
        if (!answer.startsWith(QLatin1String("ok devnum=")))
            return -1;
        return answer.mid(int(qstrlen("ok devnum="))).toInt();
    }

    // One field of the "status" answer, such as "devnum" or "present".
    QString status(const QString& field, int unit = 0)
    {
        const QString answer = command(QStringLiteral("status %1").arg(unit));
        for (const QString& word : answer.split(QLatin1Char(' ')))
            if (word.startsWith(field + QLatin1Char('=')))
                return word.mid(field.size() + 1);
        return {};
    }

    void stop()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.write("quit\n");
            process_.closeWriteChannel();
            if (!process_.waitForFinished(10000)) {
                process_.kill();
                process_.waitForFinished(5000);
            }
        }
        if (dir_.isEmpty())
            return;
        dir_.clear();
        qunsetenv("UMOCKDEV_DIR");
        if (had_preload_)
            qputenv("LD_PRELOAD", saved_preload_);
        else
            qunsetenv("LD_PRELOAD");
    }

    QString umockdevDir() const { return dir_; }

private:
    QString readLine(int timeoutMs)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (!process_.canReadLine()) {
            if (process_.state() != QProcess::Running || deadline.hasExpired())
                return {};
            process_.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
        }
        return QString::fromUtf8(process_.readLine()).trimmed();
    }

    QString emulator_;
    QString preload_;
    QProcess process_;
    QString dir_;
    QByteArray saved_preload_;
    bool had_preload_ = false;
};
