#pragma once

#include "device/device_info.h"
#include "dfu/process_runner.h"

#include <QString>

// Reads the OTP area and the start of the flash into info (filled in place). A non-zero
// exitCode is a device error whose message is output.
ProcessResult identify_device(const QString& serial, DeviceInfo& info);
// The FW_Info in the first 2048 bytes of the unit's flash.
FW_Info read_device_FW_info();
// Writes the raw image from 0x08000000 and makes the unit leave DFU mode.
int download_firmware(const QString& imagePath);
int upload_firmware(const QString& outputPath, int byteCount);
// True when the unit's flash holds exactly the reference image.
bool verify_firmware(const QString& referencePath, const QString& uploadPath);
bool files_equal(const QString& firstPath, const QString& secondPath);
