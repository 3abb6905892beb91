#pragma once

#include "base/upgrade_timing.h"
#include "cli/command.h"
#include "device/fw_info.h"
#include "dfu/listing_log.h"

#include <QString>

class JobRecords;
struct CliRequest;

// Units at a time unless --jobs says otherwise: more would share one USB bus for little gain.
constexpr int default_jobs = 4;

// What the work on one unit does with it.
struct JobSettings
{
    bool write = false;           // upgrade; else only verify
    bool force = false;           // rewrite a unit that holds the carried revision
    bool allow_blank_otp = false; // write a unit whose identity area is blank
    FW_Info carried;
    QString image_path;  // the carried raw image
    QString upload_root; // each unit's files go to a folder of its own below it
    int return_wait_ms = unit_return_wait_ms;
    JobRecords* records = nullptr;              // where each job leaves its record; none when null
    ListingLog listing_log = ListingLog::quiet; // whether its listings of the bus are logged
};

// What the request asks of each unit's job; only "verify" never writes.
JobSettings job_settings(const CliRequest& request, const FW_Info& carried);

// The options that shape each job and its record, as upgrade, verify and watch take them: who
// and where, and for the commands that write, what may be written.
QList<OptionUse> job_options(bool writes);
