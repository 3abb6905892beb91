/*
 * Checks a default-constructed DeviceInfo and the text it turns into, both as a string and in the
 * debug stream. The text rows are a default value and variations of one valid sample, each with
 * the exact text expected, tabs and newlines included. The valid flag decides the form of that
 * text.
 */
#include "device/device_info.h"
#include "tests/device/debug_stream.h"

#include <QtTest>

// QTest columns and QFETCH carry the value by its metatype, so the type is declared here at global
// scope before use.
Q_DECLARE_METATYPE(DeviceInfo)

namespace {
DeviceInfo identified_unit()
{
    DeviceInfo info;
    info.valid = true;
    info.device_type = 43;
    info.FW_revision = QStringLiteral("B2");
    return info;
}
} // namespace

class TestDeviceInfo : public QObject
{
    Q_OBJECT

private slots:
    void defaultIsUnidentified();
    void text_data();
    void text();
    void debugStreamIsUnquoted();
};

void TestDeviceInfo::defaultIsUnidentified()
{
    const DeviceInfo info;
    QVERIFY(!info.valid);
    QVERIFY(info.FW_revision.isEmpty());
    QCOMPARE(info.device_type, quint8(0));
    QCOMPARE(info.otp.product.toString(), QStringLiteral("ProductInfo: invalid (0)"));
    QCOMPARE(info.otp.product.rawType, 0);
    QVERIFY(!info.otp.valid);
    QVERIFY(!info.otp.blank);
    QCOMPARE(info.fw.toString(), QStringLiteral("FW info:\n\tInvalid"));
    QCOMPARE(info.fw.product.toString(), QStringLiteral("ProductInfo: invalid (0)"));
    QVERIFY(info.fw.name.isEmpty() && info.fw.revision.isEmpty() && info.fw.details.isEmpty());
}

void TestDeviceInfo::text_data()
{
    QTest::addColumn<DeviceInfo>("info");
    QTest::addColumn<QString>("text");

    QTest::newRow("identified unit")
        << identified_unit()
        << QStringLiteral("DeviceInfo:\n\tDevice type:\t43\n\tFW_revision:\tB2\n");

    DeviceInfo foreign_firmware = identified_unit();
    foreign_firmware.FW_revision.clear();
    foreign_firmware.device_type = 140;
    QTest::newRow("no revision") << foreign_firmware
                                 << QStringLiteral(
                                        "DeviceInfo:\n\tDevice type:\t140\n\tFW_revision:\t\n");

    QTest::newRow("default") << DeviceInfo() << QStringLiteral("DeviceInfo:\nInvalid");

    // Type and revision stay filled in, so this row shows that clearing valid is enough to get the
    // invalid text.
    DeviceInfo unread = identified_unit();
    unread.valid = false;
    QTest::newRow("invalid with content") << unread << QStringLiteral("DeviceInfo:\nInvalid");
}

void TestDeviceInfo::text()
{
    QFETCH(DeviceInfo, info);
    QFETCH(QString, text);

    QCOMPARE(info.toString(), text);
}

void TestDeviceInfo::debugStreamIsUnquoted()
{
    // The sample's text ends in a newline and the stream then adds its own space, so the quoted
    // string follows on a new line.
    QCOMPARE(
        info_line_with(identified_unit()),
        QStringLiteral("info: DeviceInfo:\n\tDevice type:\t43\n\tFW_revision:\tB2\n \"after\""));
}

QTEST_APPLESS_MAIN(TestDeviceInfo)
#include "device_info_test.moc"
