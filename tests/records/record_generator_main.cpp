// Writes generated records (tests/support/record_generator.h) into a records file, for the
// benchmark of vfu report and for a look at a page by hand:
//
//   record_generator FILE ATTEMPTS [SEED]
#include "records/record_store.h"
#include "tests/support/record_generator.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    bool number = argc >= 3;
    GeneratedRecords settings;
    if (number)
        settings.attempts = QByteArray(argv[2]).toInt(&number);
    if (number && argc == 4)
        settings.seed = QByteArray(argv[3]).toUInt(&number);
    if (!number || argc > 4) {
        std::fprintf(stderr, "usage: record_generator FILE ATTEMPTS [SEED]\n");
        return 2;
    }
    RecordStore store(QString::fromLocal8Bit(argv[1]));
    QString cause;
    if (!store.open() || !write_generated_records(store, settings, &cause)) {
        std::fprintf(stderr, "%s\n", qUtf8Printable(cause.isEmpty() ? store.error() : cause));
        return 1;
    }
    return 0;
}
