// Units on the state-folder bus paced like the real part (`pace real`): a request takes at least
// the part's own time, and that time is waited out by the requesting tool alone, so that units
// written at once by several tools finish in about the time of one. The figures themselves,
// and units per hour, are the benchmark's (bench/units_per_hour.py).
#include "tests/support/emulated_bus.h"

#include <libusb.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <vector>

namespace {

constexpr uint8_t dfu_dnload = 1;
constexpr uint8_t dfu_upload = 2;
constexpr uint8_t dfu_getstatus = 3;
constexpr uint8_t class_interface_in = 0xA1;
constexpr uint8_t class_interface_out = 0x21;
constexpr uint8_t dfuse_erase = 0x41;
constexpr uint8_t dfuse_set_address = 0x21;
constexpr int block_size = 2048;

const QString first_serial = QStringLiteral("3276365E3336");
const QString second_serial = QStringLiteral("4B31A0C2D9E7");

// One DFU request of a test row, and whether its time is the one that counts.
struct Step
{
    uint8_t requestType = class_interface_out;
    uint8_t request = dfu_getstatus;
    uint16_t value = 0;
    std::vector<uint8_t> data; // sent; for an IN request, its size is what is asked for
    bool timed = false;
};

Step command(uint8_t code, uint32_t address)
{
    return {class_interface_out,
            dfu_dnload,
            0,
            {code, uint8_t(address), uint8_t(address >> 8), uint8_t(address >> 16),
             uint8_t(address >> 24)},
            false};
}

Step status(bool timed = false)
{
    return {class_interface_in, dfu_getstatus, 0, std::vector<uint8_t>(6), timed};
}

// The unit on the bus that VFU_EMULATED_USB names, claimed as dfu-util claims it.
class Unit
{
public:
    Unit()
    {
        if (libusb_init(&context_) != 0)
            return;
        libusb_device** list = nullptr;
        if (libusb_get_device_list(context_, &list) >= 1 && libusb_open(list[0], &handle_) == 0 &&
            libusb_claim_interface(handle_, 0) != 0) {
            libusb_close(handle_);
            handle_ = nullptr;
        }
        libusb_free_device_list(list, 1);
    }
    ~Unit()
    {
        if (handle_)
            libusb_close(handle_);
        libusb_exit(context_);
    }
    Unit(const Unit&) = delete;
    Unit& operator=(const Unit&) = delete;

    bool isOpen() const { return handle_ != nullptr; }

    // Runs the steps; the microseconds the timed ones took, or -1 if one of them failed.
    qint64 run(std::vector<Step> steps)
    {
        qint64 timed_ns = 0;
        for (Step& s : steps) {
            QElapsedTimer clock;
            clock.start();
            const int r = libusb_control_transfer(handle_, s.requestType, s.request, s.value, 0,
                                                  s.data.data(), uint16_t(s.data.size()), 5000);
            if (r != int(s.data.size()))
                return -1;
            if (s.timed)
                timed_ns += clock.nsecsElapsed();
        }
        return timed_ns / 1000;
    }

private:
    libusb_context* context_ = nullptr;
    libusb_device_handle* handle_ = nullptr;
};

// dfu-util writes one block into the unit with that serial, on the 128 KB sector at 0x08020000:
// about a second of erase, nearly all of it waited out.
QProcess* startWrite(const QString& serial, const QString& block, QObject* parent)
{
    auto* tool = new QProcess(parent);
    tool->setProcessChannelMode(QProcess::MergedChannels);
    tool->start(QStringLiteral(VFU_DFU_UTIL_PATH),
                {"-d", "0483:df11", "-S", serial, "-a", "0", "-s", "0x08020000", "-D", block});
    return tool;
}

bool finished(QProcess* tool)
{
    return tool->waitForFinished(60000) && tool->exitStatus() == QProcess::NormalExit &&
           tool->exitCode() == 0;
}

} // namespace

Q_DECLARE_METATYPE(std::vector<Step>)

class PacedUnitsTest : public QObject
{
    Q_OBJECT

private slots:
    void requestTime_data();
    void requestTime();
    void twoUnitsAtOnce();
};

void PacedUnitsTest::requestTime_data()
{
    QTest::addColumn<std::vector<Step>>("steps");
    QTest::addColumn<qint64>("minimumUs");

    // The unit works on a command while it reports busy: the status request that starts the
    // work is the one that takes its time.
    QTest::newRow("16 KB sector erased")
        << std::vector<Step>{command(dfuse_erase, 0x08000000), status(true)} << qint64(250000);
    QTest::newRow("64 KB sector erased")
        << std::vector<Step>{command(dfuse_erase, 0x08010000), status(true)} << qint64(550000);
    QTest::newRow("128 KB sector erased")
        << std::vector<Step>{command(dfuse_erase, 0x08020000), status(true)} << qint64(1000000);
    // 512 words of 16 us each, and 2 KB on the wire at 500 KB/s.
    Step block{class_interface_out, dfu_dnload, 2, std::vector<uint8_t>(block_size, 0x5A), true};
    QTest::newRow("2 KB block written")
        << std::vector<Step>{command(dfuse_set_address, 0x08000000), status(), status(), block,
                             status(true)}
        << qint64(512 * 16 + 4096);
    Step read{class_interface_in, dfu_upload, 2, std::vector<uint8_t>(block_size), true};
    QTest::newRow("2 KB block read")
        << std::vector<Step>{command(dfuse_set_address, 0x08000000),
                             status(),
                             status(),
                             {class_interface_out, 6, 0, {}, false}, // ABORT: back to idle
                             read}
        << qint64(4096);
}

void PacedUnitsTest::requestTime()
{
    QFETCH(std::vector<Step>, steps);
    QFETCH(qint64, minimumUs);
    EmulatedBus bus{QStringLiteral(VFU_STATE_BUS), QString()};
    QVERIFY(bus.start());
    QVERIFY(bus.ok("pace real"));
    Unit unit;
    QVERIFY(unit.isOpen());

    const qint64 took = unit.run(steps);

    QVERIFY2(took >= minimumUs, qPrintable(QString::number(took)));
}

// Two tools writing two units at once finish in well under twice the time one takes alone:
// each waits out its own unit's erase, and neither holds anything the other needs meanwhile.
void PacedUnitsTest::twoUnitsAtOnce()
{
    EmulatedBus bus{QStringLiteral(VFU_STATE_BUS), QString(),
                    QStringLiteral(VFU_STATE_BUS_LIBUSB_DIR)};
    QVERIFY(bus.start({"--serial", first_serial}));
    QVERIFY(bus.ok("add-unit " + second_serial));
    QVERIFY(bus.ok("pace real"));
    QTemporaryDir scratch;
    const QString block = scratch.filePath("block.bin");
    QFile file(block);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(QByteArray(block_size, '\x5A')), qint64(block_size));
    file.close();

    QElapsedTimer clock;
    clock.start();
    QVERIFY(finished(startWrite(first_serial, block, this)));
    const qint64 alone = clock.elapsed();
    clock.restart();
    QProcess* first = startWrite(first_serial, block, this);
    QProcess* second = startWrite(second_serial, block, this);
    QVERIFY2(finished(first), first->readAll().constData());
    QVERIFY2(finished(second), second->readAll().constData());
    const qint64 together = clock.elapsed();

    QVERIFY2(alone >= 1000, qPrintable(QString::number(alone))); // the erase was paced
    QVERIFY2(together < 1.6 * alone,
             qPrintable(QStringLiteral("alone %1 ms, two at once %2 ms").arg(alone).arg(together)));
    QCOMPARE(bus.status("erases", 1), QString("1"));
}

QTEST_GUILESS_MAIN(PacedUnitsTest)
#include "paced_units_test.moc"
