#include "device/unit_verdict.h"

QString need_name(UnitNeed need)
{
    switch (need) {
    case UnitNeed::upgrade:
        return QStringLiteral("upgrade");
    case UnitNeed::current:
        return QStringLiteral("current");
    case UnitNeed::another_product:
        return QStringLiteral("another product");
    case UnitNeed::blank_otp:
        return QStringLiteral("blank OTP");
    case UnitNeed::cannot_be_opened:
        break;
    }
    return QStringLiteral("cannot be opened");
}

UnitNeed judge_unit(const DeviceInfo& info, const FW_Info& carried)
{
    // A blank identity area is taken for what it is before anything else, as the window has
    // always taken it.
    if (info.otp.blank)
        return UnitNeed::blank_otp;
    if (!info.valid)
        return UnitNeed::cannot_be_opened;
    if (info.device_type != carried.product.type)
        return UnitNeed::another_product;
    if (info.FW_revision != carried.revision)
        return UnitNeed::upgrade;
    return UnitNeed::current;
}
