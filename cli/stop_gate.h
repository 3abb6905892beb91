#pragma once

#include "base/stop_signals.h"

#include <QString>

#include <atomic>
#include <functional>

// Ctrl-C (or SIGTERM, SIGHUP) while units are being written: the first one says at once that
// vfu ends once the units in progress are finished and lets no new unit start; the units in
// progress run to their end, since a cut write leaves a unit without firmware. Later ones
// change nothing, though they may say so. The tool runs are in process groups of their own, so the
// terminal's Ctrl-C never reaches them.
class StopGate
{
public:
    // The signals are caught from here on, for as long as the gate exists. A later signal
    // writes again (one line) the same way as the first one's message; nothing when empty.
    explicit StopGate(QString again = QString()) : again(std::move(again)) {}

    // Runs work in a thread of its own while the calling thread answers the signals; returns
    // once work has ended. say writes the stop's message (the caller's way of writing it next
    // to what it shows meanwhile); the message goes to standard error.
    void run(const std::function<void()>& work,
             const std::function<void(const std::function<void()>& write)>& say);
    bool stopped() const { return stop; }

private:
    const QString again;
    StopSignals stop_signals;
    std::atomic<bool> stop{false};
};
