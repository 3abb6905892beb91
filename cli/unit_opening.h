#pragma once

#include "device/fw_info.h"
#include "dfu/dfu_commands.h"
#include "dfu/listing_log.h"

#include "cli/command.h"

struct CliRequest;

// --json as list, upgrade and verify take it: the whole run's report as one document.
OptionUse json_document_option();

// Whether the request asks for the tool's runs to be logged, the listing's too (--verbose).
ListingLog listing_log(const CliRequest& request);

// Prepares the carried tool and firmware (the tool in simulator mode with --simulator); from
// then on a JSON document names the carried firmware. False when they cannot be prepared, once
// that has been said (fail()).
bool prepare_carried(const CliRequest& request, FW_Info* carried);

// The opening of list, upgrade and verify: the carried tool and firmware prepared, and the bus
// listed once. When either fails, opened is false and fail() has said why: the command ends
// with exit_failure.
struct OpenedUnits
{
    bool opened = false;
    FW_Info carried;
    UnitListing listing;
};
OpenedUnits open_units(const CliRequest& request);
