#include "device/unit_verdict.h"

#include <QtTest>

Q_DECLARE_METATYPE(DeviceInfo)
Q_DECLARE_METATYPE(UnitNeed)

namespace {

// A Z4 Glint unit whose OTP area was read, holding firmware revision B1.
DeviceInfo z4_unit()
{
    DeviceInfo info;
    info.valid = true;
    info.device_type = 43;
    info.otp.valid = true;
    info.FW_revision = QStringLiteral("B1");
    return info;
}

FW_Info carried_b2()
{
    FW_Info carried;
    carried.product.type = 43;
    carried.revision = QStringLiteral("B2");
    carried.valid = true;
    return carried;
}

} // namespace

class UnitVerdictTest : public QObject
{
    Q_OBJECT

private slots:
    void verdict_data();
    void verdict();
};

void UnitVerdictTest::verdict_data()
{
    QTest::addColumn<DeviceInfo>("info");
    QTest::addColumn<UnitNeed>("need");
    QTest::addColumn<QString>("name");

    QTest::newRow("older revision") << z4_unit() << UnitNeed::upgrade << "upgrade";
    DeviceInfo empty = z4_unit();
    empty.FW_revision.clear();
    QTest::newRow("no firmware") << empty << UnitNeed::upgrade << "upgrade";
    DeviceInfo current = z4_unit();
    current.FW_revision = QStringLiteral("B2");
    QTest::newRow("carried revision") << current << UnitNeed::current << "current";
    // Another product's firmware may carry the same revision name: the product decides first.
    DeviceInfo other = current;
    other.device_type = 3;
    QTest::newRow("another product, same revision")
        << other << UnitNeed::another_product << "another product";
    // A blank identity area reads as type 0xFF, which no carried image has: blank wins.
    DeviceInfo blank = current;
    blank.otp.blank = true;
    blank.device_type = 0xFF;
    QTest::newRow("blank OTP") << blank << UnitNeed::blank_otp << "blank OTP";
    DeviceInfo blank_not_read = blank;
    blank_not_read.valid = false;
    QTest::newRow("blank OTP, record not valid")
        << blank_not_read << UnitNeed::blank_otp << "blank OTP";
    QTest::newRow("not read") << DeviceInfo() << UnitNeed::cannot_be_opened << "cannot be opened";
}

void UnitVerdictTest::verdict()
{
    QFETCH(DeviceInfo, info);
    QFETCH(UnitNeed, need);
    QFETCH(QString, name);

    QCOMPARE(judge_unit(info, carried_b2()), need);
    QCOMPARE(need_name(need), name);
}

QTEST_GUILESS_MAIN(UnitVerdictTest)
#include "unit_verdict_test.moc"
