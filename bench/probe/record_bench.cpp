// What a record costs: writes N attempts into a store of its own as a unit job does (its start,
// then its end, each on the disk before the call returns), reads them all back as vfu history
// does, then sends them all as waiting records to a PostgreSQL server of its own, as a station
// does once its central store is back. Prints one line of figures for bench/units_per_hour.py.
//
//   record_bench FOLDER [N]
#include "records/central_address.h"
#include "records/central_store.h"
#include "records/record_store.h"
#include "tests/support/postgres_server.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: record_bench FOLDER [N]\n");
        return 2;
    }
    const int count = argc > 2 ? std::atoi(argv[2]) : 1000;
    RecordStore store(QString::fromLocal8Bit(argv[1]) + QStringLiteral("/records.sqlite"));
    if (!store.open()) {
        std::fprintf(stderr, "%s\n", qUtf8Printable(store.error()));
        return 1;
    }
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < count; ++i) {
        AttemptStart start;
        start.front_end = QStringLiteral("vfu");
        start.serial = QStringLiteral("3276365E3336");
        start.bus_path = QStringLiteral("1-1");
        start.carried_revision = QStringLiteral("B2");
        start.image_sha256 = QString(64, QLatin1Char('a'));
        AttemptEnd end;
        end.result = AttemptResult::upgraded;
        end.readback_sha256 = start.image_sha256;
        if (!store.begin(start) || !store.finish(start.id, end)) {
            std::fprintf(stderr, "%s\n", qUtf8Printable(store.error()));
            return 1;
        }
    }
    const double write_ms = timer.nsecsElapsed() / 1e6;
    timer.restart();
    bool read = false;
    const int records = store.records({}, &read).size();
    const double read_ms = timer.nsecsElapsed() / 1e6;
    if (!read || records != count) {
        std::fprintf(stderr, "read back %d of %d records\n", records, count);
        return 1;
    }
    std::printf("records=%d write_ms_per_record=%.3f read_all_ms=%.1f", count, write_ms / count,
                read_ms);

    PostgresServer server;
    if (!server.start()) {
        std::printf("\n");
        std::fprintf(stderr, "no PostgreSQL server: %s\n", qUtf8Printable(server.error()));
        return 1;
    }
    qputenv("PGPASSFILE", server.passfile().toLocal8Bit());
    CentralAddress address;
    QString error;
    if (!CentralAddress::parse(server.address(), &address, &error)) {
        std::fprintf(stderr, "%s\n", qUtf8Printable(error));
        return 1;
    }
    CentralStore central(address);
    timer.restart();
    const int sent = central.send_waiting(store);
    const double send_ms = timer.nsecsElapsed() / 1e6;
    if (sent != count) {
        std::fprintf(stderr, "sent %d of %d: %s\n", sent, count, qUtf8Printable(central.error()));
        return 1;
    }
    std::printf(" send_all_ms=%.1f\n", send_ms);
    return 0;
}
