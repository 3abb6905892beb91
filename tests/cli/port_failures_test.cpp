// How many attempts in a row at one place on one station the connection broke off, as this
// station's records tell it.
#include "cli/port_failures.h"

#include <QtTest>

namespace {

const QString stall = QStringLiteral(
    "dfuse_download: libusb_control_transfer returned -9 (LIBUSB_ERROR_PIPE); Error during "
    "download");
const QString pulled = QStringLiteral(
    "dfuse_download: libusb_control_transfer returned -4 (LIBUSB_ERROR_NO_DEVICE); Error during "
    "download");

// One ended record: "<result> <path> <station> <words>" in a row of the table, words a name.
AttemptRecord record(const QString& result, const QString& path, const QString& station,
                     const QString& words)
{
    AttemptRecord r;
    r.ended = true;
    r.start.bus_path = path;
    r.start.station = station;
    r.end.result = result == "cut"        ? AttemptResult::cut
                   : result == "upgraded" ? AttemptResult::upgraded
                   : result == "verified" ? AttemptResult::verified
                                          : AttemptResult::failed;
    r.end.tool_words = words == "stall" ? stall : words == "pulled" ? pulled : QString();
    return r;
}

QList<AttemptRecord> records(const QStringList& rows)
{
    QList<AttemptRecord> list;
    for (const QString& row : rows) {
        const QStringList f = row.split(' ');
        list << record(f.at(0), f.at(1), f.at(2), f.value(3));
    }
    return list;
}

} // namespace

class PortFailuresTest : public QObject
{
    Q_OBJECT

private slots:
    void sinceSuccess_data()
    {
        QTest::addColumn<QStringList>("rows"); // oldest first
        QTest::addColumn<int>("failures");     // at 1-1

        QTest::newRow("none") << QStringList{} << 0;
        QTest::newRow("one stall") << QStringList{"failed 1-1 a stall"} << 1;
        QTest::newRow("a stall and a cut by a stall")
            << QStringList{"failed 1-1 a stall", "cut 1-1 a stall"} << 2;
        QTest::newRow("an upgrade between starts the count again")
            << QStringList{"failed 1-1 a stall", "upgraded 1-1 a", "failed 1-1 a stall"} << 1;
        QTest::newRow("a verification between too")
            << QStringList{"failed 1-1 a stall", "verified 1-1 a", "failed 1-1 a stall"} << 1;
        QTest::newRow("a pulled unit neither counts nor ends the row")
            << QStringList{"failed 1-1 a stall", "cut 1-1 a pulled", "failed 1-1 a stall"} << 2;
        QTest::newRow("another place counts apart")
            << QStringList{"failed 1-2 a stall", "failed 1-1 a stall", "upgraded 1-2 a"} << 1;
        QTest::newRow("another station's records count apart")
            << QStringList{"failed 1-1 b stall", "failed 1-1 a stall"} << 1;
    }
    void sinceSuccess()
    {
        QFETCH(QStringList, rows);
        QTEST(port_failures_since_success(records(rows), QStringLiteral("1-1")), "failures");
    }

    void advice_data()
    {
        QTest::addColumn<int>("result"); // UnitResult
        QTest::addColumn<QString>("words");
        QTest::addColumn<int>("inARow");
        QTest::addColumn<bool>("advised");

        const int failed = int(UnitResult::failed);
        QTest::newRow("first failure") << failed << stall << 1 << false;
        QTest::newRow("second failure") << failed << stall << 2 << true;
        QTest::newRow("second cut") << int(UnitResult::cut) << stall << 2 << true;
        QTest::newRow("failure of another kind") << failed << pulled << 2 << false;
        QTest::newRow("upgraded") << int(UnitResult::upgraded) << QString() << 2 << false;
    }
    void advice()
    {
        QFETCH(int, result);
        QFETCH(QString, words);
        QFETCH(int, inARow);
        QFETCH(bool, advised);
        UnitOutcome outcome;
        outcome.result = UnitResult(result);
        outcome.tool_words = words;
        outcome.fix = QStringLiteral("Disconnect it and connect it again.");

        advise_other_port(outcome, inARow);

        QCOMPARE(outcome.fix, advised ? QStringLiteral("Transfers to this unit failed twice on "
                                                       "this USB port. Connect it to another "
                                                       "port, directly (not through a hub).")
                                      : QStringLiteral("Disconnect it and connect it again."));
    }
};

QTEST_GUILESS_MAIN(PortFailuresTest)
#include "port_failures_test.moc"
