// The records as both programs keep them: every field comes back as written, an attempt that
// never ended shows as running or interrupted, the filters pick the right records, and a file
// that cannot serve says so and is left exactly as it was.
#include "records/record_fields.h"
#include "records/record_schema.h"
#include "records/record_store.h"
#include "tests/support/carried_files.h"
#include "tests/support/log_capture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>
#include <QtTest>

#include <memory>

#ifndef Q_OS_WIN
#include <pwd.h>
#include <unistd.h>
#endif

// Writes attempt records through RecordStore and reads them back through the same store, a second
// store or a bare SQLite connection, to pin what is kept, what is refused and how an unusable file
// is met. A record goes through begin(), which fills in missing start fields, then finish() once,
// then mark_sent(). RawFile plays the other process that writes to the file or looks into it.
// init() gives each data row its own folder and log capture, and cleanup() fails a row that logged
// anything. For unwritable files the process takes on the rights of the user nobody while the
// store is tried.
Q_DECLARE_METATYPE(AttemptStart)
Q_DECLARE_METATYPE(AttemptEnd)
Q_DECLARE_METATYPE(HistoryFilter)

namespace {

// The 250 ms make a store that kept whole seconds only fail the comparisons.
const QDateTime base_time(QDate(2026, 12, 17), QTime(10, 4, 5, 250), Qt::UTC);

// A connection of the test's own, beside the store's: what another process would see.
class RawFile
{
public:
    // Qt keeps connections by name and replaces one whose name is used again, so each object takes
    // a random name. A failed open is only noted in opened; it shows when run() reports failure or
    // columns() returns nothing.
    explicit RawFile(const QString& path)
        : name(QStringLiteral("raw-%1").arg(QUuid::createUuid().toString()))
    {
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        opened = db.open();
    }
    ~RawFile()
    {
        // The order matters: db has to let go of the connection before removeDatabase(), or Qt
        // warns that it is still in use, and cleanup() would fail the test for that line.
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
    }
    // The names of a table's columns, in their order.
    QStringList columns(const QString& table)
    {
        QSqlQuery query(db);
        QStringList names;
        if (opened && query.exec(QStringLiteral("PRAGMA table_info(%1)").arg(table))) {
            while (query.next())
                names << query.value(1).toString();
        }
        return names;
    }
    // Runs statement with values bound; the first column of the first row, or the error.
    QVariant run(const QString& statement, const QVariantList& values = {}, bool* ok = nullptr)
    {
        QSqlQuery query(db);
        // A file that did not open skips prepare and exec and ends as not done.
        bool done = opened && query.prepare(statement);
        for (const QVariant& value : values)
            query.addBindValue(value);
        done = done && query.exec();
        if (ok)
            *ok = done;
        // The error text comes back like any other value, so only ok tells it from a result; a
        // caller that goes straight to toInt() gets 0 from such a text.
        if (!done)
            return query.lastError().text();
        return query.next() ? query.value(0) : QVariant();
    }

private:
    QString name;
    QSqlDatabase db;
    bool opened = false;
};

// A start as another process leaves it: written with its host and process id.
bool insert_start(const QString& path, const QString& id, const QDateTime& started,
                  const QString& host, qint64 pid, const QString& serial = QStringLiteral("S1"))
{
    // Goes round RecordStore::begin() so that the test can choose host and process id. The table
    // must exist already, so a store has to have opened the file first.
    RawFile raw(path);
    bool ok = false;
    raw.run(QStringLiteral("INSERT INTO attempt_starts (id, started_ms, serial, host, pid)"
                           " VALUES (?, ?, ?, ?, ?)"),
            {id, started.toMSecsSinceEpoch(), serial, host, pid}, &ok);
    return ok;
}

// The id of a process that ran and ended: this test program, asked for its functions.
qint64 ended_process_id()
{
    // With -functions, Qt Test prints the names of the test functions and exits without running
    // them.
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("-functions")});
    if (!child.waitForStarted())
        return -1;
    // Read while the child is known to QProcess: once it has finished, processId() gives 0.
    const qint64 pid = child.processId();
    // Only after the child has ended and been collected does its id stop naming a process, which
    // is what the callers need.
    child.waitForFinished();
    return pid;
}

AttemptStart full_start()
{
    // Each field gets a different value, so two columns swapped on the way in or out would show in
    // compare_starts.
    AttemptStart start;
    start.id = QStringLiteral("0b6f4e52-6c4e-4a43-9d43-3a0e0fa2c5d1");
    start.started = base_time;
    start.station = QStringLiteral("bench-3");
    start.operator_name = QStringLiteral("R. Okafor");
    start.front_end = QStringLiteral("vfu");
    start.front_end_version = QStringLiteral("1.0.0");
    start.tool_version = QStringLiteral("0.11");
    start.serial = QStringLiteral("3276365E3336");
    start.bus_path = QStringLiteral("1-2.4");
    start.carried_revision = QStringLiteral("B2");
    start.image_sha256 = QString(64, QLatin1Char('a'));
    return start;
}

AttemptEnd full_end()
{
    // The phases add up to 14200 ms, within the 14250 ms between start and end. The reason and the
    // tool's words keep their defaults; other rows of roundTrip_data() fill them.
    AttemptEnd end;
    end.ended = base_time.addMSecs(14250);
    end.product = QStringLiteral("Z4 Glint");
    end.product_type = 43;
    end.revision_before = QStringLiteral("B1");
    end.revision_after = QStringLiteral("B2");
    end.result = AttemptResult::upgraded;
    end.tool_exit_code = 0;
    end.readback_sha256 = QString(64, QLatin1Char('b'));
    end.first_difference = -1;
    end.phases = {600, 9100, 2100, 2400};
    return end;
}

// A failed QCOMPARE returns from this helper only: the test is marked as failed, but its caller
// runs on.
void compare_starts(const AttemptStart& got, const AttemptStart& want)
{
    QCOMPARE(got.id, want.id);
    QCOMPARE(got.started, want.started);
    // Two QDateTime values are equal when they name the same moment, whatever their zone, so that
    // the time came back as UTC needs a check of its own.
    QCOMPARE(got.started.timeSpec(), Qt::UTC);
    QCOMPARE(got.station, want.station);
    QCOMPARE(got.operator_name, want.operator_name);
    QCOMPARE(got.front_end, want.front_end);
    QCOMPARE(got.front_end_version, want.front_end_version);
    QCOMPARE(got.tool_version, want.tool_version);
    QCOMPARE(got.serial, want.serial);
    QCOMPARE(got.bus_path, want.bus_path);
    QCOMPARE(got.carried_revision, want.carried_revision);
    QCOMPARE(got.image_sha256, want.image_sha256);
}

void compare_ends(const AttemptEnd& got, const AttemptEnd& want)
{
    QCOMPARE(got.ended, want.ended);
    QCOMPARE(got.ended.timeSpec(), Qt::UTC);
    QCOMPARE(got.product, want.product);
    QCOMPARE(got.product_type, want.product_type);
    QCOMPARE(got.revision_before, want.revision_before);
    QCOMPARE(got.revision_after, want.revision_after);
    // Compared by name, so that a mismatch prints two readable words.
    QCOMPARE(attempt_result_name(got.result), attempt_result_name(want.result));
    QCOMPARE(got.reason, want.reason);
    QCOMPARE(got.tool_exit_code, want.tool_exit_code);
    QCOMPARE(got.tool_words, want.tool_words);
    QCOMPARE(got.readback_sha256, want.readback_sha256);
    QCOMPARE(got.first_difference, want.first_difference);
    QCOMPARE(got.phases.identify_ms, want.phases.identify_ms);
    QCOMPARE(got.phases.write_ms, want.phases.write_ms);
    QCOMPARE(got.phases.return_ms, want.phases.return_ms);
    QCOMPARE(got.phases.readback_ms, want.phases.readback_ms);
}

// Keeps the order of the records, so a comparison with a list of ids checks the sorting too.
QStringList ids_of(const QList<AttemptRecord>& records)
{
    QStringList ids;
    for (const AttemptRecord& record : records)
        ids << record.start.id;
    return ids;
}

#ifndef Q_OS_WIN
// Root may write any file: the unwritable cases run as the user nobody, on files it owns, the
// way any other user meets them.
class UnprivilegedUser
{
public:
    // A uid of 0 doubles as "no such user". It stays 0 when the tests do not run as root, where no
    // switch is needed, and when root finds no user nobody, which available() then reports.
    UnprivilegedUser()
    {
        if (geteuid() != 0)
            return;
        const passwd* nobody = getpwnam("nobody");
        if (nobody) {
            uid = nobody->pw_uid;
            gid = nobody->pw_gid;
        }
    }
    // After become() the effective user is no longer root, so switched keeps the answer true until
    // back().
    bool needed() const { return geteuid() == 0 || switched; }
    bool available() const { return uid != 0; }
    bool hand_over(const QString& path) const
    {
        // Only root may give files away. Any other user already owns what the test made, and that
        // counts as success.
        return !needed() || ::chown(QFile::encodeName(path).constData(), uid, gid) == 0;
    }
    bool become()
    {
        if (geteuid() != 0)
            return true;
        // The group goes first: once the effective user is not root, the process may no longer
        // take on a group of its choice. seteuid() changes the effective id alone, which is what
        // lets back() return to root.
        switched = setegid(gid) == 0 && seteuid(uid) == 0;
        return switched;
    }
    void back()
    {
        // The reverse order of become(): root's user id first, so that the group is set back with
        // root's rights.
        if (switched && seteuid(0) == 0 && setegid(0) == 0)
            switched = false;
    }
    // Covers a check that fails between become() and back() and returns early. After a normal
    // back() switched is false and this does nothing.
    ~UnprivilegedUser() { back(); }

private:
    uid_t uid = 0;
    gid_t gid = 0;
    bool switched = false;
};
#endif

} // namespace

// Qt Test calls init() and cleanup() around each data row. Within a row freshPath() therefore
// names the same file each time, which settings() relies on to open it twice; the next row gets
// another folder.
class RecordStoreTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void roundTrip_data();
    void roundTrip();
    void beginFillsWhatIsMissing();
    void unfinished_data();
    void unfinished();
    void filters_data();
    void filters();
    void refusedWrites_data();
    void refusedWrites();
    void recordsAreNeverChanged_data();
    void recordsAreNeverChanged();
    void committedRecordsAreKept();
    void settings_data();
    void settings();
    void waitingRecords();
    void olderVersionBroughtForward();
    void schemaVersion();
    void tablesHoldEveryField();
    void newerVersionRefused();
    void unusableFile_data();
    void unusableFile();
    void severalThreadsAtOnce();

private:
    QString freshPath();

    // Held by pointer so that init() can make a new one for each row and cleanup() can end each at
    // a chosen moment.
    std::unique_ptr<QTemporaryDir> scratch;
    std::unique_ptr<LogCapture> log;
};

void RecordStoreTest::init()
{
    scratch = std::make_unique<QTemporaryDir>();
    QVERIFY(scratch->isValid());
    log = std::make_unique<LogCapture>();
}

// The window's log lines are compared exactly: keeping records adds none, not even Qt's
// warnings about connections left in use.
void RecordStoreTest::cleanup()
{
    // The lines are copied out before the capture is dropped, and the capture ends before the
    // check reports what it found.
    const QStringList lines = log->leveled_lines();
    log.reset();
    QVERIFY2(lines.isEmpty(), qPrintable(lines.join('\n')));
    // Not reached when the check above fails and returns; the next init() then replaces the
    // folder, and that removes the old one.
    scratch.reset();
}

QString RecordStoreTest::freshPath()
{
    // Neither folder on this path exists in a new scratch folder, so open() has to make them.
    return scratch->filePath(QStringLiteral("data/vantelo-firmware-upgrade/records.sqlite"));
}

void RecordStoreTest::roundTrip_data()
{
    QTest::addColumn<AttemptStart>("start");
    QTest::addColumn<AttemptEnd>("end");

    QTest::newRow("upgraded, every field known") << full_start() << full_end();

    // The fields left alone keep their defaults, so this row shows that a step never reached reads
    // back as not reached, and not as zero or some other value.
    AttemptEnd refused;
    refused.ended = base_time.addMSecs(600);
    refused.product = QStringLiteral("K-10");
    refused.product_type = 3;
    refused.result = AttemptResult::refused;
    refused.reason = QStringLiteral("Connected to a K-10.");
    refused.phases.identify_ms = 600;
    QTest::newRow("refused after identifying, nothing else reached") << full_start() << refused;

    // Starts from a full end and takes back what a cut attempt never learns: the later revision,
    // the read-back hash and the last two phases, which are -1.
    AttemptEnd cut = full_end();
    cut.result = AttemptResult::cut;
    cut.revision_after.clear();
    cut.readback_sha256.clear();
    cut.tool_exit_code = 74;
    cut.tool_words = QStringLiteral("dfuse_download: libusb_control_transfer returned -4\n"
                                    "Error during download");
    cut.reason = QStringLiteral("The upgrade was cut off: the unit will not work until its "
                                "firmware is written again.");
    cut.phases.return_ms = -1;
    cut.phases.readback_ms = -1;
    QTest::newRow("cut, with the tool's words on two lines") << full_start() << cut;

    // 0x3a2f0 is 238320, a real offset where full_end() has -1, so both kinds of value make the
    // trip.
    AttemptEnd differs = full_end();
    differs.result = AttemptResult::failed;
    differs.first_difference = 0x3a2f0;
    differs.reason = QStringLiteral("Verification failed, \"block 7\"; see the log");
    QTest::newRow("read back with a difference, quotes and commas in the reason")
        << full_start() << differs;

    // Texts go in as bound values: whatever they hold is kept as it is.
    AttemptStart odd = full_start();
    odd.serial = QStringLiteral("x'); DROP TABLE attempt_starts; --");
    odd.operator_name = QStringLiteral("Zoë Ångström ✓");
    odd.station = QStringLiteral("bench \"north\", 2");
    QTest::newRow("texts holding SQL and characters beyond ASCII") << odd << full_end();
}

void RecordStoreTest::roundTrip()
{
    QFETCH(AttemptStart, start);
    QFETCH(AttemptEnd, end);

    RecordStore store(freshPath());
    QVERIFY2(store.open(), qPrintable(store.error()));
    // begin() may write into its argument, so it gets a copy; comparing that copy with start shows
    // that fields already given are left as they were.
    AttemptStart begun = start;
    QVERIFY2(store.begin(begun), qPrintable(store.error()));
    compare_starts(begun, start);
    QVERIFY2(store.finish(start.id, end), qPrintable(store.error()));

    const QList<AttemptRecord> records = store.records();
    QCOMPARE(records.size(), 1);
    compare_starts(records.at(0).start, start);
    QVERIFY(records.at(0).ended);
    compare_ends(records.at(0).end, end);
    QCOMPARE(attempt_result_name(records.at(0).result()), attempt_result_name(end.result));
    // Ending an attempt does not mark it as sent; that takes mark_sent().
    QVERIFY(!records.at(0).sent);
    QVERIFY(store.error().isEmpty());
}

void RecordStoreTest::beginFillsWhatIsMissing()
{
    RecordStore store(freshPath());
    QVERIFY2(store.open(), qPrintable(store.error()));
    const QDateTime before = QDateTime::currentDateTimeUtc();
    AttemptStart first;
    first.serial = QStringLiteral("3276365E3336");
    // Copied before begin(), so both go in without an id and each must be given its own.
    AttemptStart second = first;
    QVERIFY(store.begin(first));
    QVERIFY(store.begin(second));

    // fromString() gives a null id for text that is no UUID. It accepts braces, so the next check
    // rules them out separately.
    QVERIFY(!QUuid::fromString(first.id).isNull());
    QVERIFY2(!first.id.contains('{'), qPrintable(first.id));
    QVERIFY(first.id != second.id);
    QCOMPARE(first.started.timeSpec(), Qt::UTC);
    // The start may lie up to a millisecond before the clock reading taken first, but not after
    // the one taken now.
    QVERIFY(first.started >= before.addMSecs(-1));
    QVERIFY(first.started <= QDateTime::currentDateTimeUtc());
    QCOMPARE(first.station, QSysInfo::machineHostName());

    // The end has no time either, so finish() has to supply one no earlier than the start.
    AttemptEnd end;
    end.result = AttemptResult::verified;
    QVERIFY(store.finish(first.id, end));
    const QList<AttemptRecord> records = store.records();
    // Both starts can fall in the same millisecond, and the records are still expected in the
    // order in which they were begun.
    QCOMPARE(ids_of(records), (QStringList{first.id, second.id}));
    QVERIFY(records.at(0).end.ended.isValid());
    QVERIFY(records.at(0).end.ended >= first.started);
    // Values nobody set read back as -1, which keeps "not known" apart from a true 0.
    QCOMPARE(records.at(0).end.product_type, -1);
    QCOMPARE(records.at(0).end.phases.write_ms, qint64(-1));
}

void RecordStoreTest::unfinished_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<qint64>("pid");
    QTest::addColumn<qint64>("startedSecondsAgo");
    QTest::addColumn<QString>("result");

    // The rows vary what a reader has to go by for an attempt without an end: the host, the
    // process id and the time of the start. It shows as running only if all three fit a process
    // that is alive here.
    const QString here = QSysInfo::machineHostName();
    const qint64 me = QCoreApplication::applicationPid();
    QTest::newRow("begun by this process") << here << me << qint64(0) << "running";
    QTest::newRow("its process has ended")
        << here << ended_process_id() << qint64(0) << "interrupted";
    // A crash, then a reboot: the id now belongs to a process that started after the attempt.
    QTest::newRow("its process id taken by a later process")
        << here << me << qint64(10 * 24 * 3600) << "interrupted";
    // The id belongs to a live process on this machine, but it was recorded elsewhere and says
    // nothing about that host's processes.
    QTest::newRow("begun on another machine")
        << "bench-elsewhere.invalid" << me << qint64(0) << "interrupted";
    // No process has a negative id; on Unix, kill() would take such a number for a process group,
    // so it needs its own answer.
    QTest::newRow("no such process id") << here << qint64(-7) << qint64(0) << "interrupted";
}

void RecordStoreTest::unfinished()
{
    QFETCH(QString, host);
    QFETCH(qint64, pid);
    QFETCH(qint64, startedSecondsAgo);
    QFETCH(QString, result);
    // -1 is what ended_process_id() returns when its child did not start; the row would then prove
    // nothing.
    QVERIFY(pid != -1);

    RecordStore store(freshPath());
    QVERIFY2(store.open(), qPrintable(store.error()));
    // Counted back from the moment the row runs. The long case is 864000 seconds, ten days, far
    // before this process started.
    const QDateTime started = QDateTime::currentDateTimeUtc().addSecs(-startedSecondsAgo);
    QVERIFY(insert_start(store.path(), QStringLiteral("unfinished"), started, host, pid));

    const QList<AttemptRecord> records = store.records();
    QCOMPARE(records.size(), 1);
    QVERIFY(!records.at(0).ended);
    QCOMPARE(attempt_result_name(records.at(0).result()), result);
    // The filter by result sees the same.
    AttemptResult wanted;
    QVERIFY(attempt_result_from_name(result, &wanted));
    // No result is stored for such an attempt; it is worked out on reading. The filter must work
    // it out too, or the record would show as interrupted and not be found under that result.
    QCOMPARE(store.records({QString(), QDateTime(), wanted, false}).size(), 1);
}

void RecordStoreTest::filters_data()
{
    // A filter holds, in order, the serial, the earliest start, the result and whether only unsent
    // records count. An empty part sets no limit, and the parts given must all hold.
    QTest::addColumn<HistoryFilter>("filter");
    QTest::addColumn<QStringList>("ids");

    // The fixture (filters()): begun out of order.
    //   a  4B31A0C2D9E7  base+0 s   upgraded, sent
    //   b  4b31a0c2d9e7  base+60 s  failed
    //   c  3276365E3336  base+120 s verified
    //   d  3276365E3336  base+180 s never ended, its process gone
    QTest::newRow("no filter: all, oldest first")
        << HistoryFilter{} << QStringList{"a", "b", "c", "d"};
    QTest::newRow("serial in either case")
        << HistoryFilter{"4B31A0C2D9E7", {}, {}, false} << QStringList{"a", "b"};
    QTest::newRow("serial in lower case")
        << HistoryFilter{"3276365e3336", {}, {}, false} << QStringList{"c", "d"};
    // The first eleven of the twelve characters of c's and d's serial: the whole serial must
    // match, not its beginning.
    QTest::newRow("serial that no record has")
        << HistoryFilter{"3276365E333", {}, {}, false} << QStringList{};
    // b starts exactly 60 s after the base and is included; one millisecond later, in the next
    // row, it is out.
    QTest::newRow("since a start: that one included")
        << HistoryFilter{{}, base_time.addSecs(60), {}, false} << QStringList{"b", "c", "d"};
    QTest::newRow("since a moment after a start")
        << HistoryFilter{{}, base_time.addMSecs(60001), {}, false} << QStringList{"c", "d"};
    QTest::newRow("since after all")
        << HistoryFilter{{}, base_time.addDays(1), {}, false} << QStringList{};
    QTest::newRow("result failed")
        << HistoryFilter{{}, {}, AttemptResult::failed, false} << QStringList{"b"};
    QTest::newRow("result interrupted")
        << HistoryFilter{{}, {}, AttemptResult::interrupted, false} << QStringList{"d"};
    QTest::newRow("result that no record has")
        << HistoryFilter{{}, {}, AttemptResult::cut, false} << QStringList{};
    // Asks only whether the sent mark is missing, so d is listed although it never ended.
    QTest::newRow("unsent only") << HistoryFilter{{}, {}, {}, true} << QStringList{"b", "c", "d"};
    QTest::newRow("all together") << HistoryFilter{"4b31A0C2D9E7", base_time,
                                                   AttemptResult::upgraded, false}
                                  << QStringList{"a"};
    // Only a fits the serial, start and result, and a has been sent, so nothing is left.
    QTest::newRow("all together, unsent")
        << HistoryFilter{"4b31A0C2D9E7", base_time, AttemptResult::upgraded, true} << QStringList{};
}

void RecordStoreTest::filters()
{
    QFETCH(HistoryFilter, filter);
    QFETCH(QStringList, ids);

    RecordStore store(freshPath());
    QVERIFY2(store.open(), qPrintable(store.error()));
    // Begun as c, a, b, so a list in the order of insertion would not pass for one sorted by
    // start.
    const struct
    {
        const char* id;
        const char* serial;
        int offset;
        AttemptResult result;
    } ended[] = {
        {"c", "3276365E3336", 120, AttemptResult::verified},
        {"a", "4B31A0C2D9E7", 0, AttemptResult::upgraded},
        {"b", "4b31a0c2d9e7", 60, AttemptResult::failed},
    };
    for (const auto& row : ended) {
        AttemptStart start;
        start.id = row.id;
        start.serial = row.serial;
        start.started = base_time.addSecs(row.offset);
        QVERIFY(store.begin(start));
        AttemptEnd end;
        end.result = row.result;
        QVERIFY(store.finish(start.id, end));
    }
    // Written past the store because an attempt begun here and left open would count as running;
    // this one names a process that has ended.
    QVERIFY(insert_start(store.path(), "d", base_time.addSecs(180), QSysInfo::machineHostName(),
                         ended_process_id(), "3276365E3336"));
    QVERIFY(store.mark_sent("a"));

    // Tells an empty answer from a failed read, which matters for the rows that expect no ids.
    bool ok = false;
    QCOMPARE(ids_of(store.records(filter, &ok)), ids);
    QVERIFY(ok);
}

void RecordStoreTest::refusedWrites_data()
{
    QTest::addColumn<QString>("step"); // "finish ID" or "sent ID", after "a" was begun
    QTest::addColumn<bool>("done");
    QTest::addColumn<QString>("cause");

    QTest::newRow("end of an attempt never begun")
        << "finish nobody" << false << "no attempt nobody was begun";
    QTest::newRow("second end") << "finish a" << false << "attempt a has ended already";
    // Marking twice succeeds and changes nothing, unlike a second end, which is refused.
    QTest::newRow("sent again: no error") << "sent a" << true << QString();
    QTest::newRow("sent, never begun") << "sent nobody" << false << "no attempt nobody was begun";
}

// The first end stands; a refused write says why and changes nothing.
void RecordStoreTest::refusedWrites()
{
    QFETCH(QString, step);
    QFETCH(bool, done);
    QFETCH(QString, cause);

    RecordStore store(freshPath());
    QVERIFY(store.open());
    AttemptStart start;
    start.id = "a";
    QVERIFY(store.begin(start));
    const AttemptEnd first = full_end();
    QVERIFY(store.finish("a", first));
    QVERIFY(store.mark_sent("a"));

    // Everything after the first space: "finish nobody" gives "nobody".
    const QString id = step.section(' ', 1);
    // Differs from the first end in result and reason, so compare_ends below would notice if it
    // had been written over the first.
    AttemptEnd second;
    second.result = AttemptResult::failed;
    second.reason = "a second end";
    const bool result = step.startsWith("finish") ? store.finish(id, second) : store.mark_sent(id);
    QCOMPARE(result, done);
    if (!done)
        QCOMPARE(store.error(),
                 "Records are not kept: " + QDir::toNativeSeparators(store.path()) + ": " + cause);

    const QList<AttemptRecord> records = store.records();
    QCOMPARE(ids_of(records), QStringList{"a"});
    compare_ends(records.at(0).end, first);
    QVERIFY(records.at(0).sent);
}

void RecordStoreTest::recordsAreNeverChanged_data()
{
    QTest::addColumn<QString>("statement");

    QTest::newRow("a start changed") << "UPDATE attempt_starts SET serial = 'other'";
    QTest::newRow("a start removed") << "DELETE FROM attempt_starts";
    QTest::newRow("an end changed") << "UPDATE attempt_ends SET result = 'upgraded'";
    QTest::newRow("an end removed") << "DELETE FROM attempt_ends";
    QTest::newRow("a sent mark removed") << "DELETE FROM attempt_sent";
    QTest::newRow("a setting changed") << "UPDATE settings SET value = 'postgresql://evil/x'";
    QTest::newRow("a setting removed") << "DELETE FROM settings";
}

// Not even another program that writes to the file can rewrite what happened.
void RecordStoreTest::recordsAreNeverChanged()
{
    QFETCH(QString, statement);

    RecordStore store(freshPath());
    QVERIFY(store.open());
    // Each table gets a row before the statement runs. SQLite's triggers run once for each row
    // affected, so an UPDATE or DELETE on an empty table would succeed and show nothing.
    AttemptStart start = full_start();
    QVERIFY(store.begin(start));
    AttemptEnd end = full_end();
    // Makes the row that sets the result to 'upgraded' a real change of what happened.
    end.result = AttemptResult::failed;
    QVERIFY(store.finish(start.id, end));
    QVERIFY(store.mark_sent(start.id));
    QVERIFY(
        store.set_setting(QStringLiteral("central_address"), QStringLiteral("postgresql://db/r")));

    RawFile raw(store.path());
    // Starts as true, so the check below passes only if run() reported a failure.
    bool ok = true;
    raw.run(statement, {}, &ok);
    QVERIFY(!ok);
    const QList<AttemptRecord> records = store.records();
    QCOMPARE(records.size(), 1);
    compare_starts(records.at(0).start, start);
    compare_ends(records.at(0).end, end);
    QVERIFY(records.at(0).sent);
    QCOMPARE(store.setting(QStringLiteral("central_address")), QStringLiteral("postgresql://db/r"));
}

void RecordStoreTest::settings_data()
{
    QTest::addColumn<QStringList>("values"); // set in this order
    QTest::addColumn<QString>("expected");

    QTest::newRow("never set") << QStringList{} << "";
    QTest::newRow("set once") << QStringList{"postgresql://a/r"} << "postgresql://a/r";
    QTest::newRow("the latest wins")
        << QStringList{"postgresql://a/r", "postgresql://b/r"} << "postgresql://b/r";
    // Clearing is done by setting an empty value, which adds a row like any other change; nothing
    // is deleted.
    QTest::newRow("cleared") << QStringList{"postgresql://a/r", ""} << "";
    QTest::newRow("set again after clearing")
        << QStringList{"postgresql://a/r", "", "postgresql://c/r"} << "postgresql://c/r";
}

// Both programs see what either set last, also through a store opened later; every change is
// a row of its own.
void RecordStoreTest::settings()
{
    QFETCH(QStringList, values);
    QFETCH(QString, expected);

    const QString name = QStringLiteral("central_address");
    {
        // This store is gone before the next one opens, so the value can only come from the file.
        RecordStore store(freshPath());
        QVERIFY(store.open());
        for (const QString& value : values)
            QVERIFY(store.set_setting(name, value));
        // Set last, so a lookup that took the newest row without regard to the name would return
        // "unrelated".
        QVERIFY(store.set_setting(QStringLiteral("another"), QStringLiteral("unrelated")));
    }
    RecordStore other(freshPath());
    QVERIFY(other.open());
    bool ok = false;
    QCOMPARE(other.setting(name, &ok), expected);
    QVERIFY(ok);
    RawFile raw(other.path());
    // One row for each value set and one for the other name: setting, clearing and setting again
    // gives 3 + 1 = 4.
    QCOMPARE(raw.run("SELECT count(*) FROM settings").toInt(), values.size() + 1);
}

// Ended records wait until sent; a running one does not wait yet. Marking many at once passes
// over an id that was never begun.
void RecordStoreTest::waitingRecords()
{
    RecordStore store(freshPath());
    QVERIFY(store.open());
    QStringList ended;
    for (int i = 0; i < 3; ++i) {
        AttemptStart start = full_start();
        // Without an id begin() makes a new one; the copies of full_start() would otherwise share
        // theirs. All three keep the same start time, so waiting() is expected to list equal
        // starts in the order begun.
        start.id.clear();
        QVERIFY(store.begin(start));
        QVERIFY(store.finish(start.id, full_end()));
        ended << start.id;
    }
    AttemptStart running = full_start();
    running.id.clear();
    // Now, by this process: one that still works on it.
    running.started = QDateTime();
    QVERIFY(store.begin(running));

    // Reads the store anew at each call. A failed read gives "(not read)", which cannot pass for
    // an empty list.
    const auto ids = [&] {
        QStringList found;
        bool ok = false;
        for (const AttemptRecord& record : store.waiting(&ok))
            found << record.start.id;
        return ok ? found : QStringList{"(not read)"};
    };
    QCOMPARE(ids(), ended);
    // The list form succeeds and marks the two known ids, whereas mark_sent() with a single
    // unknown id fails.
    QVERIFY(store.mark_sent(QStringList{ended.at(0), QStringLiteral("never-begun"), ended.at(2)}));
    QCOMPARE(ids(), QStringList{ended.at(1)});
    // The first and third id are marked already; repeating them is no error here either.
    QVERIFY(store.mark_sent(ended));
    QCOMPARE(ids(), QStringList());
    // Sent records stay in the file: the three ended ones and the running one.
    QCOMPARE(store.records().size(), 4);
}

// A file of the first version gets the settings and keeps its records.
void RecordStoreTest::olderVersionBroughtForward()
{
    const QString path = freshPath();
    AttemptStart start = full_start();
    {
        RecordStore store(path);
        QVERIFY(store.open());
        QVERIFY(store.begin(start));
        QVERIFY(store.finish(start.id, full_end()));
    }
    {
        // As the first version left it: no settings yet.
        RawFile raw(path);
        // The old file is made from a current one by taking away what came later. The store above
        // has closed, and this connection closes with its block before the file is opened again.
        bool ok = false;
        // The triggers go before the table: SQLite drops a table's triggers with it, and naming
        // them afterwards would be an error. Setting the version number back is what makes open()
        // bring the file forward.
        for (const char* statement :
             {"DROP TRIGGER settings_no_update", "DROP TRIGGER settings_no_delete",
              "DROP TABLE settings", "PRAGMA user_version = 1"}) {
            raw.run(statement, {}, &ok);
            QVERIFY2(ok, statement);
        }
    }
    RecordStore store(path);
    QVERIFY2(store.open(), qPrintable(store.error()));
    // The tables alone are not enough: unless the number is raised too, the next open() would take
    // the file for an old one again.
    QCOMPARE(RawFile(path).run("PRAGMA user_version").toInt(), record_schema_version);
    const QList<AttemptRecord> records = store.records();
    QCOMPARE(records.size(), 1);
    compare_starts(records.at(0).start, start);
    QVERIFY(
        store.set_setting(QStringLiteral("central_address"), QStringLiteral("postgresql://a/r")));
    QCOMPARE(store.setting(QStringLiteral("central_address")), QStringLiteral("postgresql://a/r"));
}

// What one store committed, another (another process's) reads, also once the first is gone.
void RecordStoreTest::committedRecordsAreKept()
{
    const QString path = freshPath();
    AttemptStart start = full_start();
    {
        RecordStore writer(path);
        QVERIFY(writer.open());
        QVERIFY(writer.begin(start));
        // Opened while the writer still is. The same reader sees the attempt first without and
        // then with its end, so records() reads the file each time and keeps no earlier answer.
        RecordStore reader(path);
        QVERIFY(reader.open());
        QCOMPARE(ids_of(reader.records()), QStringList{start.id});
        QVERIFY(!reader.records().at(0).ended);
        QVERIFY(writer.finish(start.id, full_end()));
        QVERIFY(reader.records().at(0).ended);
    }
    // Both earlier stores are closed by now, so these records come from the file alone.
    RecordStore later(path);
    QVERIFY(later.open());
    const QList<AttemptRecord> records = later.records();
    QCOMPARE(records.size(), 1);
    compare_starts(records.at(0).start, start);
    compare_ends(records.at(0).end, full_end());
}

void RecordStoreTest::schemaVersion()
{
    const QString path = freshPath();
    {
        RecordStore store(path);
        QVERIFY(store.open());
        AttemptStart start = full_start();
        QVERIFY(store.begin(start));
    }
    // SQLite stores the write-ahead mode in the file itself, so a separate connection reports what
    // the store chose.
    RawFile raw(path);
    QCOMPARE(raw.run("PRAGMA user_version").toInt(), record_schema_version);
    // Readers and a writer at once need the write-ahead journal.
    QCOMPARE(raw.run("PRAGMA journal_mode").toString(), QStringLiteral("wal"));
    // Opened again, a file of this version keeps its records.
    RecordStore again(path);
    QVERIFY(again.open());
    QCOMPARE(again.records().size(), 1);
}

// The migrations make the columns that the table of the record's fields names, each where its
// part belongs: a field added to the table without its migration step is found here.
void RecordStoreTest::tablesHoldEveryField()
{
    const QString path = freshPath();
    {
        RecordStore store(path);
        QVERIFY(store.open());
    }
    // Lists the columns under their names in this file, in the order of the fields' table; the
    // comparisons below are of lists, so they check order as well as presence.
    const auto columns_of = [](FieldPart part) {
        QStringList names;
        for (const RecordField& field : record_fields_of(part))
            names << field.local_column();
        return names;
    };
    // The host and process id serve to judge unfinished attempts and are no fields of the record,
    // so they are added by hand.
    const QStringList starts = columns_of(FieldPart::start) + QStringList{"host", "pid"};
    // The id is a field of the start, but each end needs it as well to name its attempt.
    const QStringList ends = QStringList{"id"} + columns_of(FieldPart::end);
    RawFile raw(path);
    QCOMPARE(raw.columns("attempt_starts"), starts);
    QCOMPARE(raw.columns("attempt_ends"), ends);
}

void RecordStoreTest::newerVersionRefused()
{
    // Directly in the scratch folder, which exists: SQLite makes a missing file but no missing
    // folders.
    const QString path = scratch->filePath("records.sqlite");
    {
        RawFile raw(path);
        bool ok = false;
        raw.run("CREATE TABLE attempt_starts (id TEXT PRIMARY KEY, started_ms INTEGER, more TEXT)",
                {}, &ok);
        QVERIFY(ok);
        // One above what this program knows, the nearest version that must be refused.
        raw.run(QStringLiteral("PRAGMA user_version = %1").arg(record_schema_version + 1), {}, &ok);
        QVERIFY(ok);
    }
    // Taken after the raw connection has closed, so that the bytes on disk are complete when they
    // are compared later.
    const QByteArray before = file_bytes(path);
    QVERIFY(!before.isEmpty());

    RecordStore store(path);
    QVERIFY(!store.open());
    QVERIFY(!store.is_open());
    QCOMPARE(store.error(),
             "Records are not kept: " + QDir::toNativeSeparators(path) +
                 QStringLiteral(": it was written by a newer program (records version %1; this "
                                "program knows up to %2); it is left as it is")
                     .arg(record_schema_version + 1)
                     .arg(record_schema_version));
    // A store that did not open refuses to begin an attempt, and trying does not touch the file
    // either.
    AttemptStart start;
    QVERIFY(!store.begin(start));
    QCOMPARE(file_bytes(path), before);
}

void RecordStoreTest::unusableFile_data()
{
    QTest::addColumn<QByteArray>("content"); // the file's; empty: none, or a store's own
    QTest::addColumn<bool>("storesOwn");     // a records file made by a store first
    QTest::addColumn<bool>("readOnlyFile");
    QTest::addColumn<bool>("readOnlyFolder");
    QTest::addColumn<QString>("cause");

    const QString not_records =
        QStringLiteral("it is no records database (damaged, or another file); it is left as it is");
    QTest::newRow("a text file") << QByteArray("serial,result\n3276365E3336,upgraded\n") << false
                                 << false << false << not_records;
    // The noise comes from xorshift steps with a fixed start, so the file is the same in each run.
    // Such steps never turn a state other than zero into zero, so the bytes do not run out into
    // zeros.
    QByteArray noise(8192, '\0');
    quint32 x = 2463534242u;
    for (char& byte : noise) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        byte = char(x);
    }
    QTest::newRow("random bytes") << noise << false << false << false << not_records;
    // The empty content goes with storesOwn: the file is a good records file whose only trouble is
    // its permissions.
    QTest::newRow("read-only file") << QByteArray() << true << true << false
                                    << "it may not be written (a read-only file or folder)";
#ifndef Q_OS_WIN
    // Windows' read-only mark on a folder does not keep files from being made in it.
    QTest::newRow("read-only folder, no file yet")
        << QByteArray() << false << false << true
        << "it cannot be opened (the folder may not be written, or the file may not be read)";
    // Here the file itself may be written, but SQLite has to make its journal files beside it, and
    // the folder does not allow that.
    QTest::newRow("read-only folder holding the file")
        << QByteArray() << true << false << true
        << "it may not be written (a read-only file or folder)";
#endif
}

// open() or begin() fails with the file and the cause; nothing in the folder changes.
void RecordStoreTest::unusableFile()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, storesOwn);
    QFETCH(bool, readOnlyFile);
    QFETCH(bool, readOnlyFolder);
    QFETCH(QString, cause);

#ifndef Q_OS_WIN
    UnprivilegedUser user;
    if (user.needed() && !user.available())
        QSKIP("root writes any file, and there is no user nobody to be instead");
    // nobody must reach the folder.
    QTemporaryDir reachable(QStringLiteral("/tmp/vfu-records-XXXXXX"));
    // QTemporaryDir gives rights to its owner only; others need to read and pass through it to get
    // to the records folder.
    QVERIFY(QFile::setPermissions(reachable.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                        QFile::ExeOwner | QFile::ReadOther |
                                                        QFile::ExeOther));
    const QString folder = reachable.filePath("records");
#else
    const QString folder = scratch->filePath("records");
#endif
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + "/records.sqlite";
    if (storesOwn) {
        // The maker closes at the end of this block. The last connection to close folds SQLite's
        // write-ahead log into the file and removes it, so the bytes and names noted below are
        // those of a file at rest.
        RecordStore maker(path);
        QVERIFY(maker.open());
        AttemptStart start = full_start();
        QVERIFY(maker.begin(start));
        QVERIFY(maker.finish(start.id, full_end()));
    } else if (!content.isEmpty()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(content), qint64(content.size()));
    }
    const QFile::Permissions readable = QFile::ReadOwner | QFile::ReadOther | QFile::ReadUser;
    // Hidden files are listed too, so a journal or temporary file left behind by the attempt shows
    // in the comparison at the end.
    const QStringList entries = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    const QByteArray before = file_bytes(path);
#ifndef Q_OS_WIN
    // Ownership changes while the process still is root and before the rights are cut, so that the
    // permissions set below are the ones that apply to nobody.
    for (const QString& entry : entries)
        QVERIFY(user.hand_over(folder + '/' + entry));
    QVERIFY(user.hand_over(folder));
#endif
    if (readOnlyFile)
        QVERIFY(QFile::setPermissions(path, readable));
    // The folder keeps its execute rights; without them the file inside could not be reached at
    // all, which is another failure than the one meant.
    if (readOnlyFolder)
        QVERIFY(QFile::setPermissions(folder, readable | QFile::ExeOwner | QFile::ExeOther |
                                                  QFile::ExeUser));
#ifdef Q_OS_WIN
    // Wine run by root writes a file marked read-only all the same, as Linux lets root.
    if (readOnlyFile && QFile(path).open(QIODevice::ReadWrite))
        QSKIP("this user may write a file marked read-only (Wine run by root)");
#endif

    // Kept outside the block so that the checks can wait until the process and the permissions are
    // back to normal.
    bool opened = false;
    bool begun = false;
    QString error;
    {
#ifndef Q_OS_WIN
        QVERIFY(user.become());
#endif
        RecordStore store(path);
        opened = store.open();
        AttemptStart start;
        start.serial = "4B31A0C2D9E7";
        // The refusal may come from either call, so begin() is tried only when open() succeeded,
        // and begun is false in both cases.
        begun = opened && store.begin(start);
        error = store.error();
#ifndef Q_OS_WIN
        user.back();
#endif
    }
    // Given back before the first check that could return early, so that the file can be read
    // again and the temporary folder removed. The results are ignored because one row has no file.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);

    QVERIFY(!begun);
    QCOMPARE(error, "Records are not kept: " + QDir::toNativeSeparators(path) + ": " + cause);
    QCOMPARE(file_bytes(path), before);
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), entries);
}

// vfu's unit jobs, each in its own thread, share one store: every attempt is kept once.
void RecordStoreTest::severalThreadsAtOnce()
{
    constexpr int threads = 4;
    constexpr int attempts = 25;
    RecordStore store(freshPath());
    QVERIFY(store.open());

    QList<QThread*> jobs;
    QAtomicInt failures = 0;
    for (int t = 0; t < threads; ++t) {
        // The store and the counter are shared by reference, while t is copied because the loop
        // changes it as the threads start.
        jobs << QThread::create([&store, &failures, t] {
            for (int i = 0; i < attempts; ++i) {
                AttemptStart start;
                // Unique for each thread and round, from T0-0 to T3-24, so a lost or doubled
                // attempt can be told from the serials alone.
                start.serial = QStringLiteral("T%1-%2").arg(t).arg(i);
                AttemptEnd end;
                end.result = AttemptResult::upgraded;
                end.reason = start.serial;
                // Counted and not checked on the spot: a failing QVERIFY would return from this
                // lambda only and leave the test running.
                if (!store.begin(start) || !store.finish(start.id, end))
                    failures.fetchAndAddRelaxed(1);
            }
        });
        jobs.last()->start();
    }
    for (QThread* job : jobs) {
        // Each thread gets four minutes. They must have ended before the store and the counter,
        // which they use by reference, leave scope.
        QVERIFY(job->wait(240000));
        delete job;
    }
    // A relaxed read is enough, since wait() has already put the threads' work before this point.
    QCOMPARE(failures.loadRelaxed(), 0);

    const QList<AttemptRecord> records = store.records();
    QCOMPARE(records.size(), threads * attempts);
    QSet<QString> serials;
    QSet<QString> ids;
    for (const AttemptRecord& record : records) {
        QVERIFY(record.ended);
        // The reason was set to the serial, so equality shows that each end was joined to its own
        // start and not to another thread's.
        QCOMPARE(record.end.reason, record.start.serial);
        serials.insert(record.start.serial);
        ids.insert(record.start.id);
    }
    // Four threads with 25 attempts each make 100 records; as many different serials and ids mean
    // that none was kept twice in place of another.
    QCOMPARE(serials.size(), threads * attempts);
    QCOMPARE(ids.size(), threads * attempts);
}

QTEST_GUILESS_MAIN(RecordStoreTest)
#include "record_store_test.moc"
