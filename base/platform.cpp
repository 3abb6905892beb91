/*
 * Maps a platform number to its name; the parameter is an int, so values outside the enum reach
 * the default.
 */
#include "base/platform.h"

QString platform_name(int platform)
{
    switch (platform) {
    case Linux:
        return QStringLiteral("Linux");
    case macOS:
        return QStringLiteral("macOS");
    case windows:
        return QStringLiteral("windows");
    case unknown:
        return QStringLiteral("unknown");
    default:
        return QString();
    }
}
