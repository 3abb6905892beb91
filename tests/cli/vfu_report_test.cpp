// vfu report as a bench runs it, on generated records of three stations in a data folder of
// the test's own: the page of this station's file and, with --central, of the line's server
// (a PostgreSQL server of the test's own), read by Chromium; and what vfu says, with its exit
// code, when the options or the files keep it from a page, never leaving half a page behind.
#include "records/central_store.h"
#include "records/record_store.h"
#include "tests/support/headless_browser.h"
#include "tests/support/postgres_server.h"
#include "tests/support/record_generator.h"
#include "tests/support/vfu_test_support.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

#if defined(VFU_REPORT_SANITIZED) || defined(Q_OS_WIN)
// Fewer where each record's write is slow: a sanitizer tree, and Wine's file system.
constexpr int attempts = 200;
#else
constexpr int attempts = 1000;
#endif

// A tmpfs where there is one: the generator writes each record to the disk, as the programs do.
QString quick_folder()
{
    return QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm/vfu-report-XXXXXX")
                                                     : QDir::tempPath() + "/vfu-report-XXXXXX";
}

// What the page shows of a figure, by its data-figure name; -1 when it shows none.
qint64 shown(const QString& page, const QString& figure)
{
    const QRegularExpression value(
        QStringLiteral("data-figure=\"%1\" data-value=\"(\\d+)\"").arg(figure));
    const QRegularExpressionMatch match = value.match(page);
    return match.hasMatch() ? match.captured(1).toLongLong() : -1;
}

int charts_in(const QString& page)
{
    return int(page.count(QRegularExpression(
        QStringLiteral("<svg[^>]*class=\"chart\"[^>]*role=\"img\"[^>]*><title id="))));
}

QString read_all(const QString& file)
{
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? QString::fromUtf8(in.readAll()) : QString();
}

} // namespace

class VfuReportTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void localPage();
    void centralPage();
    void refused_data();
    void refused();

private:
    VfuRun vfu(const QStringList& arguments) { return run_vfu(arguments, env); }

    QTemporaryDir data{quick_folder()};
    QTemporaryDir pages;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    PostgresServer server;
};

void VfuReportTest::initTestCase()
{
    QVERIFY(data.isValid() && pages.isValid());
#ifndef Q_OS_WIN
    QVERIFY2(QFile::exists(browser_path), "Chromium is needed (Debian: chromium)");
#endif
    QVERIFY2(server.start(), qPrintable(server.error()));
    env.insert(QStringLiteral("XDG_DATA_HOME"), data.path());
    env.insert(QStringLiteral("PGPASSFILE"), server.passfile());
    env.remove(QStringLiteral("PGPASSWORD"));
    QString cause;
    QVERIFY2(write_generated_records(
                 data.filePath(QStringLiteral("vantelo-firmware-upgrade/records.sqlite")), attempts,
                 &cause),
             qPrintable(cause));
}

void VfuReportTest::localPage()
{
    const QString file = pages.filePath(QStringLiteral("local.html"));
    const VfuRun run = vfu({"report", "--html", file});
    QCOMPARE(run.errors, QString());
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(QString::fromUtf8(run.output), QStringLiteral("The report of %1 attempts is in %2.\n")
                                                .arg(attempts)
                                                .arg(QDir::toNativeSeparators(file)));
#ifdef Q_OS_WIN
    // No Linux browser from inside Wine: the page's own text (report_page_test reads the same
    // pages in Chromium on Linux).
    const QString dom = read_all(file);
#else
    const BrowserRun read = run_browser(file, {"--dump-dom"});
    QVERIFY2(read.ran, qPrintable(read.output.right(2000)));
    QVERIFY2(read.console_errors.isEmpty(), qPrintable(read.console_errors.join('\n')));
    const QString& dom = read.dom;
#endif
    QCOMPARE(charts_in(dom), 8);
    QCOMPARE(shown(dom, "attempts"), attempts);

    // The same page on standard output, for a pipe; only the time it was made differs.
    const VfuRun piped = vfu({"report", "--html", "-"});
    QCOMPARE(piped.exitCode, 0);
    static const QRegularExpression made(QStringLiteral("data-figure=\"made\">[^<]*<"));
    QCOMPARE(QString::fromUtf8(piped.output).remove(made), read_all(file).remove(made));
}

// Every station's records from the line's server, once they were sent as the programs send
// them.
void VfuReportTest::centralPage()
{
    QCOMPARE(vfu({"records", "central", server.address()}).exitCode, 0);
    const VfuRun sent = vfu({"records", "send"});
    QVERIFY2(sent.exitCode == 0, qPrintable(sent.errors));
    const QString file = pages.filePath(QStringLiteral("central.html"));
    const VfuRun run = vfu(
        {"report", "--central", "--since", "2026-12-15", "--until", "2026-12-16", "--html", file});
    QCOMPARE(run.errors, QString());
    QCOMPARE(run.exitCode, 0);
    const QString page = read_all(file);
    QCOMPARE(shown(page, "attempts"),
             server
                 .query("SELECT count(*) FROM unit_attempts WHERE started >= '2026-12-15Z' AND "
                        "started < '2026-12-17Z'")
                 .toLongLong());
    QVERIFY(page.contains("<dd data-figure=\"stations\">bench-1, bench-2, bench-3</dd>"));
    QVERIFY(page.contains(QStringLiteral("the records of every station of the line")));
    QCOMPARE(charts_in(page), 8);
    QVERIFY(vfu({"records", "central", "--off"}).exitCode == 0);
}

void VfuReportTest::refused_data()
{
    QTest::addColumn<QStringList>("arguments"); // %1: the folder of pages
    QTest::addColumn<QString>("central");       // set with records central first; empty: none
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("said"); // %1: the folder of pages; a prefix when it ends in "…"

    const QString usage = QStringLiteral("\nTry 'vfu --help'.\n");
    QTest::newRow("no page named")
        << QStringList{"report", "--since", "2026-12-15"} << QString() << 64
        << "vfu: report needs --html FILE (- for standard output)" + usage;
    QTest::newRow("a date that is none")
        << QStringList{"report", "--since", "2026-02-30", "--html", "%1/page.html"} << QString()
        << 64
        << "vfu: --since needs a date (2026-12-17) or an ISO 8601 date-time "
           "(2026-12-17T10:04:05Z; UTC when it names no zone), not '2026-02-30'" +
               usage;
    QTest::newRow("an end that is none")
        << QStringList{"report", "--until", "tomorrow", "--html", "%1/page.html"} << QString() << 64
        << "vfu: --until needs a date (2026-12-17) or an ISO 8601 date-time "
           "(2026-12-17T18:00:00Z; UTC when it names no zone), not 'tomorrow'" +
               usage;
    QTest::newRow("--until before --since")
        << QStringList{"report",     "--since", "2026-12-18",  "--until",
                       "2026-12-16", "--html",  "%1/page.html"}
        << QString() << 64
        << "vfu: report: the period from --since 2026-12-18T00:00:00Z to --until "
           "2026-12-17T00:00:00Z holds no time" +
               usage;
    QTest::newRow("a page that cannot be written")
        << QStringList{"report", "--html", "%1/no folder/page.html"} << QString() << 1
        << "vfu: the page cannot be written to %1/no folder/page.html: …";
    QTest::newRow("no central store set")
        << QStringList{"report", "--central", "--html", "%1/page.html"} << QString() << 1
        << "vfu: records are kept only on this station: no central store is set (vfu records "
           "central ADDRESS sets one)\n";
    QTest::newRow("a server that cannot be reached")
        << QStringList{"report", "--central", "--html", "%1/page.html"}
        << "postgresql://vfu@127.0.0.1:9/records?connect_timeout=2" << 1
        << "vfu: the line's records cannot be read from "
           "postgresql://vfu@127.0.0.1:9/records?connect_timeout=2: …";
}

// Nothing is written, not even half a page: a page there before stays as it was.
void VfuReportTest::refused()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, central);
    QFETCH(int, exitCode);
    QFETCH(QString, said);

    QTemporaryDir folder;
    const QString before = QStringLiteral("<p>the page of yesterday</p>");
    QFile old(folder.filePath("page.html"));
    QVERIFY(old.open(QIODevice::WriteOnly) && old.write(before.toUtf8()) > 0);
    old.close();
    if (!central.isEmpty())
        QCOMPARE(vfu({"records", "central", central}).exitCode, 0);
    for (QString& argument : arguments)
        argument.replace(QStringLiteral("%1"), folder.path());
    const VfuRun run = vfu(arguments);
    if (!central.isEmpty())
        QCOMPARE(vfu({"records", "central", "--off"}).exitCode, 0);

    QCOMPARE(run.exitCode, exitCode);
    QCOMPARE(run.output, QByteArray());
    // vfu names a file as the system writes it.
    if (said.contains(QStringLiteral("%1")))
        said = QDir::toNativeSeparators(said.replace(QStringLiteral("%1"), folder.path()));
    if (said.endsWith(QStringLiteral("…")))
        QVERIFY2(run.errors.startsWith(said.chopped(1)) && run.errors.endsWith('\n') &&
                     run.errors.count('\n') == 1,
                 qPrintable(run.errors));
    else
        QCOMPARE(run.errors, said);
    QCOMPARE(read_all(old.fileName()), before);
    QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{"page.html"});
}

QTEST_MAIN(VfuReportTest)
#include "vfu_report_test.moc"
