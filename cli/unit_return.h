#pragma once

#include <QString>

// After a write the unit leaves its bootloader and comes back under a new device number.
// Waits until the unit with that serial is listed again; false when it has not come back
// within timeoutMs.
bool wait_for_unit(const QString& serial, int timeoutMs);

// Whether the unit with that serial is on the bus now, in its bootloader.
bool unit_listed(const QString& serial);
