#pragma once

#include "device/device_info.h"
#include "dfu/download_outcome.h"
#include "dfu/identification_files.h"
#include "dfu/process_runner.h"

#include <QString>

// Every transfer talks to the one unit that the selector names, whatever else is on the bus;
// an empty selector leaves the choice to the tool (only one DFU device may be present).
// The files that a transfer writes are the caller's.

// What a read-back of the whole flash found.
enum class ReadBackVerdict
{
    matches, // the flash holds exactly the reference image
    differs, // it was read whole and is not the image
    unread,  // the tool failed or brought fewer bytes than asked for: nothing is known
};

struct FlashReadBack
{
    ReadBackVerdict verdict = ReadBackVerdict::unread;
    QString why; // for unread: what went wrong, the tool's words or the bytes that came
};

// The exit code a transfer is given when the tool ended well but its file is short: EX_IOERR,
// the tool's own for a failed transfer. A short file is never taken as the unit's data.
constexpr int short_upload_exit = 74;

// Reads the OTP area and the start of the flash into info (filled in place). A non-zero
// exitCode is a device error whose message is output; an upload that ended short is one too,
// its first error line saying how short.
ProcessResult identify_device(const UnitSelector& unit, DeviceInfo& info,
                              const IdentificationFiles& files);
// The FW_Info in the first 2048 bytes of the unit's flash, uploaded into upload_path. read,
// when given, tells whether the upload worked.
FW_Info read_device_FW_info(const UnitSelector& unit, const QString& upload_path,
                            bool* read = nullptr);
// The unit's option bytes, uploaded into upload_path and decoded: asked only after a read of
// the flash that failed, to tell a protected flash from a failing one. Unknown when the upload
// fails.
FlashProtection read_flash_protection(const UnitSelector& unit, const QString& upload_path);
// Writes the raw image from 0x08000000 and makes the unit leave DFU mode. report, when set,
// follows the erase and the write. The outcome is read from the tool's report.
DownloadOutcome download_firmware(const UnitSelector& unit, const QString& image_path,
                                  const ProgressReport& report = ProgressReport());
int upload_firmware(const UnitSelector& unit, const QString& output_path, int byte_count,
                    const ProgressReport& report = ProgressReport());
// Reads the whole flash back into upload_path and compares it with the reference image. report,
// when set, follows the read-back.
FlashReadBack read_back_firmware(const UnitSelector& unit, const QString& reference_path,
                                 const QString& upload_path,
                                 const ProgressReport& report = ProgressReport());
// True when the unit's flash holds exactly the reference image. report, when set, follows
// the read-back.
bool verify_firmware(const UnitSelector& unit, const QString& reference_path,
                     const QString& upload_path, const ProgressReport& report = ProgressReport());
bool files_equal(const QString& first_path, const QString& second_path);
