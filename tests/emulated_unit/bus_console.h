// The command language of an emulated bus (README.md beside this file): one interpreter for
// both ways in, the umockdev test bed of dfu_unit_emulator and the state folder of
// usb_state_bus. Each bus says what it can do through the Bus interface.
#pragma once

#include "dfu_unit_model.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace emu {

// A device as a command sees it: the model (changes to it stay), and its place on the bus.
struct DeviceView
{
    UsbDevice& device;
    DfuUnit* unit; // null for another vendor's device
    bool present;
    int devnum;
    int claims;
    int dfu_requests;
};

struct BusTiming
{
    int restart_ms = 300; // from the leave until the unit is back
    int leave_ms = 0;     // from the leave request until the unit drops off
    // `pace real`: a request takes as long as on the real part (its data on the full-speed wire,
    // a sector's erase, a block's programming; UsbDevice::take_busy_us), waited out by the
    // requesting tool outside every lock that units share, so that units paced at once work
    // side by side. Off (`pace off`, the default), the flash is as fast as the machine.
    bool paced = false;
};

class Bus
{
public:
    virtual ~Bus() = default;

    virtual size_t device_count() = 0;
    // Adds a device, not yet plugged in; returns its number.
    virtual size_t add(std::unique_ptr<UsbDevice> device) = 0;
    virtual bool plug(size_t index) = 0;
    virtual void unplug(size_t index) = 0;
    // Runs `use` on the device while no tool can reach it.
    virtual void with_device(size_t index, const std::function<void(const DeviceView&)>& use) = 0;
    virtual BusTiming timing() = 0;
    virtual void set_timing(const BusTiming& timing) = 0;
    // Answers "ok devnum=N" once the device is on the bus, or "error timeout"; it may answer
    // later.
    virtual void wait_present(size_t index, int timeout_ms) = 0;
    // The answer line to `set node-mode`.
    virtual std::string set_node_mode(size_t index, int mode) = 0;
    // The answer line to `pace real` or `pace off`.
    virtual std::string set_pace(bool real) = 0;
    // Empty if the bus can keep a device to one process at a time (`quirk exclusive-open`),
    // else the error line that the command answers.
    virtual std::string exclusive_open_refusal() { return std::string(); }
    virtual void quit() = 0;
};

// Writes one answer line to standard output at once.
void reply(const std::string& line);

bool read_file(const std::string& path, std::vector<uint8_t>& out);

// Reads command lines and answers each with one line, "ok ..." or "error ...".
class Console
{
public:
    explicit Console(Bus& bus) : bus_(bus) {}

    void run(const std::string& line);

private:
    struct Command;
    bool unit_arg(const Command& c, size_t index, size_t& unit, std::string& error);
    std::string plug(const Command& c);
    std::string add(const Command& c);
    std::string fault(const Command& c);
    std::string arm_erase_status_error(DfuUnit& unit, const std::string& count);
    std::string quirk(const Command& c);
    std::string flaky_port(const Command& c, Quirks& quirks, size_t& unit_at);
    std::string status(const Command& c);
    std::string set_otp_type(const Command& c);
    std::string load(const Command& c, bool otp);
    std::string dump_flash(const Command& c);
    std::string set(const Command& c);
    std::string set_node_mode(const Command& c);
    std::string pace(const Command& c);
    std::string set_timing(const std::string& name, long value);
    // Runs `use` on unit 0, the unit that faults and settings address.
    void with_first_unit(const std::function<void(DfuUnit&)>& use);
    // Runs `use` on the unit that argument `index` names (unit 0 without it); false, with the
    // answer in `error`, if there is no such unit.
    bool with_unit_arg(const Command& c, size_t index, std::string& error,
                       const std::function<void(DfuUnit&)>& use);

    Bus& bus_;
};

// The command line both buses take (README.md beside this file). The units it makes are alike:
// the same serial, OTP record, flash and quirks.
struct StartOptions
{
    std::string serial = "3276365E3336";
    int otp_type = 43;
    std::string flash;
    bool plugged = true;
    int units = 1;
    Quirks quirks;
    int restart_ms = -1; // -1: the bus's default
};

// False, after a usage line on standard error, if the arguments are not understood.
bool parse_start_options(int argc, char** argv, StartOptions& options);

// Sets the bus up and puts the units on it as the options describe them; false if one could
// not be plugged in.
bool set_up_bus(Bus& bus, const StartOptions& options);

} // namespace emu
