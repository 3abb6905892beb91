#pragma once

#include "dfu/process_runner.h"

#include <QMetaType>
#include <QString>

// How far a download got, as the tool's own report tells it. Its exit code alone says too
// little: a unit that restarts before it answers the status request after the leave request
// makes dfu-util fail with the whole image in flash, and a run that failed before the erase
// left the flash as it was.
enum class DownloadEnd
{
    complete,     // the whole image was written
    cut_in_erase, // it broke off while the flash was being erased
    cut_in_write, // it broke off while the image was being written
    // The unit failed to answer the status request of an erase: the tool gave up with the
    // flash erased in part, the sector whose answer failed most likely among it.
    erase_failed,
    not_started, // it ended before the flash was touched
};

struct DownloadOutcome
{
    DownloadEnd end = DownloadEnd::not_started;
    // Complete, but the leave request did not end as it should: the unit left (or restarted)
    // before it answered. Whether it comes back and holds the image is for the read-back to say.
    bool leave_failed = false;
    int exit_code = -1;
    // What the tool said went wrong, its error lines joined by "; " (without the warnings that
    // every raw image gets); empty when it said nothing.
    QString tool_words;

    bool complete() const { return end == DownloadEnd::complete; }
    // The flash was touched and not written to its end: the unit must be written again.
    bool cut() const
    {
        return end == DownloadEnd::cut_in_erase || end == DownloadEnd::cut_in_write ||
               end == DownloadEnd::erase_failed;
    }
};

Q_DECLARE_METATYPE(DownloadOutcome)

// Reads a download run's standard output, standard error and exit code.
DownloadOutcome judge_download(const ProcessResult& result);

// Whether the tool's words tell of a transfer that the connection broke off: a request that
// stalled, came back garbled or was never answered (LIBUSB_ERROR_PIPE, LIBUSB_ERROR_IO,
// LIBUSB_ERROR_TIMEOUT), as a worn port, a long cable or a hub make them. A unit pulled off the
// bus (LIBUSB_ERROR_NO_DEVICE) is none; nor are words that name no error.
bool port_broke_transfer(const QString& tool_words);

// "complete", "cut in erase", "cut in write", "erase failed" or "not started", for the log.
QString download_end_name(DownloadEnd end);
