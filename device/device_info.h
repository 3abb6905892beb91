#pragma once

#include "device/fw_info.h"
#include "device/option_bytes.h"
#include "device/otp_info.h"

#include <QDebug>
#include <QString>

// What is known about the connected unit.
struct DeviceInfo
{
    bool valid = false;  // the unit's OTP area was read
    QString FW_revision; // set only when the firmware's product matches the OTP's
    OTP_Info otp;
    FW_Info fw;
    quint8 device_type = 0;
    // Read only when the start of the flash could not be read; unknown otherwise.
    FlashProtection protection;

    // "DeviceInfo:\n\tDevice type:\t43\n\tFW_revision:\tB7\n", or "DeviceInfo:\nInvalid"
    QString toString() const;
};

QDebug operator<<(QDebug debug, const DeviceInfo& info);

// The product that the unit's identity area names: its short name, or empty when the area was
// not read, is blank, or holds a type byte the catalogue does not know (a name would be made
// up).
QString identified_product(const DeviceInfo& info);
// The type byte as the identity area holds it, known or not; -1 when the area was not read or
// is blank.
int identified_type_byte(const DeviceInfo& info);
