// usb_state_bus: the emulated bus in a state folder (usb_state_folder.h), driven with the same
// commands as dfu_unit_emulator. A dfu-util linked against the emulated libusb
// (emulated_libusb.cpp) reaches the units through the folder, on Linux and under Wine alike.
//
// Protocol: once the folder holds the bus, one line "VFU_EMULATED_USB=<folder>" on standard
// output. Then each line on standard input is a command (bus_console.h), answered by one line
// "ok ..." or "error ...". The folder is removed at quit or at the end of the input.
#include "bus_console.h"
#include "usb_state_folder.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <random>
#include <string>
#include <system_error>
#include <thread>

namespace fs = std::filesystem;

namespace {

using emu::StoredBus;
using emu::StoredDevice;

class FolderBus : public emu::Bus
{
public:
    explicit FolderBus(fs::path folder) : bus_(std::move(folder)) {}

    bool create() { return bus_.create(); }

    size_t device_count() override
    {
        size_t count = 0;
        use([&](StoredBus& bus) { count = bus.devices.size(); });
        return count;
    }
    size_t add(std::unique_ptr<emu::UsbDevice> device) override
    {
        size_t index = 0;
        use([&](StoredBus& bus) { index = bus.add(std::move(device)); });
        return index;
    }
    bool plug(size_t index) override
    {
        bool plugged = false;
        use([&](StoredBus& bus) { plugged = bus.plug(index); });
        return plugged;
    }
    void unplug(size_t index) override
    {
        use([&](StoredBus& bus) { bus.unplug(index); });
    }
    void with_device(size_t index, const std::function<void(const emu::DeviceView&)>& view) override
    {
        const bool used = bus_.use_device(
            index,
            [&](StoredBus& bus, StoredDevice&) {
                StoredDevice& d = bus.with_memories(index);
                view({*d.device, d.unit, d.present, d.devnum, d.claims, d.dfu_requests});
            },
            true);
        if (!used)
            complain();
    }
    emu::BusTiming timing() override
    {
        emu::BusTiming timing;
        use([&](StoredBus& bus) { timing = bus.timing; });
        return timing;
    }
    void set_timing(const emu::BusTiming& timing) override
    {
        use([&](StoredBus& bus) { bus.timing = timing; });
    }
    void wait_present(size_t index, int timeout_ms) override;
    std::string set_node_mode(size_t, int) override
    {
        return "error node modes exist only on the umockdev bus";
    }
    std::string set_pace(bool real) override
    {
        use([&](StoredBus& bus) { bus.timing.paced = real; });
        return "ok";
    }
    void quit() override { running_ = false; }

    bool running() const { return running_; }

private:
    void use(const std::function<void(StoredBus&)>& change)
    {
        if (!bus_.use(change))
            complain();
    }
    void complain()
    {
        std::fprintf(stderr, "usb_state_bus: cannot use the bus in %s\n",
                     bus_.folder().string().c_str());
    }

    StoredBus bus_;
    bool running_ = true;
};

// A unit comes back when some process looks at the bus after its time: this one polls.
void FolderBus::wait_present(size_t index, int timeout_ms)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        int devnum = 0;
        use([&](StoredBus& bus) {
            if (bus.devices.at(index).present)
                devnum = bus.devices.at(index).devnum;
        });
        if (devnum > 0)
            return emu::reply("ok devnum=" + std::to_string(devnum));
        if (std::chrono::steady_clock::now() >= deadline)
            return emu::reply("error timeout");
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// A folder of our own under the temporary directory.
bool make_folder(fs::path& folder)
{
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[32];
        std::snprintf(name, sizeof name, "vfu-usb-%08x", static_cast<unsigned>(random()));
        std::error_code ec;
        folder = fs::temp_directory_path(ec) / name;
        if (!ec && fs::create_directory(folder, ec))
            return true;
        if (ec)
            break;
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    emu::StartOptions options;
    if (!emu::parse_start_options(argc, argv, options))
        return 2;
    fs::path folder;
    if (!make_folder(folder)) {
        std::fprintf(stderr, "usb_state_bus: cannot make a state folder\n");
        return 1;
    }
    int status = 1;
    {
        FolderBus bus(folder);
        if (bus.create() && emu::set_up_bus(bus, options)) {
            status = 0;
            emu::Console console(bus);
            emu::reply("VFU_EMULATED_USB=" + folder.string());
            for (std::string line; bus.running() && std::getline(std::cin, line);)
                console.run(line);
        }
    }
    std::error_code ec;
    fs::remove_all(folder, ec);
    return status;
}
