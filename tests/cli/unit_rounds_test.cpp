// Which units the bench mode takes from each listing of the bus: every unit once while it stays
// plugged in, and again once it has been unplugged and plugged in again.
#include "cli/unit_rounds.h"

#include <QtTest>

class UnitRoundsTest : public QObject
{
    Q_OBJECT

private slots:
    void due_data();
    void due();
};

void UnitRoundsTest::due_data()
{
    // Steps: "list SERIALS -> DUE" lists the bus at once, "begin" begins a listing whose result
    // "listed SERIALS -> DUE" comes later; "start S", "end S" (still on the bus or not known)
    // and "gone S" (it left the bus during its job). SERIALS and DUE are comma-separated.
    QTest::addColumn<QStringList>("steps");

    QTest::newRow("a unit once while it stays")
        << QStringList{"list A -> A", "start A", "list A -> ", "end A", "list A -> ", "list A -> "};
    QTest::newRow("several units, each once")
        << QStringList{"list A,B -> A,B", "start B", "list A,B -> A", "end B", "list A,B -> A"};
    QTest::newRow("unplugged and plugged in again: a new round")
        << QStringList{"list A -> A", "start A", "end A", "list  -> ", "list A -> A"};
    QTest::newRow("its own leave and return during the job: no new round")
        << QStringList{"list A -> A", "start A", "list  -> ", "list A -> ", "end A", "list A -> "};
    // The unit was away for its restart when that listing ran: it never left in its round.
    QTest::newRow("a listing begun before the job ended leaves the round open")
        << QStringList{"list A -> A", "start A", "begin", "end A", "listed  -> ", "list A -> "};
    QTest::newRow("cut during its write: due once back")
        << QStringList{"list A -> A", "start A", "gone A", "list A -> A"};
}

void UnitRoundsTest::due()
{
    QFETCH(QStringList, steps);

    UnitRounds rounds;
    int ticket = 0;
    const auto serials = [](const QString& text) {
        return text.trimmed().split(QLatin1Char(','), Qt::SkipEmptyParts);
    };
    for (const QString& step : steps) {
        const QString word = step.section(QLatin1Char(' '), 0, 0);
        const QString rest = step.section(QLatin1Char(' '), 1);
        if (word == "begin") {
            ticket = rounds.begin_listing();
        } else if (word == "list" || word == "listed") {
            if (word == "list")
                ticket = rounds.begin_listing();
            const QStringList listed = serials(rest.section("->", 0, 0));
            QCOMPARE(rounds.due(listed, ticket), serials(rest.section("->", 1)));
        } else if (word == "start") {
            rounds.start(rest);
        } else {
            QVERIFY2(word == "end" || word == "gone", qPrintable(step));
            rounds.end(rest, word == "gone");
        }
    }
}

QTEST_GUILESS_MAIN(UnitRoundsTest)
#include "unit_rounds_test.moc"
