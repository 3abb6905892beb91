#pragma once

#include <QString>

// The operating system the program was built for.
enum PlatformOS
{
    Linux = 0,
    macOS = 1,
    windows = 2,
    unknown = 3
};

#if defined(Q_OS_WIN)
constexpr PlatformOS compiled_platform = windows;
#elif defined(Q_OS_MACOS)
constexpr PlatformOS compiled_platform = macOS;
#elif defined(Q_OS_LINUX)
constexpr PlatformOS compiled_platform = Linux;
#else
constexpr PlatformOS compiled_platform = unknown;
#endif

#ifdef DEBUG
constexpr bool debug_defined = true;
#else
constexpr bool debug_defined = false;
#endif

// "Linux", "macOS", "windows", "unknown"; nothing for any other value.
QString platform_name(int platform);
