#pragma once

#include "device/fw_info.h"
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

    // "DeviceInfo:\n\tDevice type:\t43\n\tFW_revision:\tB7\n", or "DeviceInfo:\nInvalid"
    QString toString() const;
};

QDebug operator<<(QDebug debug, const DeviceInfo& info);
