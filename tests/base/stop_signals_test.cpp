// The stop signals arrive through the event loop, by name; a signal ignored at the start stays
// ignored; the default handling comes back when the object goes.
#include "base/stop_signals.h"

#include "tests/support/log_capture.h"

#include <QSignalSpy>
#include <QtTest>

#include <csignal>

class StopSignalsTest : public QObject
{
    Q_OBJECT

private slots:
    void signal_arrives_by_name_data();
    void signal_arrives_by_name();
    void ignored_signal_stays_ignored();
};

void StopSignalsTest::signal_arrives_by_name_data()
{
    QTest::addColumn<int>("signo");
    QTest::addColumn<QString>("name");
    QTest::newRow("SIGINT") << int(SIGINT) << "SIGINT";
    QTest::newRow("SIGTERM") << int(SIGTERM) << "SIGTERM";
    QTest::newRow("SIGHUP") << int(SIGHUP) << "SIGHUP";
}

void StopSignalsTest::signal_arrives_by_name()
{
    QFETCH(int, signo);
    QFETCH(QString, name);
    LogCapture log;
    {
        StopSignals stop_signals;
        QSignalSpy spy(&stop_signals, &StopSignals::received);
        QCOMPARE(raise(signo), 0);
        QVERIFY(spy.isEmpty()); // nothing happens inside the handler
        QTRY_COMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toString(), name);
    }
    QCOMPARE(log.lines(), QStringList("Received " + name + " - stopping as on a quit request"));
    struct sigaction now = {};
    sigaction(signo, nullptr, &now);
    QVERIFY(now.sa_handler == SIG_DFL);
}

// Started under nohup, the program outlives the terminal.
void StopSignalsTest::ignored_signal_stays_ignored()
{
    signal(SIGHUP, SIG_IGN);
    StopSignals stop_signals;
    QSignalSpy spy(&stop_signals, &StopSignals::received);
    QCOMPARE(raise(SIGHUP), 0);
    QTest::qWait(100);
    QVERIFY(spy.isEmpty());
    signal(SIGHUP, SIG_DFL);
}

QTEST_GUILESS_MAIN(StopSignalsTest)
#include "stop_signals_test.moc"
