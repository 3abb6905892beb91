#pragma once

#include "cli/job_settings.h"
#include "cli/unit_outcome.h"
#include "dfu/dfu_commands.h"

#include <functional>

// The stages of the work on a unit, for whoever follows it.
enum class JobPhase
{
    waiting_for_place, // the unit is seen, and every place is taken
    identifying,
    writing_after_mismatch, // its header names the carried revision, its flash is not the image
    erasing,
    writing,
    waiting_for_return,
    reading_back,
};

// "waiting for a free place", "identifying", "its flash differs from the image: writing it",
// "erasing", "writing", "waiting for the unit to come back", "reading back".
QString phase_name(JobPhase phase);

// Called from the job's thread with the stage and its percentage (-1 when there is none).
using JobProgress = std::function<void(JobPhase phase, int percent)>;

// Identifies the unit, refuses what must never be written, writes the carried image (upgrade
// only), waits for the unit to come back and compares its whole flash with the image. A unit
// whose header names the carried revision is read back first and written (upgrade only) only
// when its flash is not the image. Every
// transfer names the unit's serial, so units can be handled side by side from several threads.
// Each job leaves its record in settings.records.
UnitOutcome run_unit_job(const ListedUnit& unit, const JobSettings& settings,
                         const JobProgress& progress);
