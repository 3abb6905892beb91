#pragma once

#include <QByteArray>

#include <functional>

// The stages of a transfer that dfu-util draws a progress bar for.
enum TransferPhase
{
    phase_erase = 0,     // DfuSe erases the pages it is about to write
    phase_write = 1,     // the image is written block by block
    phase_read_back = 2, // the flash is uploaded into a file
    phase_ended = 3,     // the tool has ended with success; reported by the worker, not read
};

// Called with the phase and its percentage whenever either moves forward.
using ProgressReport = std::function<void(int phase, int percent)>;

// Reads dfu-util's progress bars from its standard output as it arrives. The tool redraws its
// bar in place: each frame starts with "\r", as in "\rErase   \t[====    ]  45%  106496 bytes",
// and the last one of a phase is followed by "\n<phase> done.". Chunks may end anywhere, in a
// frame or between "\r" and "\n". A percentage that goes down, or a phase that comes back
// after a later one, is not reported: the bar on screen must never move backwards.
class ProgressReader
{
public:
    explicit ProgressReader(ProgressReport report);

    void feed(const QByteArray& bytes);
    // The tool has ended: a frame left without a separator is read too.
    void finish();

private:
    void take_frame(const QByteArray& frame);

    ProgressReport report;
    QByteArray pending; // the frame begun and not yet ended
    int phase = -1;
    int percent = -1;
};
