#pragma once

// Test support: a simulated bus of the test's own (the simulator keeps its state in the folder
// named by DFU_SIMULATOR_STATE), and a worker with short sleeps that watches it.

#include "base/work_dir.h"
#include "worker/sm_a.h"

#include <QTemporaryDir>

#include <memory>

// A fresh, empty simulator state for every test, so tests in parallel never see each other's
// units. Empty path when no folder could be made.
inline std::unique_ptr<QTemporaryDir> own_simulated_bus()
{
    auto bus = std::make_unique<QTemporaryDir>();
    if (bus->isValid())
        qputenv("DFU_SIMULATOR_STATE", bus->path().toLocal8Bit());
    return bus;
}

// The worker as start-up makes it, but with 20 ms sleeps so that tests run quickly.
inline std::unique_ptr<SM_A> fast_worker()
{
    auto worker = std::make_unique<SM_A>(work_file_path(firmware_bin), work_file_path(uploaded_FW),
                                         work_identification_files());
    worker->idle_sleep_ms = 20;
    worker->poll_sleep_ms = 20;
    return worker;
}
