// The report's page from generated records of a line of three stations in a week (every
// result, the reasons and the tool's words that the programs record), read by Chromium as a
// person's browser reads it: no error on its console, every chart there with its title, and
// each figure that the page shows equal to the test's own count in SQL on the same file. The
// week's page is also saved as a screenshot in the test's output folder, to look at, and printed
// to PDF on A4 sheets.
#include "base/language.h"
#include "records/record_store.h"
#include "report/local_figures.h"
#include "report/report_charts.h"
#include "report/report_page.h"
#include "report/unit_pace.h"
#include "resources/resource_registration.h"
#include "tests/support/headless_browser.h"
#include "tests/support/record_generator.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

namespace {

// Fewer records in a sanitizer tree, where everything takes about five times as long.
#ifdef VFU_REPORT_SANITIZED
constexpr int attempts = 300;
#else
constexpr int attempts = 1500;
#endif

const QString week_row = QStringLiteral("the week, every station");

// The charts that a page with attempts holds, by their ids.
const QStringList chart_ids = {"chart-attempts", "chart-yield",   "chart-reasons", "chart-phase-0",
                               "chart-phase-1",  "chart-phase-2", "chart-phase-3", "chart-ports"};

// A tmpfs where there is one: the generator writes each record to the disk, as the programs do.
QString quick_folder()
{
    return QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm/vfu-report-XXXXXX")
                                                     : QDir::tempPath() + "/vfu-report-XXXXXX";
}

QDateTime utc(const char* text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate).toUTC();
}

} // namespace

class ReportPageTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void page_data();
    void page();
    void languages_data();
    void languages();

private:
    // The figure as the test counts it in SQL, for the records that filter takes.
    qint64 counted(const QString& figure, const ReportFilter& filter);
    qint64 scalar(const QString& statement, const ReportFilter& filter);

    QTemporaryDir folder{quick_folder()};
    QString file;
};

void ReportPageTest::initTestCase()
{
    QVERIFY(folder.isValid());
    register_resources(); // the translations
    QVERIFY2(QFile::exists(browser_path), "Chromium is needed (Debian: chromium)");
    file = folder.filePath(QStringLiteral("records.sqlite"));
    QString cause;
    QVERIFY2(write_generated_records(file, attempts, &cause), qPrintable(cause));
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("count"));
    db.setDatabaseName(file);
    QVERIFY(db.open());
    QDir().mkpath(QStringLiteral(VFU_REPORT_OUTPUT));
}

void ReportPageTest::cleanupTestCase()
{
    QSqlDatabase::database(QStringLiteral("count")).close();
    QSqlDatabase::removeDatabase(QStringLiteral("count"));
}

// The records that the filter takes, as a table "r" of their start's and end's columns, with
// the result of an attempt that never ended as interrupted.
qint64 ReportPageTest::scalar(const QString& statement, const ReportFilter& filter)
{
    QString where = QStringLiteral("1");
    if (filter.since.isValid())
        where += QStringLiteral(" AND s.started_ms >= %1").arg(filter.since.toMSecsSinceEpoch());
    if (filter.until.isValid())
        where += QStringLiteral(" AND s.started_ms < %1").arg(filter.until.toMSecsSinceEpoch());
    if (!filter.station.isEmpty())
        where += QStringLiteral(" AND s.station = '%1'").arg(filter.station);
    const QString records =
        QStringLiteral("WITH r AS (SELECT upper(s.serial) AS unit, s.started_ms AS started, "
                       "coalesce(e.result, 'interrupted') AS result FROM attempt_starts s "
                       "LEFT JOIN attempt_ends e ON e.id = s.id WHERE %1) ")
            .arg(where);
    QSqlQuery query(QSqlDatabase::database(QStringLiteral("count")));
    if (!query.exec(records + statement) || !query.next()) {
        qWarning() << query.lastError().text() << statement;
        return -1;
    }
    return query.value(0).toLongLong();
}

qint64 ReportPageTest::counted(const QString& figure, const ReportFilter& filter)
{
    if (figure == QLatin1String("attempts"))
        return scalar(QStringLiteral("SELECT count(*) FROM r"), filter);
    if (figure == QLatin1String("units"))
        return scalar(QStringLiteral("SELECT count(DISTINCT unit) FROM r"), filter);
    if (figure.startsWith(QLatin1String("result-")))
        return scalar(
            QStringLiteral("SELECT count(*) FROM r WHERE result = '%1'").arg(figure.mid(7)),
            filter);
    if (figure == QLatin1String("busiest-hour-units"))
        return scalar(QStringLiteral("SELECT coalesce(max(n), 0) FROM (SELECT count(DISTINCT unit) "
                                     "AS n FROM r GROUP BY started / 3600000)"),
                      filter);
    const QString whole = QStringLiteral("result IN ('upgraded', 'verified')");
    if (figure == QLatin1String("first-pass-units"))
        return scalar(QStringLiteral("SELECT count(*) FROM r JOIN (SELECT unit, min(started) AS "
                                     "first FROM r GROUP BY unit) f ON f.unit = r.unit AND "
                                     "f.first = r.started WHERE %1")
                          .arg(whole),
                      filter);
    if (figure == QLatin1String("units-to-look-at"))
        return scalar(QStringLiteral("SELECT count(*) FROM r JOIN (SELECT unit, max(started) AS "
                                     "last FROM r GROUP BY unit) l ON l.unit = r.unit AND "
                                     "l.last = r.started WHERE NOT %1")
                          .arg(whole),
                      filter);
    return -1;
}

void ReportPageTest::page_data()
{
    QTest::addColumn<QDateTime>("since");
    QTest::addColumn<QDateTime>("until");
    QTest::addColumn<QString>("station");
    QTest::addColumn<bool>("empty");

    QTest::newRow(qPrintable(week_row)) << QDateTime() << QDateTime() << QString() << false;
    QTest::newRow("one station") << QDateTime() << QDateTime() << "bench-2" << false;
    QTest::newRow("one day, by the hour")
        << utc("2026-12-16T00:00:00Z") << utc("2026-12-17T00:00:00Z") << QString() << false;
    QTest::newRow("a period without attempts")
        << utc("2027-01-01T00:00:00Z") << QDateTime() << QString() << true;
    QTest::newRow("a station without attempts") << QDateTime() << QDateTime() << "bench-9" << true;
}

void ReportPageTest::page()
{
    QFETCH(QDateTime, since);
    QFETCH(QDateTime, until);
    QFETCH(QString, station);
    QFETCH(bool, empty);

    const ReportFilter filter{since, until, station};
    ReportFigures figures;
    QString cause;
    QVERIFY2(count_local_figures(file, filter, &figures, &cause), qPrintable(cause));
    const QList<ReportChart> charts = report_charts(figures, unit_pace_ms(236556));
    const ReportContext context{false, filter, QDateTime::currentDateTimeUtc(), "en"};
    const QString name =
        QString::fromLatin1(QTest::currentDataTag()).replace(QRegularExpression("\\W+"), "-");
    const QString page_file = QStringLiteral(VFU_REPORT_OUTPUT "/%1.html").arg(name);
    QFile out(page_file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(report_page(figures, charts, context).toUtf8());
    out.close();

    const BrowserRun read = run_browser(page_file, {"--dump-dom"});
    QVERIFY2(read.ran, qPrintable(read.output.right(2000)));
    QVERIFY2(read.console_errors.isEmpty(), qPrintable(read.console_errors.join('\n')));

    // Every chart, each with a title that screen readers announce.
    QStringList found;
    static const QRegularExpression svg(
        QStringLiteral("<svg[^>]*id=\"(chart-[\\w-]+)\"[^>]*role=\"img\"[^>]*>\\s*<title "
                       "id=\"\\1-title\">([^<]+)</title>"));
    for (auto match = svg.globalMatch(read.dom); match.hasNext();)
        found << match.next().captured(1);
    QCOMPARE(found, empty ? QStringList() : chart_ids);

    // Each figure as the page shows it, against the test's own count.
    static const QRegularExpression shown(
        QStringLiteral("data-figure=\"([\\w-]+)\" data-value=\"(-?\\d+)\""));
    QStringList compared;
    for (auto match = shown.globalMatch(read.dom); match.hasNext();) {
        const auto m = match.next();
        const qint64 expected = counted(m.captured(1), filter);
        if (expected < 0)
            continue; // a figure without a count of its own (the carried revision)
        QVERIFY2(m.captured(2).toLongLong() == expected,
                 qPrintable(QStringLiteral("%1: the page shows %2, SQL counts %3")
                                .arg(m.captured(1), m.captured(2))
                                .arg(expected)));
        compared << m.captured(1);
    }
    if (empty) {
        QCOMPARE(compared, QStringList{"attempts"});
        QVERIFY(read.dom.contains(QStringLiteral("No attempt on record in this period.")));
        return;
    }
    for (const char* figure : {"attempts", "units", "busiest-hour-units", "result-upgraded",
                               "result-verified", "result-refused", "result-failed", "result-cut",
                               "result-interrupted", "units-to-look-at"})
        QVERIFY2(compared.contains(QLatin1String(figure)), figure);
    // The yield's share, from its two counts.
    const double yield =
        100.0 * double(counted("first-pass-units", filter)) / double(counted("units", filter));
    QVERIFY(read.dom.contains(QStringLiteral("data-figure=\"first-pass-yield\" data-value=\"%1\"")
                                  .arg(QString::number(yield, 'f', 1))));

    if (QString::fromLatin1(QTest::currentDataTag()) == week_row) {
        const QString png = QStringLiteral(VFU_REPORT_OUTPUT "/%1.png").arg(name);
        QFile::remove(png);
        const BrowserRun shot =
            run_browser(page_file, {"--screenshot=" + png, "--window-size=800,3400"});
        QVERIFY2(shot.ran && QFile::exists(png), qPrintable(shot.output.right(2000)));

        // Printed, as a supervisor files it: A4 sheets (595 x 842 points), more than one.
        const QString pdf = QStringLiteral(VFU_REPORT_OUTPUT "/%1.pdf").arg(name);
        QFile::remove(pdf);
        const BrowserRun printed =
            run_browser(page_file, {"--print-to-pdf=" + pdf, "--no-pdf-header-footer"});
        QFile sheets(pdf);
        QVERIFY2(printed.ran && sheets.open(QIODevice::ReadOnly),
                 qPrintable(printed.output.right(2000)));
        // Binary streams hold NUL bytes, where fromLatin1() would stop.
        const QString boxes = QString::fromLatin1(sheets.readAll().replace('\0', ' '));
        static const QRegularExpression media_box(
            QStringLiteral("/MediaBox \\[0 0 ([0-9.]+) ([0-9.]+)\\]"));
        int pages = 0;
        for (auto box = media_box.globalMatch(boxes); box.hasNext(); ++pages) {
            const QRegularExpressionMatch sheet = box.next();
            QCOMPARE(qRound(sheet.captured(1).toDouble()), 595);
            QCOMPARE(qRound(sheet.captured(2).toDouble()), 842);
        }
        QVERIFY2(pages > 1, qPrintable(QString::number(pages)));
    }
}

// The page in the user's language: its words and its charts' titles and axes, the result names,
// the reasons and the tool's words as the records keep them.
void ReportPageTest::languages_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QStringList>("shown");

    QTest::newRow("German") << "de" << QStringList{"<html lang=\"de\">",       "Upgrade-Bericht",
                                                   "Versuche pro Tag</title>", "Zu prüfende Geräte",
                                                   ">upgraded</div>",          "Seriennummer"};
    QTest::newRow("French") << "fr"
                            << QStringList{"<html lang=\"fr\">",
                                           "Rapport de mise à jour",
                                           "Tentatives par jour</title>",
                                           "Appareils à examiner",
                                           ">cut</div>",
                                           "Numéro de série"};
}

void ReportPageTest::languages()
{
    QFETCH(QString, language);
    QFETCH(QStringList, shown);

    QTranslator translator;
    QVERIFY(load_translation(translator, {language}));
    QCoreApplication::installTranslator(&translator);
    ReportFigures figures;
    QString cause;
    QVERIFY2(count_local_figures(file, {}, &figures, &cause), qPrintable(cause));
    const QString page = report_page(figures, report_charts(figures, unit_pace_ms(236556)),
                                     {false, {}, QDateTime::currentDateTimeUtc(), language});
    QCoreApplication::removeTranslator(&translator);
    for (const QString& text : shown)
        QVERIFY2(page.contains(text), qPrintable(text));
    QVERIFY(page.contains(figures.to_look_at.first().reason.toHtmlEscaped()));
}

QTEST_MAIN(ReportPageTest)
#include "report_page_test.moc"
