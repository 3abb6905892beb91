#pragma once

#include "base/status_texts.h"
#include "dfu/device_operations.h"
#include "dfu/download_outcome.h"
#include "records/attempt_record.h"

#include <QString>

// What each step of an attempt on a unit found, and what the attempt makes of it: whether it
// ends there, with which result and reason, and what its record says of the unit's firmware.
// Both front ends take their verdicts from here, so that the window's records and vfu's say the
// same of the same finding.

// What a download's outcome tells of the unit's flash.
enum class DownloadFinding
{
    written,      // the whole image: the unit restarts and is read back
    cut,          // it broke off in the erase or in the write
    erase_failed, // the unit failed to answer an erase
    cut_unread,   // cut, and the unit could not be read back after it
    not_written,  // it ended before the flash was touched
};

// Whether the written unit came back on the bus.
enum class ReturnFinding
{
    back,
    not_back,     // not within the wait (vfu waits for its own unit)
    another_unit, // another unit was identified in its place (the window sees every unit)
};

// What a read-back of the whole flash found.
enum class ReadBackFinding
{
    matches,
    differs,
    unread,          // it brought no whole flash: nothing is known of what the unit holds
    protected_flash, // it did not match, and the option bytes keep the image from the flash
};

// What the record names as the unit's firmware after a step.
enum class RevisionAfter
{
    as_left, // as the attempt's earlier steps left it
    before,  // what the unit held before the attempt: its flash was not changed
    carried, // the carried revision: its flash is the image
    unknown, // none: its flash holds no whole firmware
};

struct AttemptVerdict
{
    bool ends = false; // false: the attempt goes on with its next step
    AttemptResult result = AttemptResult::failed;
    StatusText reason; // why it failed; empty for none
    // The reason's fix names nothing of the window's own (its button): vfu tells it as well.
    bool fix_told = false;
    RevisionAfter revision_after = RevisionAfter::as_left;
    bool flash_differs = false; // the whole flash was read and is not the image
    // The download's tool run failed: the record keeps its exit code and words.
    bool tool_failed = false;
    int tool_exit_code = -1;
    QString tool_words;
};

// Cut, erase failed, written or not written; never cut_unread.
DownloadFinding download_finding(const DownloadOutcome& outcome);
ReadBackFinding read_back_finding(ReadBackVerdict verdict, const StatusText& protection);

// Only a whole write goes on, to the unit's return.
AttemptVerdict download_verdict(const DownloadOutcome& outcome);
// A cut write whose unit was read back after it: a flash that holds the image anyway (its last
// blocks held nothing but erased bytes) is upgraded; any other stays cut.
AttemptVerdict cut_read_back_verdict(const DownloadOutcome& outcome, ReadBackVerdict verdict);
// wait_ms: how long vfu waited for the unit.
AttemptVerdict return_verdict(ReturnFinding finding, int wait_ms);
// The written unit came back but cannot be identified (its uploads fail, or read protection
// refuses them): nothing reads it back until it is connected again, and nothing is known of its
// flash. reason: what its identification found.
AttemptVerdict unreadable_return_verdict(const StatusText& reason);
// protection: what the option bytes keep from the flash, empty when nothing (or when they were
// not read); written: the attempt wrote the unit before this read-back; carried_revision names
// the image in the reason of a differing flash.
AttemptVerdict read_back_verdict(ReadBackVerdict verdict, const StatusText& protection,
                                 bool written, const QString& carried_revision);

// The record's revision after the verdict: as_left, before or carried as it says, or empty.
QString revision_after(const AttemptVerdict& verdict, const QString& as_left, const QString& before,
                       const QString& carried);
