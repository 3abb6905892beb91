/*
 * Runs the work in a second thread while the calling thread's event loop turns signals into the
 * stop flag and messages; the end of the work quits that loop.
 */
#include "cli/stop_gate.h"

#include <QEventLoop>

#include <cstdio>
#include <thread>

void StopGate::run(const std::function<void()>& work,
                   const std::function<void(const std::function<void()>& write)>& say)
{
    QEventLoop loop;
    QObject::connect(&stop_signals, &StopSignals::received, &loop, [this, &say] {
        // exchange returns the old value: false for the first signal, true for later ones.
        if (stop.exchange(true)) {
            if (!again.isEmpty())
                say([this] { std::fprintf(stderr, "vfu: %s\n", qUtf8Printable(again)); });
            return;
        }
        say([] {
            std::fputs("vfu: stopping: no further unit is started; vfu ends once the units in "
                       "progress are finished.\n",
                       stderr);
        });
    });
    std::thread worker([&] {
        work();
        // Queued: it waits for the loop, however soon the work ends.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    // Destroying a thread that is still joinable would terminate the program.
    worker.join();
}
