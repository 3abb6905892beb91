// "vfu history" as a bench reads it: the executable prints the records that the store holds in
// a data folder of the test's own, as lines, JSON Lines and CSV, picks them by the filters and
// refuses a wrong command line or a file it cannot read.
#include "base/instance_lock.h"
#include "records/record_store.h"
#include "tests/support/vfu_test_support.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The fixture's records (history_fixture.cpp), oldest first, and the one the test keeps running.
const QStringList all_ids = {"a", "b", "c", "d", "e", "f"};

// In the sorted order in which QJsonObject::keys() returns them, because jsonLines compares the
// two lists as they stand. A new key goes in at its alphabetical place. csvRows takes the same
// list without "format", which the CSV does not carry.
const QStringList json_keys = {"bus_path",
                               "carried_revision",
                               "ended",
                               "first_difference",
                               "format",
                               "front_end",
                               "front_end_version",
                               "id",
                               "identify_ms",
                               "image_sha256",
                               "operator",
                               "product",
                               "product_type",
                               "readback_ms",
                               "readback_sha256",
                               "reason",
                               "result",
                               "return_ms",
                               "revision_after",
                               "revision_before",
                               "seconds",
                               "sent",
                               "serial",
                               "started",
                               "station",
                               "tool_exit_code",
                               "tool_version",
                               "tool_words",
                               "write_ms"};

// The path below XDG_DATA_HOME at which the executable is expected to look. The fixture, the
// running store, the damaged file and the expected messages all take it from here, so the folder
// and file name change in one place.
QString records_file(const QString& data_home)
{
    return data_home + "/vantelo-firmware-upgrade/records.sqlite";
}

// RFC 4180, as a script's CSV reader takes it: quoted fields may hold commas, doubled quotes
// and line breaks.
QList<QStringList> parse_csv(const QString& text)
{
    // A row is added only at a line break outside quotes, so text after the last line break is
    // dropped and every counted row was properly ended. For example, the line a,"say ""x"", y"
    // gives the two fields a and say "x", y.
    QList<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            // The doubled quote has to be tested before the single one: otherwise its first half
            // would end the field. Both characters are consumed and one quote is kept.
            if (c == '"' && i + 1 < text.size() && text.at(i + 1) == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            row << field;
            field.clear();
        } else if (c == '\n') {
            // The line break ends the last field as well, which no comma follows. An empty line
            // therefore gives a row with one empty field.
            rows << (row << field);
            row.clear();
            field.clear();
        } else {
            field += c;
        }
    }
    return rows;
}

} // namespace

// Qt Test runs initTestCase first and then each slot, once for each row of its _data function if
// it has one. The slots share one data folder, which initTestCase fills and the later slots only
// read; those that need other contents make a folder of their own.
class VfuHistoryTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void plainLines();
    void jsonLines();
    void csvRows();
    void filters_data();
    void filters();
    void emptyHistory_data();
    void emptyHistory();
    void readWhileAnotherHoldsTheUnits();
    void badUsage_data();
    void badUsage();
    void unreadableRecords_data();
    void unreadableRecords();

private:
    // Runs the executable's history command with the given arguments. An empty data_home stands
    // for the shared folder.
    VfuRun history(const QStringList& arguments, const QString& data_home = QString());

    // Declared before the store so that it is destroyed after it: members go in reverse order, and
    // the folder is removed only once the store object is gone.
    QTemporaryDir data;
    std::unique_ptr<RecordStore> running; // keeps "f" running while the test runs
};

VfuRun VfuHistoryTest::history(const QStringList& arguments, const QString& data_home)
{
    // Starts from the test's own environment and replaces two variables. In a POSIX TZ value the
    // sign counts westwards, so -9 means nine hours ahead of UTC. Read as local time, 09:01:00
    // would be 00:01:00 UTC, and the filter row for a time without a zone would wrongly list "a"
    // too.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_DATA_HOME", data_home.isEmpty() ? data.path() : data_home);
    // Nine hours east of UTC: a time taken or shown as local would be off.
    env.insert("TZ", "XST-9");
    return run_vfu(QStringList{"history"} + arguments, env);
}

void VfuHistoryTest::initTestCase()
{
    QVERIFY(data.isValid());
    QProcess fixture;
    // The fixture is a program of its own that gets the path of the file to write. It must have
    // finished before the store below opens the same file.
    fixture.start(QStringLiteral(VFU_HISTORY_FIXTURE), {records_file(data.path())});
    QVERIFY(fixture.waitForFinished());
    QVERIFY2(fixture.exitCode() == 0, fixture.readAllStandardError().constData());

    // This store is kept in a member, not a local, because it has to outlive this function: "f" is
    // begun here and never ended, and the later tests expect it as running, whereas "e", also
    // without an end, is expected as interrupted.
    running = std::make_unique<RecordStore>(records_file(data.path()));
    QVERIFY(running->open());
    // No operator is set, which is why jsonLines expects null for it. The start time is that of
    // the test run, so no test can compare it with a fixed text.
    AttemptStart start;
    start.id = "f";
    start.station = "bench-3";
    start.serial = "7D19B0E4C2A6";
    QVERIFY(running->begin(start));
}

void VfuHistoryTest::plainLines()
{
    const VfuRun run = history({});
    QVERIFY2(run.exitCode == 0, qPrintable(run.errors));
    const QStringList lines = QString::fromUtf8(run.output).split('\n');
    // Six records, each with its line break, and the empty piece that split leaves after the last
    // one. A failed QCOMPARE returns from the function, so the indexes below are in range.
    QCOMPARE(lines.size(), 7);
    // The times are in UTC and cut to the second, while the duration comes from the milliseconds:
    // "a" ran from 09:00:00.250 to 09:00:14.450, hence 14.2 s. The serial of "c" is printed in
    // lower case, as it is on record.
    QCOMPARE(lines.mid(0, 5),
             (QStringList{
                 "2025-03-04T09:00:00Z  bench-3  3276365E3336 (1-2)  upgraded  B1 -> B2  14.2 s",
                 // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): rows too long for one line
                 "2025-03-04T09:01:00Z  bench-3  4B31A0C2D9E7 (1-3)  failed  B1 -> B1  15.0 s  "
                 "Verification failed, \"block 7\" differs.",
                 "2025-03-04T09:02:00Z  bench-3  3276365e3336 (1-2)  refused  - -> -  0.6 s  "
                 "Connected to a K-10.",
                 "2025-03-04T09:03:00Z  bench-3  58F2016A3C44 (1-4)  cut  B1 -> -  6.0 s  The "
                 "upgrade was cut off: the unit will not work until its firmware is written "
                 "again.",
                 "2025-03-04T09:04:00Z  bench-3  6A0C7E21B5D8 (1-5)  interrupted",
             }));
    // Only the end of the line is compared, since "f" started when the test did.
    QVERIFY2(lines.at(5).endsWith("  bench-3  7D19B0E4C2A6  running"), qPrintable(lines.at(5)));
    QCOMPARE(lines.at(6), QString());
    QVERIFY(run.errors.isEmpty());
}

void VfuHistoryTest::jsonLines()
{
    const VfuRun run = history({"--json"});
    QVERIFY2(run.exitCode == 0, qPrintable(run.errors));
    const QList<QByteArray> lines = run.output.split('\n');
    QCOMPARE(lines.size(), all_ids.size() + 1);
    QVERIFY(lines.last().isEmpty());
    QList<QJsonObject> objects;
    // Each line must parse as a document of its own. A line break inside a value, as in the
    // tool_words of "d", has to arrive escaped or the split would tear the record apart.
    for (const QByteArray& line : lines.mid(0, all_ids.size())) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(line, &error);
        QVERIFY2(error.error == QJsonParseError::NoError, line.constData());
        // Every record carries all the keys, even one that never ended: what is not known is null,
        // not left out.
        QCOMPARE(document.object().keys(), json_keys);
        QCOMPARE(document.object().value("format").toInt(), 1);
        objects << document.object();
    }
    QStringList ids;
    for (const QJsonObject& object : objects)
        ids << object.value("id").toString();
    // Without a filter the records come oldest first, and the fixed indexes below rely on that
    // order.
    QCOMPARE(ids, all_ids);

    const QJsonObject upgraded = objects.at(0);
    QCOMPARE(upgraded.value("started").toString(), "2025-03-04T09:00:00.250Z");
    QCOMPARE(upgraded.value("ended").toString(), "2025-03-04T09:00:14.450Z");
    QCOMPARE(upgraded.value("seconds").toDouble(), 14.2);
    QCOMPARE(upgraded.value("operator").toString(), "R. Okafor");
    QCOMPARE(upgraded.value("product").toString(), "Z4 Glint");
    QCOMPARE(upgraded.value("product_type").toInt(), 43);
    QCOMPARE(upgraded.value("write_ms").toInt(), 9100);
    QCOMPARE(upgraded.value("tool_exit_code").toInt(), 0);
    QCOMPARE(upgraded.value("sent").toBool(), true);
    // isNull rather than a comparison with a default: toString() and toInt() would turn null into
    // an empty text and 0, and 0 could pass for a real first difference.
    QVERIFY(upgraded.value("reason").isNull());
    QVERIFY(upgraded.value("first_difference").isNull());

    QCOMPARE(objects.at(1).value("reason").toString(), "Verification failed, \"block 7\" differs.");
    // The offset is a plain JSON number, so 0x3a2f0 arrives as 238320.
    QCOMPARE(objects.at(1).value("first_difference").toInt(), 0x3a2f0);
    QCOMPARE(objects.at(1).value("sent").toBool(), false);
    QVERIFY(objects.at(2).value("revision_before").isNull());
    QCOMPARE(objects.at(3).value("tool_words").toString(),
             "dfuse_download: libusb_control_transfer returned -4\nError during download");
    // Never ended: nothing of an end is known.
    for (const QJsonObject& unended : {objects.at(4), objects.at(5)}) {
        for (const char* key : {"ended", "seconds", "product", "reason", "write_ms"})
            QVERIFY2(unended.value(key).isNull(), key);
    }
    QCOMPARE(objects.at(4).value("result").toString(), "interrupted");
    QCOMPARE(objects.at(5).value("result").toString(), "running");
    QVERIFY(objects.at(5).value("operator").isNull());
}

// The CSV holds what the JSON holds, and a script's reader gets every field back.
void VfuHistoryTest::csvRows()
{
    const VfuRun csv = history({"--csv"});
    QVERIFY2(csv.exitCode == 0, qPrintable(csv.errors));
    const QList<QStringList> rows = parse_csv(QString::fromUtf8(csv.output));
    QCOMPARE(rows.size(), all_ids.size() + 1);
    const QStringList& header = rows.at(0);
    // The CSV has a column order of its own, so the names are compared sorted. The unsorted header
    // is kept for finding the columns below.
    QStringList sorted = header;
    sorted.sort();
    QStringList keys = json_keys;
    keys.removeOne("format");
    QCOMPARE(sorted, keys);

    const VfuRun json = history({"--json"});
    const QList<QByteArray> lines = json.output.split('\n');
    // Row 0 is the header, so CSV row r belongs to JSON line r - 1. This holds because both runs
    // list the same records in the same order.
    for (int r = 1; r < rows.size(); ++r) {
        QCOMPARE(rows.at(r).size(), header.size());
        const QJsonObject object = QJsonDocument::fromJson(lines.at(r - 1)).object();
        for (int column = 0; column < header.size(); ++column) {
            const QJsonValue value = object.value(header.at(column));
            // For null, toString() gives an empty text, so an unknown value must be an empty CSV
            // field. Numbers and booleans are not strings to QJsonValue and are turned into text
            // below.
            QString want = value.toString();
            // Fifteen significant digits give 14.2 back as "14.2", without the rounding noise of a
            // double, and write whole numbers such as 238320 without an exponent.
            if (value.isDouble())
                want = QString::number(value.toDouble(), 'g', 15);
            else if (value.isBool())
                want = value.toBool() ? "true" : "false";
            QVERIFY2(rows.at(r).at(column) == want,
                     qPrintable(header.at(column) + ": " + rows.at(r).at(column)));
        }
    }
    // Fixed texts as well, so that the check does not rest on the JSON alone: these two fields
    // hold the quotes, the comma and the line break that the CSV must quote. With the header at
    // row 0, "b" is row 2 and "d" is row 4.
    QCOMPARE(rows.at(2).at(header.indexOf("reason")), "Verification failed, \"block 7\" differs.");
    QCOMPARE(rows.at(4).at(header.indexOf("tool_words")),
             "dfuse_download: libusb_control_transfer returned -4\nError during download");
}

void VfuHistoryTest::filters_data()
{
    // Each row gives the arguments after "history" and the ids expected, oldest first.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("ids");

    QTest::newRow("serial") << QStringList{"--serial", "4B31A0C2D9E7"} << QStringList{"b"};
    // "a" has this serial on record in upper case and "c" in lower case; both must be found
    // whichever case is asked for.
    QTest::newRow("serial in lower case, either case on record")
        << QStringList{"-S", "3276365e3336"} << QStringList{"a", "c"};
    QTest::newRow("serial joined to -S") << QStringList{"-S3276365E3336"} << QStringList{"a", "c"};
    QTest::newRow("serial with =") << QStringList{"--serial=58f2016a3c44"} << QStringList{"d"};
    // Finding nothing is no error: filters expects exit code 0 for this row too.
    QTest::newRow("serial not on record") << QStringList{"-S", "0A0B0C0D0E0F"} << QStringList{};
    QTest::newRow("since a day") << QStringList{"--since", "2025-03-04"} << all_ids;
    // Only "f" is left, because it was begun by this test run while the fixture's records are all
    // of 2025-03-04.
    QTest::newRow("since the next day") << QStringList{"--since", "2025-03-05"} << QStringList{"f"};
    QTest::newRow("since a time without zone: UTC")
        << QStringList{"--since", "2025-03-04T09:01:00"} << QStringList{"b", "c", "d", "e", "f"};
    // "b" is listed from 09:01:00 but not from 09:01:00.251, so it started within that quarter of
    // a second. A filter that cut the time to whole seconds would still list it here.
    QTest::newRow("since a time in UTC, to the millisecond")
        << QStringList{"--since=2025-03-04T09:01:00.251Z"} << QStringList{"c", "d", "e", "f"};
    // 10:02:30 at +01:00 is 09:02:30 UTC, which falls between "c" at 09:02:00 and "d" at 09:03:00.
    QTest::newRow("since a time with its zone")
        << QStringList{"--since", "2025-03-04T10:02:30+01:00"} << QStringList{"d", "e", "f"};
    QTest::newRow("result") << QStringList{"--result", "failed"} << QStringList{"b"};
    QTest::newRow("result interrupted")
        << QStringList{"--result", "interrupted"} << QStringList{"e"};
    QTest::newRow("result running") << QStringList{"--result", "running"} << QStringList{"f"};
    // "a" is the only record marked as sent.
    QTest::newRow("unsent") << QStringList{"--unsent"} << QStringList(all_ids.mid(1));
    // The filters narrow each other: the serial leaves "a" and "c", and the result and --unsent
    // each leave only "c" of these.
    QTest::newRow("serial, result and unsent")
        << QStringList{"-S", "3276365E3336", "--result", "refused", "--unsent"} << QStringList{"c"};
    QTest::newRow("options before the command")
        << QStringList{"--unsent", "-S", "3276365E3336"} << QStringList{"c"};
}

// The same records by the plain lines, the JSON and the CSV.
void VfuHistoryTest::filters()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, ids);

    const VfuRun json = history(arguments + QStringList{"--json"});
    QVERIFY2(json.exitCode == 0, qPrintable(json.errors));
    QStringList found;
    for (const QByteArray& line : json.output.split('\n')) {
        // Skips the empty piece after the last line break, which is also all there is when no
        // record matches.
        if (!line.isEmpty())
            found << QJsonDocument::fromJson(line).object().value("id").toString();
    }
    QCOMPARE(found, ids);

    const VfuRun csv = history(arguments + QStringList{"--csv"});
    QCOMPARE(csv.exitCode, 0);
    // The rows are counted after parsing, not by line breaks, because the tool_words of "d" hold
    // one inside quotes. The extra row is the header, which is printed even when no record
    // matches.
    QCOMPARE(parse_csv(QString::fromUtf8(csv.output)).size(), ids.size() + 1);
    const VfuRun plain = history(arguments);
    QCOMPARE(plain.exitCode, 0);
    QCOMPARE(QString::fromUtf8(plain.output).count('\n'), ids.size());
}

void VfuHistoryTest::emptyHistory_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("output");
    // Whether a message on standard error is expected. Only the plain form gives one; for a
    // script, the empty output or the lone header is the answer.
    QTest::addColumn<bool>("says");

    QTest::newRow("plain") << QStringList{} << QByteArray() << true;
    QTest::newRow("JSON Lines") << QStringList{"--json"} << QByteArray() << false;
    QTest::newRow("CSV: the header alone")
        << QStringList{"--csv"} << QByteArray("id,started,ended,seconds,") << false;
}

// No records yet is no failure: a new bench has none.
void VfuHistoryTest::emptyHistory()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, output);
    QFETCH(bool, says);

    // A fresh folder without even the program's subfolder in it, so there is no records file at
    // all, unlike the damaged one in unreadableRecords.
    QTemporaryDir empty;
    const VfuRun run = history(arguments, empty.path());
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.output.startsWith(output), run.output.constData());
    // The CSV row names only the start of the header, so the line breaks are counted too: one
    // means a header and no record after it.
    QCOMPARE(run.output.count('\n'), output.isEmpty() ? 0 : 1);
    QCOMPARE(run.errors.isEmpty(), !says);
    if (says)
        QCOMPARE(run.errors, "vfu: no attempt on record in " +
                                 QDir::toNativeSeparators(records_file(empty.path())) + "\n");
}

// The history opens no unit: it may be read while the window program or a vfu watch runs.
void VfuHistoryTest::readWhileAnotherHoldsTheUnits()
{
    // The lock is claimed in a runtime folder of the test's own, and the same path is passed to
    // run_vfu so that the executable meets the held lock. The helper history() has no argument for
    // that folder, so the environment is built here.
    QTemporaryDir runtime;
    InstanceLock window(runtime.path());
    QVERIFY(window.claim());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_DATA_HOME", data.path());
    const VfuRun run = run_vfu({"history", "--result", "upgraded"}, env, runtime.path());
    QVERIFY2(run.exitCode == 0, qPrintable(run.errors));
    // Only "a" was upgraded, so one line shows that the records were really read.
    QCOMPARE(QString::fromUtf8(run.output).count('\n'), 1);
}

void VfuHistoryTest::badUsage_data()
{
    QTest::addColumn<QStringList>("arguments");
    // Only the middle of the message: badUsage adds the "vfu: " before it and the hint line after
    // it.
    QTest::addColumn<QString>("error");

    QTest::newRow("--json and --csv")
        << QStringList{"--json", "--csv"} << "history: give either --json or --csv, not both";
    QTest::newRow("unknown result")
        << QStringList{"--result", "ok"}
        << "--result needs one of upgraded, verified, refused, failed, cut, interrupted, "
           "running, not 'ok'";
    // Results must be given in lower case, unlike serials, which match in either case.
    QTest::newRow("result in capitals")
        << QStringList{"--result=FAILED"}
        << "--result needs one of upgraded, verified, refused, failed, cut, interrupted, "
           "running, not 'FAILED'";
    // The %1 is filled with the argument exactly as it was typed.
    const QString date_error = "--since needs a date (2026-12-17) or an ISO 8601 date-time "
                               "(2026-12-17T10:04:05Z; UTC when it names no zone), not '%1'";
    QTest::newRow("date in words")
        << QStringList{"--since", "yesterday"} << date_error.arg("yesterday");
    // The right form but no such day: it must be refused, not moved on to a day in March.
    QTest::newRow("day that does not exist")
        << QStringList{"--since", "2025-02-30"} << date_error.arg("2025-02-30");
    QTest::newRow("date in another order")
        << QStringList{"--since", "04.03.2025"} << date_error.arg("04.03.2025");
    // A missing value is reported like an empty one, with nothing between the quotes.
    QTest::newRow("--since without a date") << QStringList{"--since"} << date_error.arg("");
    QTest::newRow("two serials") << QStringList{"-S", "3276365E3336", "-S", "4B31A0C2D9E7"}
                                 << "history takes one --serial";
    // Options that belong to other commands are refused by name instead of being ignored, and the
    // message says which commands take them.
    QTest::newRow("--all") << QStringList{"--all"}
                           << "history does not take --all (only upgrade, verify do)";
    QTest::newRow("--operator")
        << QStringList{"--operator", "R. Okafor"}
        << "history does not take --operator (only upgrade, verify, watch do)";
}

void VfuHistoryTest::badUsage()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);

    const VfuRun run = history(arguments);
    // A wrong command line has its own exit code, apart from the 1 that unreadableRecords expects,
    // so a script can tell the two failures apart.
    QCOMPARE(run.exitCode, 64);
    QCOMPARE(run.errors, "vfu: " + error + "\nTry 'vfu --help'.\n");
    QVERIFY(run.output.isEmpty());
}

void VfuHistoryTest::unreadableRecords_data()
{
    QTest::addColumn<QStringList>("arguments");

    QTest::newRow("plain") << QStringList{};
    // JSON Lines have no document that could say why: standard error alone does.
    QTest::newRow("JSON Lines") << QStringList{"--json"};
    QTest::newRow("CSV") << QStringList{"--csv"};
}

// A damaged file: the reason on standard error, nothing on standard output, the file as it
// was.
void VfuHistoryTest::unreadableRecords()
{
    QFETCH(QStringList, arguments);

    QTemporaryDir damaged;
    const QString path = records_file(damaged.path());
    // Opening a file for writing does not create its folders, so they are made first.
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    const QByteArray text = "SERIAL,RESULT\n3276365E3336,upgraded\n";
    {
        // The inner block closes the file at its end, so the text is on disk before the executable
        // reads it.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(text), qint64(text.size()));
    }
    const VfuRun run = history(arguments, damaged.path());
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.errors, "vfu: the history cannot be read: " + QDir::toNativeSeparators(path) +
                             ": it is no records database (damaged, or another file); it is "
                             "left as it is\n");
    QVERIFY(run.output.isEmpty());
    // Compared byte by byte, so a file that was replaced, emptied or repaired in passing would
    // fail here.
    QCOMPARE(file_bytes(path), text);
}

// Runs on a QCoreApplication, so the test needs no display. The .moc include below is needed
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(VfuHistoryTest)
#include "vfu_history_test.moc"
