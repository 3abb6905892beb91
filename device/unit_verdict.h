#pragma once

#include "device/device_info.h"
#include "device/fw_info.h"

#include <QString>

// What a connected unit needs, judged as the window's flow judges it.
enum class UnitNeed
{
    upgrade,          // the expected product with another firmware revision
    current,          // already holds the carried revision
    another_product,  // a unit of another product: never written
    blank_otp,        // its identity area is blank: it cannot be told what it is
    cannot_be_opened, // the tool was not allowed to open it, or could not read it
};

// "upgrade", "current", "another product", "blank OTP" or "cannot be opened".
QString need_name(UnitNeed need);

// The flow's order: a blank identity first, then another product, then the revision.
UnitNeed judge_unit(const DeviceInfo& info, const FW_Info& carried);
