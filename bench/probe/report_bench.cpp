// How long vfu report takes to make its page, from this station's records file and from the
// line's server (a PostgreSQL server of its own), for each count of records given. The records
// are the generator's of the tests (three stations, a week), written through the store once and
// then repeated week after week (each copy with ids and serials of its own) up to each count.
// Prints one line per count, each time the median of three runs of the real vfu.
//
//   report_bench FOLDER VFU [COUNT...]      (default counts: 100000 1000000)
#include "records/central_address.h"
#include "records/central_store.h"
#include "records/record_store.h"
#include "tests/support/postgres_server.h"
#include "tests/support/record_generator.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int week_attempts = 20000;
constexpr qint64 week_ms = 7LL * 24 * 3600 * 1000;

bool say(const QString& words)
{
    std::fprintf(stderr, "report_bench: %s\n", qUtf8Printable(words));
    return false;
}

// The local file grown from its week of records to count of them.
bool grow_local(const QString& file, int count)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), file);
    db.setDatabaseName(file);
    bool ok = db.open();
    QSqlQuery query(db);
    ok = ok && db.transaction();
    for (int k = 1; ok && k < count / week_attempts; ++k) {
        ok = query.exec(
                 QStringLiteral("INSERT INTO attempt_starts SELECT id || '~%1', started_ms + %2, "
                                "station, operator_name, front_end, front_end_version, "
                                "tool_version, printf('%03X', %1) || substr(serial, 4), bus_path, "
                                "carried_revision, image_sha256, host, pid FROM attempt_starts "
                                "WHERE id NOT LIKE '%~%'")
                     .arg(k)
                     .arg(k * week_ms)) &&
             query.exec(QStringLiteral("INSERT INTO attempt_ends SELECT id || '~%1', ended_ms + "
                                       "%2, product, product_type, revision_before, "
                                       "revision_after, result, reason, tool_exit_code, "
                                       "tool_words, readback_sha256, first_difference, "
                                       "identify_ms, write_ms, return_ms, readback_ms FROM "
                                       "attempt_ends WHERE id NOT LIKE '%~%'")
                            .arg(k)
                            .arg(k * week_ms));
    }
    ok = ok && db.commit();
    if (!ok)
        say(file + QStringLiteral(": ") + query.lastError().text() + db.lastError().text());
    query = QSqlQuery();
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(file);
    return ok;
}

double median_run(const QString& vfu, const QStringList& arguments, const QString& data)
{
    QList<double> seconds;
    for (int round = 0; round < 3; ++round) {
        QProcess run;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), data);
        run.setProcessEnvironment(env);
        QElapsedTimer timer;
        timer.start();
        run.start(vfu, arguments);
        if (!run.waitForFinished(600000) || run.exitCode() != 0) {
            say(QString::fromUtf8(run.readAllStandardError()));
            return -1;
        }
        seconds << double(timer.nsecsElapsed()) / 1e9;
    }
    std::sort(seconds.begin(), seconds.end());
    return seconds.at(1);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: report_bench FOLDER VFU [COUNT...]\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const QString vfu = QString::fromLocal8Bit(argv[2]);
    QList<int> counts;
    for (int i = 3; i < argc; ++i)
        counts << std::max(week_attempts, QByteArray(argv[i]).toInt());
    if (counts.isEmpty())
        counts = {100000, 1000000};

    // One week through the store, as the programs write it: on a tmpfs where there is one,
    // since each record waits for the disk. The grown files that vfu reads are in FOLDER.
    const QString week =
        (QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : folder) +
        QStringLiteral("/vfu-report-bench-week.sqlite");
    QFile::remove(week);
    RecordStore store(week);
    GeneratedRecords settings;
    settings.attempts = week_attempts;
    QString cause;
    if (!store.open() || !write_generated_records(store, settings, &cause))
        return say(cause + store.error()), 1;

    PostgresServer server;
    if (!server.start())
        return say(server.error()), 1;
    qputenv("PGPASSFILE", server.passfile().toLocal8Bit());
    CentralAddress address;
    CentralAddress::parse(server.address(), &address, &cause);
    if (CentralStore(address).send_waiting(store) != week_attempts)
        return say(QStringLiteral("the week was not sent")), 1;
    int on_server = week_attempts;

    for (int count : counts) {
        const QString data = folder + QStringLiteral("/data-%1").arg(count);
        const QString file = data + QStringLiteral("/vantelo-firmware-upgrade/records.sqlite");
        QDir(data).removeRecursively();
        QDir().mkpath(QFileInfo(file).path());
        if (!QFile::copy(week, file) || !grow_local(file, count))
            return 1;
        // The server's records grown the same way, from its week.
        for (; on_server < count; on_server += week_attempts) {
            const int k = on_server / week_attempts;
            bool ok = false;
            server.query(QStringLiteral("INSERT INTO unit_attempts SELECT id || '~%1', started + "
                                        "interval '%1 week', station, operator_name, front_end, "
                                        "front_end_version, tool_version, "
                                        "lpad(upper(to_hex(%1)), 3, '0') || substr(serial, 4), "
                                        "bus_path, carried_revision, image_sha256, ended + "
                                        "interval '%1 week', product, product_type, "
                                        "revision_before, revision_after, result, reason, "
                                        "tool_exit_code, tool_words, readback_sha256, "
                                        "first_difference, identify_ms, write_ms, return_ms, "
                                        "readback_ms FROM unit_attempts WHERE id NOT LIKE '%~%'")
                             .arg(k),
                         &ok);
            if (!ok)
                return say(server.error()), 1;
        }
        const QString page = data + QStringLiteral("/page.html");
        const double local = median_run(vfu, {"report", "--html", page}, data);
        RecordStore grown(file);
        if (!grown.open() || !grown.set_setting(CentralAddress::setting_name, address.text()))
            return say(grown.error()), 1;
        const double central = median_run(vfu, {"report", "--central", "--html", page}, data);
        std::printf("records=%d local_s=%.2f central_s=%.2f page_kb=%lld\n", count, local, central,
                    QFileInfo(page).size() / 1024);
        std::fflush(stdout);
    }
    QFile::remove(week);
    return 0;
}
