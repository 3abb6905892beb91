#pragma once

// Test support: the set-up of a test of the worker against the dfu-util simulator. Every test
// gets a simulated bus of its own, a worker with short sleeps that watches it and a recorder
// of the worker's signals. A test class derives from WorkerFixture, calls its steps from
// initTestCase, init and cleanup, and reaches bus, worker and recorder by those names.

#include "base/work_dir.h"
#include "dfu/simulator_backend.h"
#include "worker/sm_a.h"

#include "tests/support/simulated_bus.h"
#include "tests/support/worker_recorder.h"

#include <QTemporaryDir>

#include <memory>

class WorkerFixture
{
protected:
    // Once per test program: the simulator with fast progress as the tool, and the carried
    // image unpacked for the worker to compare with. False when the image is not unpacked.
    static bool prepare_simulator()
    {
        install_simulator(true);
        return extract_resources({firmware_bin}, true);
    }

    // Before every test. False when no folder could be made for the bus; then there is no
    // worker either.
    bool set_up_worker()
    {
        bus = own_simulated_bus();
        if (!bus->isValid())
            return false;
        worker = fast_worker();
        recorder = std::make_unique<WorkerRecorder>(worker.get());
        return true;
    }

    // Asks the worker to stop; false when it has not ended within wait_ms.
    bool stop_worker(unsigned long wait_ms)
    {
        worker->request_stop();
        return worker->wait(wait_ms);
    }

    // After the worker has ended. The worker goes first: its signals reach the recorder.
    void tear_down_worker()
    {
        worker.reset();
        recorder.reset();
        bus.reset();
    }

    std::unique_ptr<QTemporaryDir> bus;
    std::unique_ptr<SM_A> worker;
    std::unique_ptr<WorkerRecorder> recorder;
};
