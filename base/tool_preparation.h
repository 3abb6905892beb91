#pragma once

#include "base/status_texts.h"
#include "device/fw_info.h"

// What start-up found before any unit is looked at.
struct PreparedTool
{
    StatusText problem; // why no unit can be worked with; empty when none
    FW_Info carried;    // the carried image's header, read from its unpacked copy
    // Every carried file is in the working folder whole. Without them no unit can be worked
    // with at all: problem says which one is missing and why.
    bool unpacked = false;
};

// When the unpacked image is checked against the digest taken at build time. vfu checks it
// before anything else: a damaged image tells nothing about a unit. The window shows itself
// first and checks it inside the event loop, where hashing keeps no one waiting.
enum class CarriedCheck
{
    now,
    by_caller,
};

// Makes the commands run the tool, or with simulator the simulator script; unpacks the carried
// tool and firmware into the working directory; tests that the tool runs; reads the carried
// image's header. Both programs start this way.
PreparedTool prepare_tool_and_firmware(bool simulator, CarriedCheck check);
