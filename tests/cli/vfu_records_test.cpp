// What vfu leaves on record of each unit it works on: the real vfu and its dfu-util against the
// units of the state-folder bus, each row with a data folder of its own, read back through the
// store as vfu history reads it.
#include "records/record_store.h"
#include "tests/support/vfu_test_support.h"

#include <QCryptographicHash>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/types.h>

namespace {

const QString serial = QStringLiteral("3276365E3336");
// A unit that left the bus in the middle of its write cannot be read back: its reason says so.
const QString cut_reason = QStringLiteral(
    "The upgrade was cut off and the unit could not be read back: write its firmware again.");

QString image_digest()
{
    return QString::fromLatin1(
        QCryptographicHash::hash(carried_image(), QCryptographicHash::Sha256).toHex());
}

// What a row expects of its one record; phases by name, each reached (>= 0) or not (-1).
struct Expected
{
    QString result;
    QString before;
    QString after;
    QString reason;
    int exitCode = -1;
    QString words;          // a part of the tool's words; empty: none at all
    bool readBack = false;  // the whole flash was read back
    qint64 difference = -1; // where the read-back left the image
    QString product = "Z4";
    int type = 43;
    QList<bool> phases; // identify, write, return, read-back reached
};

} // namespace

Q_DECLARE_METATYPE(Expected)

class VfuRecordsTest : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        data.reset(new QTemporaryDir);
        QVERIFY(data->isValid());
    }
    void cleanup() { bus.stop(); }

    void attempt_data();
    void attempt();
    void watchRound();
    void killedDuringWrite();
    void unusableStore_data();
    void unusableStore();

private:
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), data->path());
        return env;
    }
    QString storePath() const
    {
        return data->filePath(QStringLiteral("vantelo-firmware-upgrade/records.sqlite"));
    }
    QList<AttemptRecord> records() const
    {
        RecordStore store(storePath());
        if (!store.open())
            return {};
        return store.records();
    }
    bool startBus(const QStringList& arguments, const QStringList& commands = {})
    {
        if (!bus.start(arguments))
            return false;
        for (const QString& command : commands)
            if (!bus->ok(command))
                return false;
        return true;
    }

    UnitsBus bus;
    std::unique_ptr<QTemporaryDir> data;
};

void VfuRecordsTest::attempt_data()
{
    QTest::addColumn<QStringList>("busArguments");
    QTest::addColumn<QStringList>("busCommands");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<Expected>("expected");

    const QString current = QStringLiteral(VFU_FIRMWARE_BIN);
    const QString old = QStringLiteral(VFU_OLD_FIRMWARE_BIN);
    const QStringList upgrade = {"upgrade", "-S", serial};
    const QList<bool> all = {true, true, true, true};
    const QList<bool> readOnly = {true, false, false, true};

    QTest::newRow("older unit upgraded")
        << QStringList{"--flash", old} << QStringList{} << upgrade
        << Expected{"upgraded", "B1", "B2", {}, -1, {}, true, -1, "Z4", 43, all};
    QTest::newRow("current unit verified")
        << QStringList{"--flash", current} << QStringList{} << QStringList{"verify", "-S", serial}
        << Expected{"verified", "B2", "B2", {}, -1, {}, true, -1, "Z4", 43, readOnly};
    // The read-back says where the flash left the image; the tool saw a clean write.
    QTest::newRow("one byte written wrong")
        << QStringList{"--flash", current} << QStringList{"fault corrupt-write 4096"}
        << upgrade + QStringList{"--force"}
        << Expected{"failed", "B2",
                    "",       "Verification failed: the unit does not hold firmware version B2.",
                    -1,       {},
                    true,     4096,
                    "Z4",     43,
                    all};
    // The tool fails a whole write whose leave request the unit does not answer: its words and
    // its exit code are on record beside the read-back that decided.
    QTest::newRow("unit restarts before answering the leave request")
        << QStringList{"--flash", old, "--reset-on-leave"} << QStringList{} << upgrade
        << Expected{"upgraded", "B1", "B2", {}, 74, "Error during download get_status",
                    true,       -1,   "Z4", 43, all};
    QTest::newRow("unit unplugged during the write")
        << QStringList{"--flash", old} << QStringList{"fault unplug-after-blocks 10"} << upgrade
        << Expected{"cut",
                    "B1",
                    "",
                    cut_reason,
                    74,
                    "LIBUSB_ERROR_NO_DEVICE",
                    false,
                    -1,
                    "Z4",
                    43,
                    {true, true, false, false}};
    QTest::newRow("another product refused")
        << QStringList{"--otp-type", "3", "--flash", old} << QStringList{} << upgrade
        << Expected{"refused", "",     "", "Connected to a K-10.",     -1, {}, false,
                    -1,        "K-10", 3,  {true, false, false, false}};
}

// One unit job, one record, with what the job saw of the unit, the tool and the flash.
void VfuRecordsTest::attempt()
{
    QFETCH(QStringList, busArguments);
    QFETCH(QStringList, busCommands);
    QFETCH(QStringList, arguments);
    QFETCH(Expected, expected);
    QVERIFY(startBus(busArguments, busCommands));

    const VfuRun run = run_vfu(
        arguments + QStringList{"--operator", "A. Lee", "--station", "bench-3"}, environment());

    QVERIFY2(run.exitCode >= 0, qPrintable(run.errors));
    QVERIFY2(!run.errors.contains("Records"), qPrintable(run.errors));
    const QList<AttemptRecord> all = records();
    QCOMPARE(all.size(), 1);
    const AttemptRecord& r = all.first();
    QVERIFY(r.ended);
    QCOMPARE(attempt_result_name(r.result()), expected.result);
    QCOMPARE(r.start.serial, serial);
    QCOMPARE(r.start.bus_path, QStringLiteral("1-1"));
    QCOMPARE(r.start.station, QStringLiteral("bench-3"));
    QCOMPARE(r.start.operator_name, QStringLiteral("A. Lee"));
    QCOMPARE(r.start.front_end, QStringLiteral("vfu"));
    QCOMPARE(r.start.tool_version, QStringLiteral("0.11"));
    QCOMPARE(r.start.carried_revision, QStringLiteral("B2"));
    QCOMPARE(r.start.image_sha256, image_digest());
    QVERIFY(r.start.started <= r.end.ended);
    QCOMPARE(r.end.product, expected.product);
    QCOMPARE(r.end.product_type, expected.type);
    QCOMPARE(r.end.revision_before, expected.before);
    QCOMPARE(r.end.revision_after, expected.after);
    QCOMPARE(r.end.reason, expected.reason);
    QCOMPARE(r.end.tool_exit_code, expected.exitCode);
    if (expected.words.isEmpty())
        QCOMPARE(r.end.tool_words, QString());
    else
        QVERIFY2(r.end.tool_words.contains(expected.words), qPrintable(r.end.tool_words));
    QVERIFY2(!r.end.tool_words.contains("suffix"), qPrintable(r.end.tool_words));
    QCOMPARE(!r.end.readback_sha256.isEmpty(), expected.readBack);
    if (expected.readBack && expected.difference < 0)
        QCOMPARE(r.end.readback_sha256, image_digest());
    QCOMPARE(r.end.first_difference, expected.difference);
    const QList<qint64> phases = {r.end.phases.identify_ms, r.end.phases.write_ms,
                                  r.end.phases.return_ms, r.end.phases.readback_ms};
    for (int i = 0; i < phases.size(); ++i)
        QVERIFY2((phases.at(i) >= 0) == expected.phases.at(i),
                 qPrintable(QStringLiteral("phase %1: %2").arg(i).arg(phases.at(i))));
}

// vfu watch leaves the same record of each unit it takes.
void VfuRecordsTest::watchRound()
{
    QVERIFY(startBus({"--flash", QStringLiteral(VFU_OLD_FIRMWARE_BIN)}));
    QProcessEnvironment env = environment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), private_runtime_dir());
    QProcess vfu;
    vfu.setProcessEnvironment(env);
    vfu.start(QStringLiteral(VFU_CLI), {"watch", "--station", "line-1"});
    QByteArray output;
    const QRegularExpression upgraded(QStringLiteral("  %1  upgraded  ").arg(serial));
    QVERIFY(QTest::qWaitFor(
        [&] {
            output += vfu.readAllStandardOutput();
            return upgraded.match(QString::fromUtf8(output)).hasMatch() ||
                   vfu.state() == QProcess::NotRunning;
        },
        60000));
    ::kill(pid_t(vfu.processId()), SIGINT);
    QVERIFY(vfu.waitForFinished(30000));
    QVERIFY2(upgraded.match(QString::fromUtf8(output)).hasMatch(), output.constData());

    const QList<AttemptRecord> all = records();
    QCOMPARE(all.size(), 1);
    QCOMPARE(attempt_result_name(all.first().result()), QStringLiteral("upgraded"));
    QCOMPARE(all.first().start.station, QStringLiteral("line-1"));
    QCOMPARE(all.first().end.readback_sha256, image_digest());
}

// An attempt that never ended stays on record: vfu killed in the middle of a write leaves its
// start, and once vfu is gone the attempt reads as interrupted.
void VfuRecordsTest::killedDuringWrite()
{
    // Paced like a real unit, so that the write lasts long enough to be caught.
    QVERIFY(startBus({"--flash", QStringLiteral(VFU_OLD_FIRMWARE_BIN)}, {"pace real"}));
    QProcessEnvironment env = environment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), private_runtime_dir());
    QProcess vfu;
    vfu.setProcessEnvironment(env);
    vfu.start(QStringLiteral(VFU_CLI), {"upgrade", "-S", serial});
    QVERIFY(QTest::qWaitFor([&] { return bus->status("blocks").toInt() > 0; }, 60000));
    vfu.kill();
    QVERIFY(vfu.waitForFinished(10000));

    const QList<AttemptRecord> all = records();
    QCOMPARE(all.size(), 1);
    QVERIFY(!all.first().ended);
    QCOMPARE(attempt_result_name(all.first().result()), QStringLiteral("interrupted"));
    QCOMPARE(all.first().start.serial, serial);
}

void VfuRecordsTest::unusableStore_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("cause");

    QTest::newRow("damaged file") << "damaged"
                                  << "";
    QTest::newRow("read-only file") << "read-only"
                                    << "may not be written";
    QTest::newRow("no folder for it") << "folder is a file"
                                      << "its folder cannot be made";
}

// The units come first: a store that cannot be written costs the records, not the upgrade, and
// vfu says so and why. What is in the way stays as it was.
void VfuRecordsTest::unusableStore()
{
    QFETCH(QString, kind);
    QFETCH(QString, cause);
    const QString folder = QFileInfo(storePath()).path();
    const QString blocker = kind == "folder is a file" ? folder : storePath();
    if (kind == "read-only") {
        if (::geteuid() == 0)
            QSKIP("root may write any file");
        RecordStore store(storePath()); // a store as vfu makes it, then made read-only
        QVERIFY(store.open());
        QVERIFY(QFile::setPermissions(storePath(), QFile::ReadOwner | QFile::ReadGroup));
    } else {
        QVERIFY(QDir().mkpath(QFileInfo(blocker).path()));
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write("a text where a database should be\n") > 0);
    }
    const QByteArray before = file_bytes(blocker);
    QVERIFY(startBus({"--flash", QStringLiteral(VFU_OLD_FIRMWARE_BIN)}));

    const VfuRun run = run_vfu({"upgrade", "-S", serial}, environment());

    QCOMPARE(run.exitCode, 0);
    QVERIFY(bus.holdsImage(0));
    const QString message = QStringLiteral("vfu: Records are not kept: %1: ").arg(storePath());
    QVERIFY2(run.errors.contains(message), qPrintable(run.errors));
    QVERIFY2(run.errors.contains(cause), qPrintable(run.errors));
    QCOMPARE(file_bytes(blocker), before);
}

QTEST_GUILESS_MAIN(VfuRecordsTest)
#include "vfu_records_test.moc"
