// The emulated libusb called directly, against the state folder of usb_state_bus: what a handle
// sees once its unit has left the bus, and how the folder's lock behaves when a tool holds it
// or was killed while it held it. dfu-util's own runs through this library are the table of
// emulated_dfu_util_test.
#include "tests/support/emulated_bus.h"

#include <libusb.h>

#include <QElapsedTimer>
#include <QtTest>

#include <chrono>
#include <filesystem>
#include <thread>

namespace {

namespace fs = std::filesystem;

constexpr uint8_t dfu_getstatus = 3;
constexpr uint8_t dfu_dnload = 1;
constexpr uint8_t dfu_clrstatus = 4;
constexpr uint8_t class_interface_in = 0xA1;
constexpr uint8_t class_interface_out = 0x21;
constexpr int dfu_idle = 2;
constexpr int dfu_dn_busy = 4;
constexpr int dfu_dnload_idle = 5;
constexpr int dfu_manifest = 7;
constexpr int dfu_error = 10;

// A libusb context over the bus that VFU_EMULATED_USB names, with a unit's device and an
// open handle, as dfu-util holds them while it works. Unit n sits on port n + 1.
class Session
{
public:
    explicit Session(int unit = 0)
    {
        if (libusb_init(&context_) != 0)
            return;
        libusb_device** list = nullptr;
        const ssize_t count = libusb_get_device_list(context_, &list);
        for (ssize_t i = 0; i < count; ++i) {
            uint8_t port = 0;
            if (libusb_get_port_numbers(list[i], &port, 1) == 1 && port == unit + 1 &&
                libusb_open(list[i], &handle_) == 0)
                devnum_ = libusb_get_device_address(list[i]);
        }
        libusb_free_device_list(list, 1);
    }
    ~Session()
    {
        if (handle_)
            libusb_close(handle_);
        libusb_exit(context_);
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    bool isOpen() const { return handle_ != nullptr; }
    int devnum() const { return devnum_; }
    libusb_device_handle* handle() const { return handle_; }

    // The DFU state, or the libusb error of the request.
    int dfuState()
    {
        unsigned char status[6] = {};
        const int r = libusb_control_transfer(handle_, class_interface_in, dfu_getstatus, 0, 0,
                                              status, sizeof status, 1000);
        return r == 6 ? status[4] : r;
    }

private:
    libusb_context* context_ = nullptr;
    libusb_device_handle* handle_ = nullptr;
    int devnum_ = 0;
};

fs::path busFolder(const EmulatedBus& bus)
{
    return fs::path(bus.umockdevDir().toStdString());
}

qint64 wallMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

} // namespace

class EmulatedLibusbTest : public QObject
{
    Q_OBJECT

private:
    EmulatedBus bus{QStringLiteral(VFU_STATE_BUS), QString()};

private slots:
    void init() { QVERIFY2(bus.start(), "usb_state_bus did not come up"); }
    void cleanup() { bus.stop(); }

    void handle_afterBusChange_data()
    {
        QTest::addColumn<QStringList>("commands");
        QTest::addColumn<int>("result");

        QTest::newRow("unit stays") << QStringList{} << dfu_idle;
        QTest::newRow("unit unplugged") << QStringList{"unplug"} << int(LIBUSB_ERROR_NO_DEVICE);
        // The same unit under a new device number is a new appearance: old handles are dead.
        QTest::newRow("unit plugged in again")
            << QStringList{"unplug", "plug"} << int(LIBUSB_ERROR_NO_DEVICE);
        QTest::newRow("another device added")
            << QStringList{"add-foreign-dfu 7A1B2C3D4E5F"} << dfu_idle;
    }
    void handle_afterBusChange()
    {
        QFETCH(QStringList, commands);
        QFETCH(int, result);
        Session session;
        QVERIFY(session.isOpen());

        for (const QString& c : commands)
            QVERIFY2(bus.ok(c), qPrintable(c));

        QCOMPARE(session.dfuState(), result);
        QCOMPARE(libusb_claim_interface(session.handle(), 0),
                 result < 0 ? int(LIBUSB_ERROR_NO_DEVICE) : 0);
    }

    void leave_unitComesBackUnderNewNumber_data()
    {
        QTest::addColumn<QStringList>("startOptions");
        QTest::addColumn<int>("statusAfterLeave"); // what the status request after the leave gets

        QTest::newRow("answers, then leaves") << QStringList{} << dfu_manifest;
        QTest::newRow("resets before it answers")
            << QStringList{"--reset-on-leave"} << int(LIBUSB_ERROR_NO_DEVICE);
    }
    // After the leave request the unit drops off at once, so the tool's handle is dead; it
    // comes back after restart-ms with a new device number, its bootloader started afresh.
    void leave_unitComesBackUnderNewNumber()
    {
        QFETCH(QStringList, startOptions);
        QFETCH(int, statusAfterLeave);
        QVERIFY(bus.start(startOptions));
        int devnumBefore = 0;
        {
            Session session;
            QVERIFY(session.isOpen());
            devnumBefore = session.devnum();
            QCOMPARE(libusb_claim_interface(session.handle(), 0), 0);
            QCOMPARE(libusb_control_transfer(session.handle(), class_interface_out, dfu_dnload, 2,
                                             0, nullptr, 0, 1000),
                     0);
            QCOMPARE(session.dfuState(), statusAfterLeave);
            QCOMPARE(session.dfuState(), int(LIBUSB_ERROR_NO_DEVICE));
        }
        QCOMPARE(bus.status("present"), QString("0"));

        const int devnumAfter = bus.waitPresent();

        QVERIFY(devnumAfter > devnumBefore);
        Session again;
        QVERIFY(again.isOpen());
        QCOMPARE(again.devnum(), devnumAfter);
        QCOMPARE(again.dfuState(), dfu_idle);
    }

    void powerCycle_keepsFlash_data()
    {
        QTest::addColumn<QStringList>("startOptions");
        QTest::addColumn<int>("startState"); // the state the bootloader starts in

        QTest::newRow("plain unit") << QStringList{} << dfu_idle;
        QTest::newRow("unit with the error-state quirk")
            << QStringList{"--error-state"} << dfu_error;
    }
    // A power cycle: the bootloader starts afresh, whatever state it was left in (here
    // dfuERROR), with the flash as it was.
    void powerCycle_keepsFlash()
    {
        QFETCH(QStringList, startOptions);
        QFETCH(int, startState);
        QVERIFY(bus.start(startOptions));
        {
            Session session;
            QVERIFY(session.isOpen());
            QCOMPARE(libusb_claim_interface(session.handle(), 0), 0);
            QCOMPARE(session.dfuState(), startState);
            // As dfu-util does with a unit it finds in dfuERROR.
            if (startState == dfu_error)
                QCOMPARE(libusb_control_transfer(session.handle(), class_interface_out,
                                                 dfu_clrstatus, 0, 0, nullptr, 0, 1000),
                         0);
            QCOMPARE(session.dfuState(), dfu_idle);
            unsigned char zeros[16] = {};
            QCOMPARE(libusb_control_transfer(session.handle(), class_interface_out, dfu_dnload, 2,
                                             0, zeros, sizeof zeros, 1000),
                     int(sizeof zeros));
            QCOMPARE(session.dfuState(), dfu_dn_busy); // the block is written now
            QCOMPARE(session.dfuState(), dfu_dnload_idle);
            QVERIFY(bus.ok("fault stall-download"));
            QCOMPARE(libusb_control_transfer(session.handle(), class_interface_out, dfu_dnload, 3,
                                             0, zeros, sizeof zeros, 1000),
                     int(LIBUSB_ERROR_PIPE));
            QCOMPARE(session.dfuState(), dfu_error);
        }

        QVERIFY(bus.ok("unplug"));
        QVERIFY(bus.ok("plug"));

        Session again;
        QVERIFY(again.isOpen());
        QCOMPARE(again.dfuState(), startState);
        QTemporaryDir tmp;
        const QString dump = tmp.filePath("flash.bin");
        QVERIFY(bus.ok(QStringLiteral("dump-flash %1 32").arg(dump)));
        QFile file(dump);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray(16, '\0') + QByteArray(16, char(0xFF)));
    }

    void lock_data()
    {
        QTest::addColumn<qint64>("heldFor");    // how long the holder has held it already
        QTest::addColumn<int>("releasedAfter"); // when the holder lets go; -1: never
        QTest::addColumn<int>("minWait");
        QTest::addColumn<int>("maxWait");

        QTest::newRow("held by a working tool: waited for") << qint64(0) << 300 << 300 << 4000;
        QTest::newRow("left by a tool killed long ago: taken over at once")
            << qint64(60000) << -1 << 0 << 2000;
        QTest::newRow("left by a tool killed just now: taken over after 5 s")
            << qint64(0) << -1 << 4500 << 9000;
    }
    // Someone holds the folder's lock while a tool starts: the tool waits for it, and takes it
    // over when it is so old that its holder must have been killed.
    void lock()
    {
        QFETCH(qint64, heldFor);
        QFETCH(int, releasedAfter);
        QFETCH(int, minWait);
        QFETCH(int, maxWait);
        const fs::path folder = busFolder(bus);
        const fs::path held = folder / ("lock-" + std::to_string(wallMs() - heldFor));
        fs::rename(folder / "idle", held);
        std::thread holder;
        if (releasedAfter >= 0)
            holder = std::thread([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(releasedAfter));
                fs::rename(held, folder / "idle");
            });
        QElapsedTimer waited;
        waited.start();

        Session session;

        const qint64 elapsed = waited.elapsed();
        if (holder.joinable())
            holder.join();
        QVERIFY(session.isOpen());
        QVERIFY2(elapsed >= minWait && elapsed <= maxWait, qPrintable(QString::number(elapsed)));
        QCOMPARE(session.dfuState(), dfu_idle);
        QVERIFY(fs::is_directory(folder / "idle")); // released again
    }

    void unitLock_data()
    {
        QTest::addColumn<int>("heldUnit");      // whose lock another tool holds
        QTest::addColumn<qint64>("heldFor");    // how long it has held it already
        QTest::addColumn<int>("releasedAfter"); // when it lets go; -1: never
        QTest::addColumn<int>("usedUnit");      // the unit that a tool asks meanwhile
        QTest::addColumn<int>("minWait");
        QTest::addColumn<int>("maxWait");

        QTest::newRow("the same unit: waited for") << 1 << qint64(0) << 1500 << 1 << 1500 << 5000;
        QTest::newRow("another unit: not waited for") << 0 << qint64(0) << 1500 << 1 << 0 << 1000;
        QTest::newRow("the same unit, left by a tool killed long ago: taken over at once")
            << 1 << qint64(60000) << -1 << 1 << 0 << 2000;
    }
    // A tool working on one unit holds that unit's lock only: a tool asking another unit
    // meanwhile is answered at once, one asking the same unit waits its turn, unless the holder
    // was killed long ago.
    void unitLock()
    {
        QFETCH(int, heldUnit);
        QFETCH(qint64, heldFor);
        QFETCH(int, releasedAfter);
        QFETCH(int, usedUnit);
        QFETCH(int, minWait);
        QFETCH(int, maxWait);
        QVERIFY(bus.ok("add-unit 4B31A0C2D9E7"));
        Session session(usedUnit);
        QVERIFY(session.isOpen());
        const fs::path folder = busFolder(bus);
        const std::string prefix = "unit" + std::to_string(heldUnit) + "-";
        const fs::path held = folder / (prefix + "lock-" + std::to_string(wallMs() - heldFor));
        fs::rename(folder / (prefix + "idle"), held);
        std::thread holder;
        if (releasedAfter >= 0)
            holder = std::thread([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(releasedAfter));
                fs::rename(held, folder / (prefix + "idle"));
            });
        QElapsedTimer waited;
        waited.start();

        const int state = session.dfuState();

        const qint64 elapsed = waited.elapsed();
        if (holder.joinable())
            holder.join();
        QCOMPARE(state, dfu_idle);
        QVERIFY2(elapsed >= minWait && elapsed <= maxWait, qPrintable(QString::number(elapsed)));
    }
};

QTEST_GUILESS_MAIN(EmulatedLibusbTest)
#include "emulated_libusb_test.moc"
