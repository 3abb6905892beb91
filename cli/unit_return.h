#pragma once

#include "dfu/listing_log.h"
#include "dfu/unit_selector.h"

// After a write the unit leaves its bootloader and comes back under a new device number, in
// the same place. Waits until the unit is listed again; false when it has not come back
// within timeout_ms. log says whether its listings are logged.
bool wait_for_unit(const UnitSelector& unit, int timeout_ms, ListingLog log);

// Whether the unit (its serial, and its place when known) is on the bus now, in its bootloader.
bool unit_listed(const UnitSelector& unit, ListingLog log);
