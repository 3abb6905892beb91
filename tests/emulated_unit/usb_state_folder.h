// The emulated bus kept in a folder, the second way into the emulated unit: every dfu-util run
// is a process of its own (under Wine too, where umockdev does not exist), and the controller
// changes the bus between runs, so the units live in files that each process locks, loads,
// changes and saves again. bus.txt holds one line for the bus and one per device (its place on
// the bus, its DFU state, its faults); unit<n>-<base>.bin holds a unit's memory at that base
// address (unit0-08000000.bin is unit 0's flash, unit0-1FFF7800.bin its OTP area).
//
// Standard C++ only, so that it builds with mingw-w64 as it is.
#pragma once

#include "bus_console.h"
#include "dfu_unit_model.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace emu {

// Milliseconds of the wall clock: native processes and those under Wine share it.
int64_t wall_ms();

struct StoredDevice
{
    std::unique_ptr<UsbDevice> device;
    DfuUnit* unit = nullptr; // null for another vendor's device
    bool present = false;
    int devnum = 0;
    int64_t leave_at = 0; // after a leave request the unit is on the bus until then (0: none)
    int64_t back_at = 0;  // and comes back then (0: not by itself)
    int claims = 0;
    int dfu_requests = 0;
    // The memory files count their versions: a process reads them again only when another one
    // has written them since, and writes only those that changed.
    long memory_version = 0;
    long loaded_version = -1; // the version the model's memories hold; -1: none yet
    bool memories_used = false;
    std::vector<size_t> memory_hashes;
};

// One process's copy of the bus in the folder. use() brings it up to date under the folder's
// lock, lets a change work on it, and saves what changed.
class StoredBus
{
public:
    explicit StoredBus(std::filesystem::path folder) : folder_(std::move(folder)) {}

    int next_devnum = 5;
    BusTiming timing;
    std::vector<StoredDevice> devices;

    // Writes an empty bus into the folder.
    bool create();
    // False if the folder holds no bus (its controller has quit) or cannot be written.
    bool use(const std::function<void(StoredBus&)>& change);
    const std::filesystem::path& folder() const { return folder_; }

    size_t add(std::unique_ptr<UsbDevice> device);
    bool plug(size_t index);
    void unplug(size_t index);
    // What a request made the device do to the bus: leave (and come back) or vanish.
    void carry_out(size_t index, BusEvent event, int64_t now);
    // The device, with its memories as the folder holds them if it is a unit.
    StoredDevice& with_memories(size_t index);

private:
    bool load();
    bool save();
    void settle(int64_t now); // leaves and returns whose time has come
    std::filesystem::path memory_file(size_t index, const Region& region) const;
    void load_memories(StoredDevice& d, size_t index);
    bool save_memories(StoredDevice& d, size_t index);

    std::filesystem::path folder_;
    std::string stored_text_;
};

} // namespace emu
