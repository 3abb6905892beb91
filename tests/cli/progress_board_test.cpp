// What the bench sees while units are handled: on a terminal one line per unit redrawn in
// place, in a log a plain line at each new stage only.
#include "cli/progress_board.h"

#include <QRegularExpression>
#include <QtTest>

namespace {

struct Update
{
    int unit;
    JobPhase phase;
    int percent;
};

} // namespace

Q_DECLARE_METATYPE(QList<Update>)

class ProgressBoardTest : public QObject
{
    Q_OBJECT

private slots:
    void output_data();
    void output();
    void timeLeft();
    void interjectedLines_data();
    void interjectedLines();
    void joinedUnits_data();
    void joinedUnits();
};

void ProgressBoardTest::output_data()
{
    QTest::addColumn<bool>("live");
    QTest::addColumn<QList<Update>>("updates");
    QTest::addColumn<QByteArray>("expected"); // after the lines the board starts with

    const QByteArray up = "\033[2A";
    const QByteArray clear = "\r\033[2K";
    QTest::newRow("log: a line at each new stage, none for its percentages")
        << false
        << QList<Update>{{1, JobPhase::identifying, -1},
                         {1, JobPhase::writing, 10},
                         {1, JobPhase::writing, 20},
                         {0, JobPhase::identifying, -1},
                         {1, JobPhase::reading_back, 0}}
        << QByteArray("B identifying\nB writing\nA identifying\nB reading back\n");
    QTest::newRow("terminal: every unit's line redrawn in place")
        << true << QList<Update>{{1, JobPhase::waiting_for_return, -1}}
        << up + clear + "A  waiting\n" + clear + "B  waiting for the unit to come back\n";
    // A stage whose percentage has not moved is not drawn again.
    QTest::newRow("terminal: nothing new, nothing drawn")
        << true << QList<Update>{{0, JobPhase::erasing, 0}, {0, JobPhase::erasing, 0}}
        << up + clear + "A  erasing  0%\n" + clear + "B  waiting\n";
}

void ProgressBoardTest::output()
{
    QFETCH(bool, live);
    QFETCH(QList<Update>, updates);
    QFETCH(QByteArray, expected);

    QByteArray written;
    ProgressBoard board({"A", "B"}, live, [&](const QByteArray& bytes) { written += bytes; });
    const QByteArray start = written;
    for (const Update& update : updates)
        board.update(update.unit, update.phase, update.percent);
    QCOMPARE(written.mid(start.size()), expected);
    QCOMPARE(start, live ? QByteArray("A  waiting\nB  waiting\n") : QByteArray());
}

// The result line takes the unit's place for good; the time left follows from the share done.
void ProgressBoardTest::timeLeft()
{
    QByteArray written;
    ProgressBoard board({"A"}, true, [&](const QByteArray& bytes) { written = bytes; });
    board.update(0, JobPhase::writing, 0);
    QTest::qWait(200);
    board.update(0, JobPhase::writing, 10);
    const QRegularExpression left(QStringLiteral("A  writing  10%, 0:0[2-9] left\n$"));
    QVERIFY2(left.match(QString::fromUtf8(written)).hasMatch(), written.constData());

    board.finish(0, QStringLiteral("A  upgraded  1.0 s"));
    QCOMPARE(written, QByteArray("\033[1A\r\033[2KA  upgraded  1.0 s\n"));
}

void ProgressBoardTest::interjectedLines_data()
{
    QTest::addColumn<bool>("live");
    QTest::addColumn<QByteArray>("expected"); // after the lines the board starts with

    const QByteArray up = "\033[2A";
    const QByteArray clear = "\r\033[2K";
    QTest::newRow("log: the line as it is") << false << QByteArray("vfu: stopping\n");
    // The stop's message must not be drawn over by the next redraw: it stands above the units.
    QTest::newRow("terminal: above the units' lines")
        << true
        << up + clear + "\n" + clear + "\n" + up + "vfu: stopping\n" + clear + "A  waiting\n" +
               clear + "B  waiting\n";
}

void ProgressBoardTest::interjectedLines()
{
    QFETCH(bool, live);
    QFETCH(QByteArray, expected);

    QByteArray written;
    ProgressBoard board({"A", "B"}, live, [&](const QByteArray& bytes) { written += bytes; });
    const int start = written.size();
    board.interject([&] { written += "vfu: stopping\n"; });
    QCOMPARE(written.mid(start), expected);
}

void ProgressBoardTest::joinedUnits_data()
{
    QTest::addColumn<bool>("live");
    QTest::addColumn<QByteArray>("expected");

    const QByteArray clear = "\r\033[2K";
    QTest::newRow("log: the lines as they come")
        << false
        << QByteArray("B identifying\nA  upgraded  1.0 s\nB  verified  0.5 s\nvfu: stop\n");
    // Once the unit above has its result line, only the lines below it are redrawn: a board
    // that units keep joining must not outgrow the terminal.
    QTest::newRow("terminal: finished lines on top stand for good")
        << true
        << "A  waiting\nB  waiting\n\033[2A" + clear + "A  waiting\n" + clear +
               "B  identifying\n\033[2A" + clear + "A  upgraded  1.0 s\n" + clear +
               "B  identifying\n\033[1A" + clear + "B  verified  0.5 s\nvfu: stop\n";
}

void ProgressBoardTest::joinedUnits()
{
    QFETCH(bool, live);
    QFETCH(QByteArray, expected);

    QByteArray written;
    ProgressBoard board({"A"}, live, [&](const QByteArray& bytes) { written += bytes; });
    QCOMPARE(board.add("B"), 1);
    board.update(1, JobPhase::identifying, -1);
    board.finish(0, QStringLiteral("A  upgraded  1.0 s"));
    board.finish(1, QStringLiteral("B  verified  0.5 s"));
    board.interject([&] { written += "vfu: stop\n"; });
    QCOMPARE(written, expected);
}

QTEST_GUILESS_MAIN(ProgressBoardTest)
#include "progress_board_test.moc"
