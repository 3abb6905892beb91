#pragma once

#include <QDateTime>
#include <QString>

// One attempt on a unit by either program, as the records keep it: what was known when it
// started, and how it ended.

enum class AttemptResult
{
    upgraded,
    verified,
    refused,
    failed,
    cut,
    interrupted, // begun, never ended, and the process that began it is gone
    running,     // begun, not ended yet, and the process that began it still runs
};

// "upgraded", "verified", "refused", "failed", "cut", "interrupted", "running": the names that
// the records store and vfu history prints.
QString attempt_result_name(AttemptResult result);
// False (and *result left as it is) for a name that is none of them.
bool attempt_result_from_name(const QString& name, AttemptResult* result);
// Every name, in the order of the enum: for the messages that list the valid ones.
QStringList attempt_result_names();

// How long each phase took; -1 for a phase that was not reached.
struct PhaseTimes
{
    qint64 identify_ms = -1;
    qint64 write_ms = -1;
    qint64 return_ms = -1;
    qint64 readback_ms = -1;
};

// Written when the attempt starts, before the unit is touched.
struct AttemptStart
{
    QString id;        // empty: RecordStore::begin() sets a new UUID
    QDateTime started; // UTC; invalid: begin() sets now
    QString station;   // empty: begin() sets the host name
    QString operator_name;
    QString front_end; // "window" or "vfu"
    QString front_end_version;
    QString tool_version; // dfu-util's, e.g. "0.11"
    QString serial;
    QString bus_path;
    QString carried_revision; // what the program carries
    QString image_sha256;
};

// Written when the attempt ends, whatever the end.
struct AttemptEnd
{
    QDateTime ended;       // UTC; invalid: RecordStore::finish() sets now
    QString product;       // display name from the identity area; empty when unknown
    int product_type = -1; // the raw type byte; -1 when not read
    QString revision_before;
    QString revision_after;
    AttemptResult result = AttemptResult::failed;
    QString reason;
    int tool_exit_code = -1;      // of the failing tool run; -1 when none
    QString tool_words;           // the tool's last words on failure
    QString readback_sha256;      // of the flash read back; empty when not read
    qint64 first_difference = -1; // first differing offset read back; -1 when none or not read
    PhaseTimes phases;
};

// A start joined with its end, if it has one.
struct AttemptRecord
{
    AttemptStart start;
    bool ended = false;
    AttemptEnd end;
    bool sent = false;           // taken by the central store
    bool writer_running = false; // not ended: the process that began it still runs

    // end.result when ended; otherwise running or interrupted, by writer_running.
    AttemptResult result() const;
};
