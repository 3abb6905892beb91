#include "cli/unit_opening.h"

#include "base/status_texts.h"
#include "base/tool_preparation.h"
#include "cli/cli_arguments.h"
#include "cli/console_output.h"

OptionUse json_document_option()
{
    return {QStringLiteral("--json"), QStringLiteral("one JSON object on standard output")};
}

ListingLog listing_log(const CliRequest& request)
{
    return request.has(QStringLiteral("--verbose")) ? ListingLog::logged : ListingLog::quiet;
}

bool prepare_carried(const CliRequest& request, FW_Info* carried)
{
    const PreparedTool prepared =
        prepare_tool_and_firmware(request.has(QStringLiteral("--simulator")), CarriedCheck::now);
    set_json_carried(prepared.carried);
    *carried = prepared.carried;
    if (!prepared.problem.isEmpty()) {
        fail(prepared.problem.shown);
        return false;
    }
    return true;
}

OpenedUnits open_units(const CliRequest& request)
{
    OpenedUnits opened;
    if (!prepare_carried(request, &opened.carried))
        return opened;
    opened.listing = list_units(UnitSelector(), listing_log(request));
    if (!opened.listing.listed) {
        fail(StatusTexts::tool_cannot_run(opened.listing.detail).shown);
        return opened;
    }
    opened.opened = true;
    return opened;
}
