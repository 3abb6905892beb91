// The emulated bus kept in a folder, the second way into the emulated unit: every dfu-util run
// is a process of its own (under Wine too, where umockdev does not exist), and the controller
// changes the bus between runs, so the units live in files that each process locks, loads,
// changes and saves again. bus.txt holds one line for the bus and one per device: what the bus
// knows of it (kind, serial, whether and under which device number it is plugged in, when a
// leaving unit drops off and comes back). unit<n>.txt holds what device n keeps between
// requests (its DFU state, counters, faults), and unit<n>-<base>.bin a unit's memory at that
// base address (unit0-08000000.bin is unit 0's flash, unit0-1FFF7800.bin its OTP area).
//
// The bus has a lock and every device one of its own. A request holds its device's lock and the
// bus's only while it reads the bus and, after a leave, while it changes it: tools working on
// different units, as a bench upgrading several at once runs them, do not wait on each other.
// The locks are always taken device first, then bus.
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
    // What the bus knows of the device (bus.txt).
    bool present = false;
    int devnum = 0;
    int64_t leave_at = 0; // after a leave request the unit is on the bus until then (0: none)
    int64_t back_at = 0;  // and comes back then (0: not by itself)
    // What the device keeps itself (unit<n>.txt, under its own lock).
    int appearance = 0; // the device number its bootloader last started under
    int claims = 0;
    int dfu_requests = 0;
    // With the quirk exclusive-open: the process that holds the device open, and the device
    // number it opened (a unit that came back is free again); 0: none.
    long holder_pid = 0;
    int holder_devnum = 0;
    // The memory files count their versions: a process reads them again only when another one
    // has written them since.
    long memory_version = 0;
    long loaded_version = -1; // the version the model's memories hold; -1: none yet
    std::string stored_text;  // unit<n>.txt as this process last read or wrote it
};

// One process's copy of the bus in the folder. use() and use_device() bring it up to date under
// the locks, let a change work on it, and save what changed.
class StoredBus
{
public:
    explicit StoredBus(std::filesystem::path folder) : folder_(std::move(folder)) {}

    int next_devnum = 5;
    BusTiming timing;
    std::vector<StoredDevice> devices;

    // Writes an empty bus into the folder.
    bool create();
    // The bus alone: the devices' own state is not loaded. False if the folder holds no bus
    // (its controller has quit) or cannot be written.
    bool use(const std::function<void(StoredBus&)>& change);
    // Device `index` with its own state, under its lock. The bus is locked to be read first and
    // again only to carry out what the request did to it (a leave, a vanish); with `hold_bus`
    // (the controller's commands) it stays locked throughout.
    bool use_device(size_t index, const std::function<void(StoredBus&, StoredDevice&)>& change,
                    bool hold_bus = false);
    const std::filesystem::path& folder() const { return folder_; }

    // Within use(): the device's own files are written at once, its line with the bus.
    size_t add(std::unique_ptr<UsbDevice> device);
    bool plug(size_t index);
    void unplug(size_t index);
    // Within use_device(): the device, with its memories as the folder holds them if it is a
    // unit.
    StoredDevice& with_memories(size_t index);

private:
    bool load();
    bool save();
    void settle(int64_t now); // leaves and returns whose time has come
    void carry_out(size_t index, BusEvent event, int64_t now);
    std::string device_prefix(size_t index) const;
    std::filesystem::path device_file(size_t index) const;
    std::filesystem::path memory_file(size_t index, const Region& region) const;
    bool load_device(size_t index);
    bool save_device(size_t index);
    void load_memories(StoredDevice& d, size_t index);
    bool save_memories(StoredDevice& d, size_t index, bool whole);

    std::filesystem::path folder_;
    std::string stored_text_;
};

} // namespace emu
