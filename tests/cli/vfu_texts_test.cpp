// What vfu says when the server refuses: the server's words of several lines made one line for
// a message.
#include "records/central_store.h"

#include <QtTest>

class VfuTextsTest : public QObject
{
    Q_OBJECT

private slots:
    void serverWords_data();
    void serverWords();
};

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
