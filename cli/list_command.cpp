#include "cli/list_command.h"

#include "base/status_texts.h"
#include "base/tool_preparation.h"
#include "base/work_dir.h"
#include "cli/console_output.h"
#include "cli/cut_records.h"
#include "cli/exit_codes.h"
#include "cli/list_report.h"
#include "cli/unit_survey.h"
#include "device/fw_info.h"
#include "dfu/dfu_commands.h"

int run_list(bool json, bool simulator)
{
    const PreparedTool prepared = prepare_tool_and_firmware(simulator, CarriedCheck::now);
    set_json_carried(prepared.carried);
    if (!prepared.problem.isEmpty())
        return fail(prepared.problem.shown);
    const FW_Info& carried = prepared.carried;

    const UnitListing listing = list_units();
    if (!listing.listed)
        return fail(StatusTexts::tool_cannot_run(listing.detail).shown);
    // Each unit's uploads go to a folder of its own in the working directory.
    QList<SurveyedUnit> units = survey_units(listing, carried, work_dir.path());
    // The simulator's units are not real: they have no records.
    if (!simulator)
        mark_cut_units(units);
    write_out(json ? list_json(units, carried) : list_text(units, carried).toUtf8());
    return units.isEmpty() ? exit_no_unit : exit_done;
}
