#pragma once

#include "cli/cli_arguments.h"
#include "cli/unit_job.h"
#include "device/fw_info.h"

// Units at a time unless --jobs says otherwise: more would share one USB bus for little gain.
constexpr int default_jobs = 4;

// "vfu upgrade" and "vfu verify": works on the units that the request chooses, several side
// by side, and reports each. Returns the exit code (cli/exit_codes.h).
int run_unit_command(const CliRequest& request);

// What the request asks of each unit's job; only "verify" never writes.
JobSettings job_settings(const CliRequest& request, const FW_Info& carried);
