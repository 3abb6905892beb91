// What vfu says when there is nothing to show or the server refuses: a history filter that no
// record matches (read by the real vfu from the history fixture's records), and the server's
// words of several lines made one line for a message.
#include "records/central_store.h"
#include "tests/support/vfu_test_support.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

class VfuTextsTest : public QObject
{
    Q_OBJECT

private slots:
    void historyMatchesNothing_data();
    void historyMatchesNothing();
    void serverWords_data();
    void serverWords();
};

void VfuTextsTest::historyMatchesNothing_data()
{
    QTest::addColumn<bool>("fixture");
    QTest::addColumn<QStringList>("filter");
    QTest::addColumn<QString>("said"); // %1: the records file

    // The fixture holds five records: upgraded (sent), failed, refused, cut and interrupted.
    const QString none = QStringLiteral("no attempt matches %2 in %1, which holds 5 records");
    QTest::newRow("a serial not on record")
        << true << QStringList{"-S", "0A0B0C0D0E0F"} << none.arg("%1", "--serial 0A0B0C0D0E0F");
    QTest::newRow("a result not on record")
        << true << QStringList{"--result", "verified"} << none.arg("%1", "--result verified");
    // The day stands for its start in UTC: the text says so.
    QTest::newRow("a day after every record") << true << QStringList{"--since", "2026-01-01"}
                                              << none.arg("%1", "--since 2026-01-01T00:00:00Z");
    // Each part matches records of its own, but none matches both; the serial as given.
    QTest::newRow("serial and result")
        << true << QStringList{"--result", "failed", "-S", "3276365e3336"}
        << none.arg("%1", "--serial 3276365e3336 --result failed");
    QTest::newRow("the sent one, unsent") << true << QStringList{"--unsent", "--result", "upgraded"}
                                          << none.arg("%1", "--result upgraded --unsent");
    // No record at all: the filter is not what keeps them from showing.
    QTest::newRow("a filter on an empty file") << false << QStringList{"--result", "failed"}
                                               << QStringLiteral("no attempt on record in %1");
}

// The output stays empty for a script; standard error says why, and that the file is not empty.
void VfuTextsTest::historyMatchesNothing()
{
    QFETCH(bool, fixture);
    QFETCH(QStringList, filter);
    QFETCH(QString, said);

    QTemporaryDir data;
    QVERIFY(data.isValid());
    const QString file = data.filePath("vantelo-firmware-upgrade/records.sqlite");
    if (fixture) {
        QVERIFY(QDir().mkpath(QFileInfo(file).absolutePath()));
        QProcess writer;
        writer.start(QStringLiteral(VFU_HISTORY_FIXTURE), {file});
        QVERIFY(writer.waitForFinished(60000));
        QVERIFY2(writer.exitCode() == 0, writer.readAllStandardError().constData());
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_DATA_HOME", data.path());

    const VfuRun run = run_vfu(QStringList{"history"} + filter, env);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.output, QByteArray());
    QCOMPARE(run.errors, "vfu: " + said.arg(QDir::toNativeSeparators(file)) + "\n");
}

void VfuTextsTest::serverWords_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("said");

    // libpq 15 on a server that is not there: the refusal, then its hint, indented.
    QTest::newRow("refusal and hint")
        << "connection to server at \"127.0.0.1\", port 5433 failed: Connection refused\n"
           "\tIs the server running on that host and accepting TCP/IP connections?\n"
        << "connection to server at \"127.0.0.1\", port 5433 failed: Connection refused; Is the "
           "server running on that host and accepting TCP/IP connections?";
    // One such message per address of the host: a line that ends a sentence needs no "; ".
    QTest::newRow("one message per address")
        << "connection to server at \"localhost\" (::1), port 5433 failed: Connection refused\n"
           "\tIs the server running on that host and accepting TCP/IP connections?\n"
           "connection to server at \"localhost\" (127.0.0.1), port 5433 failed: timeout "
           "expired\n"
        << "connection to server at \"localhost\" (::1), port 5433 failed: Connection refused; Is "
           "the server running on that host and accepting TCP/IP connections? connection to "
           "server at \"localhost\" (127.0.0.1), port 5433 failed: timeout expired";
    QTest::newRow("a line of its own, its blanks made single")
        << "FATAL:  password authentication failed for user \"vfu\"\n"
        << "FATAL: password authentication failed for user \"vfu\"";
    QTest::newRow("a line that ends in a stop")
        << "root certificate file \"/x.crt\" does not exist.\r\n\r\n"
           "Either provide the file or change sslmode.\r\n"
        << "root certificate file \"/x.crt\" does not exist. Either provide the file or change "
           "sslmode.";
    QTest::newRow("nothing") << " \n\t\n" << QString();
}

void VfuTextsTest::serverWords()
{
    QFETCH(QString, given);
    QFETCH(QString, said);

    QCOMPARE(one_line_server_words(given), said);
}

QTEST_GUILESS_MAIN(VfuTextsTest)
#include "vfu_texts_test.moc"
