// EmulatedBus: runs an emulated bus of tests/emulated_unit and points every child process that
// the test starts afterwards at it, so that dfu-util finds the emulated units instead of the
// machine's USB bus. The bus program names its bus in its first line, NAME=value: the
// umockdev emulator (dfu_unit_emulator, the default) UMOCKDEV_DIR, which works with the preload
// library; the state-folder bus (usb_state_bus) VFU_EMULATED_USB, which works with the
// emulated libusb found through the library path.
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
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QThread>

#include <vector>

#ifndef VFU_DFU_UNIT_EMULATOR
#define VFU_DFU_UNIT_EMULATOR ""
#endif
#ifndef VFU_UMOCKDEV_PRELOAD
#define VFU_UMOCKDEV_PRELOAD ""
#endif

class EmulatedBus
{
public:
    // An empty `preload` or `libraryPath` leaves LD_PRELOAD or LD_LIBRARY_PATH as they are.
    explicit EmulatedBus(QString emulator = QStringLiteral(VFU_DFU_UNIT_EMULATOR),
                         QString preload = QStringLiteral(VFU_UMOCKDEV_PRELOAD),
                         QString libraryPath = {})
        : emulator_(std::move(emulator)), preload_(std::move(preload)),
          library_path_(std::move(libraryPath))
    {
    }
    ~EmulatedBus() { stop(); }
    EmulatedBus(const EmulatedBus&) = delete;
    EmulatedBus& operator=(const EmulatedBus&) = delete;

    // Starts the emulator with `arguments` and waits for its bus. On success the process
    // environment carries the bus's variable (and LD_PRELOAD or LD_LIBRARY_PATH, when given)
    // until stop().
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
        const auto ready =
            QRegularExpression(QStringLiteral("^([A-Z_]+)=(.+)$")).match(readLine(timeoutMs));
        if (!ready.hasMatch()) {
            stop();
            return false;
        }
        dir_ = ready.captured(2);
        setForChildren(ready.captured(1).toLatin1(), dir_.toLocal8Bit());
        if (!preload_.isEmpty())
            setForChildren("LD_PRELOAD", preload_.toLocal8Bit());
        if (!library_path_.isEmpty())
            setForChildren("LD_LIBRARY_PATH", library_path_.toLocal8Bit());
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

    // After a leave: waits until unit `unit` is on the bus under a device number other than
    // devnumBefore. Right after the tool has ended the unit may not have dropped off yet, and
    // waitPresent() would answer for the old device at once. The new number, or -1.
    int waitReturn(int devnumBefore, int timeoutMs = 10000, int unit = 0)
    {
        const QDeadlineTimer deadline(timeoutMs);
        do {
            // Both fields from one answer: the unit may come back between two status requests,
            // and a number read while it was away (0) would pass for the new one.
            const QString answer = command(QStringLiteral("status %1").arg(unit));
            const int devnum = field(answer, QStringLiteral("devnum")).toInt();
            if (field(answer, QStringLiteral("present")) == QLatin1String("1") && devnum > 0 &&
                devnum != devnumBefore)
                return devnum;
            QThread::msleep(50);
        } while (!deadline.hasExpired());
        return -1;
    }

    // One field of the "status" answer, such as "devnum" or "present".
    QString status(const QString& name, int unit = 0)
    {
        return field(command(QStringLiteral("status %1").arg(unit)), name);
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
        dir_.clear();
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->wasSet)
                qputenv(it->name.constData(), it->value);
            else
                qunsetenv(it->name.constData());
        }
        saved_.clear();
    }

    // The folder the bus named: umockdev's test bed, or the state folder.
    QString umockdevDir() const { return dir_; }

private:
    // One name=value field of an answer such as "ok present=1 devnum=5 ...".
    static QString field(const QString& answer, const QString& name)
    {
        for (const QString& word : answer.split(QLatin1Char(' ')))
            if (word.startsWith(name + QLatin1Char('=')))
                return word.mid(name.size() + 1);
        return {};
    }

    struct SavedVariable
    {
        QByteArray name;
        QByteArray value;
        bool wasSet;
    };

    void setForChildren(const QByteArray& name, const QByteArray& value)
    {
        saved_.push_back({name, qgetenv(name.constData()), qEnvironmentVariableIsSet(name)});
        qputenv(name.constData(), value);
    }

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
    QString library_path_;
    QProcess process_;
    QString dir_;
    std::vector<SavedVariable> saved_; // what the variables were before start()
};
