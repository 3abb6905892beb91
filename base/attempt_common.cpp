/*
 * Fills one AttemptStart from the caller's arguments, the host's name and the bundled tool's and
 * carried image's own data, and keeps no state between calls.
 */
#include "base/attempt_common.h"

#include "base/carried_image.h"
#include "device/fw_info.h"
#include "dfu/dfu_commands.h"

#include <QSysInfo>

AttemptStart attempt_common(const QString& front_end, const QString& version,
                            const FW_Info& carried, const QString& station,
                            const QString& operator_name)
{
    AttemptStart common;
    common.station = station.isEmpty() ? QSysInfo::machineHostName() : station;
    common.operator_name = operator_name;
    common.front_end = front_end;
    common.front_end_version = version;
    common.tool_version = bundled_tool_version();
    common.carried_revision = carried.revision;
    // The digest is hexadecimal text, plain ASCII, so the Latin-1 conversion loses nothing.
    common.image_sha256 = QString::fromLatin1(carried_image_digest());
    return common;
}
