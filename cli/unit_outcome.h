#pragma once

#include "device/image_comparison.h"
#include "records/attempt_record.h"

#include <QString>

// How the work on one unit ended.
enum class UnitResult
{
    upgraded, // written, back on the bus, and its flash is the carried image
    verified, // not written; its flash is the carried image
    refused,  // never written: another product, or a blank identity area
    failed,   // reason says what went wrong
    cut,      // it left the bus during its write: it must be written again
};

// The reason of a unit that a stop of vfu kept from starting.
QString stopped_before_start();

// "upgraded", "verified", "refused", "failed" or "cut".
QString result_name(UnitResult result);

// One unit's line of the report.
struct UnitOutcome
{
    QString serial;
    QString path; // on the bus, as the tool lists it
    UnitResult result = UnitResult::failed;
    QString revision_before; // empty when the unit had no firmware of its product
    QString revision_after;  // empty when it is not known
    double seconds = 0;
    QString reason;   // why it was refused or failed
    QString fix;      // what to do about it, where the window says it
    QString detail;   // the tool's own words, where there are any
    bool cut = false; // its write broke off: its flash is neither the old nor the new firmware
    // Its whole flash was read back and is not the carried image.
    bool flash_differs = false;
    // Its header named the carried revision, its flash was not the image, and it was written.
    bool written_after_mismatch = false;
    // Another unit on the bus reports the same serial: the lines name the place as well.
    bool serial_shared = false;

    // For the unit's record.
    QString product;           // as its identity area names it; empty when unknown
    int product_type = -1;     // its identity area's type byte; -1 when not read
    int tool_exit_code = -1;   // of the write that failed; -1 when none did
    QString tool_words;        // what the tool said of it, also where the read-back decided
    ImageComparison read_back; // the whole flash as read back, when it was
    PhaseTimes phases;
};
