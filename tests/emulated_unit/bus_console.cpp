/*
 * Interprets text commands for an emulated USB bus and answers each with one line on standard
 * output. Console::run splits a line into words and picks a handler by the first; most handlers
 * return their answer as a string, which run passes to reply. Handlers reach a device model only
 * inside a callback given to Bus::with_device, and keep results in locals that the callback
 * captures by reference. A second path serves program start: parse_start_options fills a
 * StartOptions from the arguments, then set_up_bus builds the units from it and plugs them in.
 */
#include "bus_console.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <utility>
#include <vector>

namespace emu {

void reply(const std::string& line)
{
    std::fputs((line + "\n").c_str(), stdout);
    // Standard output is usually block-buffered when it is a pipe; without the flush, a program
    // waiting for the answer could wait forever.
    std::fflush(stdout);
}

// False only if the file cannot be opened, and then `out` keeps its old content. An empty file
// gives true and an empty vector.
bool read_file(const std::string& path, std::vector<uint8_t>& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

namespace {

// What a unit in the error state reports when no status is given: DFU's errUNKNOWN.
constexpr long default_error_status = 0x0E;

// Base 0 lets the prefix choose the base: 16, 0x10 and 020 all give sixteen. The whole word must
// be a number, so "12x" is refused, though `value` has been overwritten by then. Numbers too large
// for a long come back clamped to its limits, so range checks are left to the callers.
bool parse_int(const std::string& s, long& value)
{
    if (s.empty())
        return false;
    char* end = nullptr;
    value = std::strtol(s.c_str(), &end, 0);
    return *end == '\0';
}

// Fills the region with the bytes and the rest with FF; false if they do not fit.
bool fill_region(Region& region, const std::vector<uint8_t>& bytes)
{
    // Checked before anything is written, so bytes that do not fit leave the region as it was.
    if (bytes.size() > region.size())
        return false;
    // FF is what erased flash reads as, so the part after the bytes looks unprogrammed.
    region.fill(0, region.size(), 0xFF);
    region.store(0, bytes.data(), static_cast<uint32_t>(bytes.size()));
    return true;
}

// "0,1", "0-5", "0,3-5": the flash sectors as bits; false for anything else.
bool parse_sectors(const std::string& text, uint16_t& sectors)
{
    // "0,3-5" sets bits 0, 3, 4 and 5, which gives 0x39. On false, `sectors` may hold the bits of
    // the items read before the bad one, so callers must not use it then.
    sectors = 0;
    std::istringstream in(text);
    for (std::string item; std::getline(in, item, ',');) {
        // Without a dash, substr(0, npos) is the whole item, so a single sector gives first equal
        // to last. "-1" has its dash at position 0, which leaves an empty first number, and that
        // is refused.
        const size_t dash = item.find('-');
        long first = 0;
        long last = 0;
        if (!parse_int(item.substr(0, dash), first) ||
            !parse_int(dash == std::string::npos ? item : item.substr(dash + 1), last) ||
            first < 0 || last < first || last >= long(DfuUnit::flash_sector_count))
            return false;
        // The range check above bounds the shift. The shift binds tighter than the `|`, so each
        // pass adds exactly one bit.
        for (long s = first; s <= last; ++s)
            sectors = uint16_t(sectors | 1u << s);
    }
    // Text without any item never enters the loop and ends here with no bits, which counts as bad.
    return sectors != 0;
}

} // namespace

struct Console::Command
{
    std::vector<std::string> words;
    // A word past the end reads as empty, so handlers test for an empty word instead of counting
    // words. The static string keeps the returned reference valid after the call.
    const std::string& at(size_t i) const
    {
        static const std::string none;
        return i < words.size() ? words[i] : none;
    }
};

// A missing word means unit 0. The number is checked against the bus's device count, so on an
// empty bus even the default is refused. `unit` is set only on success, `error` only on failure.
bool Console::unit_arg(const Command& c, size_t index, size_t& unit, std::string& error)
{
    long n = 0;
    if (!c.at(index).empty() && !parse_int(c.at(index), n)) {
        error = "error bad unit number";
        return false;
    }
    if (n < 0 || static_cast<size_t>(n) >= bus_.device_count()) {
        error = "error no such unit";
        return false;
    }
    unit = static_cast<size_t>(n);
    return true;
}

// Device 0 must be a DfuUnit: the pointer is used without a check, unlike in with_unit_arg.
void Console::with_first_unit(const std::function<void(DfuUnit&)>& use)
{
    bus_.with_device(0, [&](const DeviceView& d) { use(*d.unit); });
}

bool Console::with_unit_arg(const Command& c, size_t index, std::string& error,
                            const std::function<void(DfuUnit&)>& use)
{
    size_t unit = 0;
    if (!unit_arg(c, index, unit, error))
        return false;
    // Stays false for another vendor's device, which has a valid number but no DfuUnit. The
    // callback must have run by the time with_device returns, since `found` is read right after.
    bool found = false;
    bus_.with_device(unit, [&](const DeviceView& d) {
        if (d.unit) {
            found = true;
            use(*d.unit);
        }
    });
    if (!found)
        error = "error not a unit";
    return found;
}

// Words are split at white space without any quoting, so a path or serial in a command cannot
// contain a space. A blank line gets no answer.
void Console::run(const std::string& line)
{
    Command c;
    std::istringstream in(line);
    for (std::string w; in >> w;)
        c.words.push_back(w);
    const std::string& verb = c.at(0);
    if (verb.empty())
        return;
    if (verb == "quit") {
        reply("ok");
        bus_.quit();
    } else if (verb == "wait-present") {
        long ms = 0;
        if (!parse_int(c.at(1), ms))
            return reply("error timeout missing");
        size_t unit = 0;
        std::string error;
        if (!unit_arg(c, 2, unit, error))
            return reply(error);
        // No reply here: the bus answers this command itself, perhaps later, and a second line
        // would break the rule of one answer per command.
        bus_.wait_present(unit, static_cast<int>(ms));
    } else if (verb == "plug" || verb == "unplug") {
        reply(plug(c));
    } else if (verb == "add-unit" || verb == "add-foreign-dfu") {
        reply(add(c));
    } else if (verb == "fault") {
        reply(fault(c));
    } else if (verb == "quirk") {
        reply(quirk(c));
    } else if (verb == "status") {
        reply(status(c));
    } else if (verb == "set-otp-type") {
        reply(set_otp_type(c));
    } else if (verb == "load-otp" || verb == "load-flash") {
        reply(load(c, verb == "load-otp"));
    } else if (verb == "dump-flash") {
        reply(dump_flash(c));
    } else if (verb == "set") {
        reply(set(c));
    } else if (verb == "pace") {
        reply(pace(c));
    } else {
        reply("error unknown command " + verb);
    }
}

// Serves both verbs and tells them apart by word 0. Only plugging can report a failure.
std::string Console::plug(const Command& c)
{
    size_t unit = 0;
    std::string error;
    if (!unit_arg(c, 1, unit, error))
        return error;
    if (c.at(0) == "unplug")
        bus_.unplug(unit);
    else if (!bus_.plug(unit))
        return "error plug failed";
    return "ok";
}

std::string Console::add(const Command& c)
{
    std::unique_ptr<UsbDevice> device;
    if (c.at(0) == "add-unit") {
        if (c.at(1).empty())
            return "error serial missing";
        auto unit = std::make_unique<DfuUnit>(c.at(1));
        // The same type that StartOptions has by default, so a unit added later matches those made
        // at start without --otp-type.
        unit->set_otp_type(43);
        device = std::move(unit);
    } else {
        // The count of alternate settings is the third word, so giving one requires giving a
        // serial before it.
        long alts = 1;
        if (!c.at(2).empty() &&
            (!parse_int(c.at(2), alts) || alts < 1 || alts > long(ForeignDfuDevice::max_alts)))
            return "error bad number of alternate settings";
        device = std::make_unique<ForeignDfuDevice>(c.at(1).empty() ? "7A1B2C3D4E5F" : c.at(1),
                                                    static_cast<unsigned>(alts));
    }
    // The bus owns the device from here on; the returned index is the only handle left, and plug
    // needs it.
    const size_t index = bus_.add(std::move(device));
    if (!bus_.plug(index))
        return "error plug failed";
    return "ok " + std::to_string(index);
}

// The unit a fault command names: the word after the fault's parameter (write-error's status
// and erase-status-error's count, both optional, come first), unit 0 without one.
namespace {
size_t fault_unit_at(const std::string& name)
{
    // A new fault that takes a parameter must be listed here, or its parameter would be read as
    // the unit number. In `fault unplug-after-blocks 4 1` the unit is word 3; in `fault no-return
    // 1` it is word 2.
    const bool parameter = name == "unplug-after-blocks" || name == "unplug-after-erases" ||
                           name == "corrupt-write" || name == "write-error" ||
                           name == "unplug-after-uploads" || name == "erase-status-error" ||
                           name == "short-upload";
    return parameter ? 3 : 2;
}
} // namespace

std::string Console::fault(const Command& c)
{
    const std::string& name = c.at(1);
    long n = 0;
    std::string answer = "ok";
    std::string error;
    const bool found = with_unit_arg(c, fault_unit_at(name), error, [&](DfuUnit& unit) {
        // With 10 blocks written, `unplug-after-blocks 3` stores 13; erases work alike, while
        // unplug-after-uploads stores its number unchanged. A name whose number is missing,
        // malformed or negative fails its condition and falls through to the last branch, so it is
        // answered as an unknown fault. write-error instead falls back to status 0x01.
        Faults& f = unit.faults;
        // The unit counts its blocks over its whole life; n counts from now.
        if (name == "unplug-after-blocks" && parse_int(c.at(2), n) && n >= 0)
            f.unplug_after_blocks = unit.blocks_written() + static_cast<int>(n);
        else if (name == "unplug-after-erases" && parse_int(c.at(2), n) && n >= 0)
            f.unplug_after_erases = unit.erases() + static_cast<int>(n);
        else if (name == "write-error")
            f.write_error_status = parse_int(c.at(2), n) ? static_cast<uint8_t>(n) : 0x01;
        else if (name == "stall-download")
            f.stall_download = true;
        else if (name == "vanish-on-leave")
            f.vanish_on_leave = true;
        else if (name == "no-return")
            f.no_return = true;
        else if (name == "corrupt-write" && parse_int(c.at(2), n) && n >= 0)
            f.corrupt_offset = n;
        else if (name == "erase-status-error")
            answer = arm_erase_status_error(unit, c.at(2));
        else if (name == "short-upload" && parse_int(c.at(2), n) && n >= 0)
            f.short_upload = n;
        else if (name == "unplug-after-uploads" && parse_int(c.at(2), n) && n >= 0)
            f.unplug_after_uploads = static_cast<int>(n);
        else if (name == "clear")
            f = Faults{};
        else
            answer = "error unknown fault " + name;
    });
    return found ? answer : error;
}

// The n-th erase from now (the next one without n) fails its status request.
std::string Console::arm_erase_status_error(DfuUnit& unit, const std::string& count)
{
    // The stored value counts erases from zero. After 5 erases, no count gives 5 + 1 - 1 = 5, the
    // very next erase, and a count of 3 gives 7.
    long n = 1;
    if (!count.empty() && (!parse_int(count, n) || n < 1))
        return "error bad erase count";
    unit.faults.erase_status_error = unit.erases() + static_cast<int>(n) - 1;
    return "ok";
}

// A quirk stays with the unit until `quirk clear`. The error state shows at every start of the
// bootloader, and at once on a unit that is on the bus: it is the state its bootloader is in.
std::string Console::quirk(const Command& c)
{
    // The name and its parameters are checked before the device is touched, so a refused command
    // changes no quirk.
    const std::string& name = c.at(1);
    size_t unit_at = 2;
    long status = default_error_status;
    uint16_t sectors = 0;
    Quirks flaky;
    if (name == "error-state") {
        // DFU status 0 means OK and 0x0F is the highest code the standard defines, so only real
        // errors pass. The range also makes the later cast to a byte lossless.
        if (!c.at(2).empty() && (!parse_int(c.at(2), status) || status < 1 || status > 0x0F))
            return "error bad status";
        unit_at = 3;
    } else if (name == "write-protect") {
        if (!parse_sectors(c.at(2), sectors))
            return "error bad sectors";
        unit_at = 3;
    } else if (name == "exclusive-open") {
        // Asked before the unit number is looked at, because this depends on the kind of bus and
        // not on the unit.
        if (const std::string refusal = bus_.exclusive_open_refusal(); !refusal.empty())
            return refusal;
    } else if (name == "flaky-port") {
        Quirks parsed;
        if (const std::string error = flaky_port(c, parsed, unit_at); !error.empty())
            return error;
        flaky = parsed;
    } else if (name != "reset-on-leave" && name != "read-protect" && name != "clear") {
        return "error unknown quirk " + name;
    }
    size_t index = 0;
    std::string error;
    if (!unit_arg(c, unit_at, index, error))
        return error;
    std::string answer = "ok";
    bus_.with_device(index, [&](const DeviceView& d) {
        if (!d.unit) {
            answer = "error not a unit";
            return;
        }
        Quirks& q = d.unit->quirks;
        if (name == "clear") {
            q = Quirks{};
        } else if (name == "reset-on-leave") {
            q.reset_on_leave = true;
        } else if (name == "write-protect") {
            q.write_protected_sectors = sectors;
        } else if (name == "read-protect") {
            q.read_protected = true;
        } else if (name == "exclusive-open") {
            q.exclusive_open = true;
        } else if (name == "flaky-port") {
            q.flaky_ppm = flaky.flaky_ppm;
            q.flaky_seed = flaky.flaky_seed;
            // Starting the count of draws again makes a repeated command with the same seed begin
            // its sequence from the start.
            q.flaky_draws = 0;
        } else {
            q.error_state_status = static_cast<uint8_t>(status);
            // An absent unit only has the status stored; a present one must also be switched now,
            // as it may not start its bootloader again for a while.
            if (d.present)
                d.unit->enter_error(q.error_state_status);
        }
    });
    return answer;
}

// `quirk flaky-port RATE [SEED [unit]]`: RATE is the chance of each DFU request to be lost,
// from 0 (never: the port is good again) to 1; the seed (0 without one) makes the sequence.
std::string Console::flaky_port(const Command& c, Quirks& quirks, size_t& unit_at)
{
    char* end = nullptr;
    const double rate = std::strtod(c.at(2).c_str(), &end);
    // Written as a negated range so that "nan", which strtod accepts, is refused: its comparisons
    // are both false.
    if (c.at(2).empty() || *end != '\0' || !(rate >= 0 && rate <= 1))
        return "error bad rate";
    long seed = 0;
    if (!c.at(3).empty() && !parse_int(c.at(3), seed))
        return "error bad seed";
    // Stored in parts per million, rounded to nearest: 0.25 becomes 250000, and a rate below half
    // a millionth becomes 0.
    quirks.flaky_ppm = static_cast<uint32_t>(rate * 1000000 + 0.5);
    quirks.flaky_seed = seed;
    unit_at = 4;
    return std::string();
}

std::string Console::status(const Command& c)
{
    size_t index = 0;
    std::string error;
    // Uses unit_arg and not with_unit_arg, because devices of other vendors have a status too;
    // theirs shows kind=foreign in place of the state and counters.
    if (!unit_arg(c, 1, index, error))
        return error;
    std::ostringstream r;
    bus_.with_device(index, [&](const DeviceView& d) {
        r << "ok present=" << (d.present ? 1 : 0) << " devnum=" << (d.present ? d.devnum : 0)
          << " serial=" << d.device.serial;
        if (d.unit)
            r << " state=" << int(d.unit->state()) << " blocks=" << d.unit->blocks_written()
              << " erases=" << d.unit->erases();
        else
            r << " kind=foreign";
        r << " claims=" << d.claims << " dfu_requests=" << d.dfu_requests;
    });
    return r.str();
}

std::string Console::set_otp_type(const Command& c)
{
    long type = 0;
    // Checked before the cast to a byte, which would otherwise turn 256 into 0.
    if (!parse_int(c.at(1), type) || type < 0 || type > 255)
        return "error bad type";
    with_first_unit([&](DfuUnit& unit) { unit.set_otp_type(static_cast<uint8_t>(type)); });
    return "ok";
}

std::string Console::load(const Command& c, bool otp)
{
    std::vector<uint8_t> bytes;
    // The file is read before the device is entered, so tools are not kept off the unit during the
    // disk access.
    if (!read_file(c.at(1), bytes))
        return "error cannot read " + c.at(1);
    bool fits = false;
    std::string error;
    if (!with_unit_arg(c, 2, error, [&](DfuUnit& unit) {
            fits = fill_region(otp ? unit.otp() : unit.flash(), bytes);
        }))
        return error;
    return fits ? "ok" : "error file too large";
}

std::string Console::dump_flash(const Command& c)
{
    long length = 0;
    if (c.at(1).empty() || !parse_int(c.at(2), length) || length < 0)
        return "error usage: dump-flash <path> <length> [unit]";
    std::string answer = "ok";
    std::string error;
    const bool used = with_unit_arg(c, 3, error, [&](DfuUnit& unit) {
        const Region& flash = unit.flash();
        // Must come before the file is opened: opening truncates it, and a refused length should
        // leave an existing file alone.
        if (static_cast<size_t>(length) > flash.bytes.size()) {
            answer = "error length beyond flash";
            return;
        }
        std::ofstream out(c.at(1), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(flash.bytes.data()), length);
        // Also catches a failed open, since writing to a stream that did not open leaves it in a
        // failed state.
        if (!out)
            answer = "error cannot write " + c.at(1);
    });
    return used ? answer : error;
}

std::string Console::set(const Command& c)
{
    const std::string& name = c.at(1);
    // The mode and the serial are handled before the general number parsing: parse_int would read
    // a mode of 644 as decimal, and a serial need not be a number.
    if (name == "node-mode")
        return set_node_mode(c);
    if (name == "serial" && !c.at(2).empty()) {
        with_first_unit(
            [&](DfuUnit& unit) { unit.serial = c.at(2); }); // seen from the next plug on
        return "ok";
    }
    long value = 0;
    if (!parse_int(c.at(2), value) || value < 0)
        return "error bad value";
    if (name == "poll-ms" && value <= 255) {
        with_first_unit([&](DfuUnit& unit) { unit.poll_timeout_ms = static_cast<uint8_t>(value); });
        return "ok";
    }
    return set_timing(name, value);
}

std::string Console::set_node_mode(const Command& c)
{
    // Octal, as chmod takes it, whether or not it starts with 0.
    char* end = nullptr;
    const long mode = std::strtol(c.at(2).c_str(), &end, 8);
    // "660" gives 432, the same as 0660. A digit 8 or 9 stops the conversion early and is refused.
    // The limit covers the permission bits plus setuid, setgid and sticky.
    if (c.at(2).empty() || *end != '\0' || mode < 0 || mode > 07777)
        return "error bad mode";
    size_t unit = 0;
    std::string error;
    if (!unit_arg(c, 3, unit, error))
        return error;
    return bus_.set_node_mode(unit, static_cast<int>(mode));
}

std::string Console::pace(const Command& c)
{
    if (c.at(1) != "real" && c.at(1) != "off")
        return "error usage: pace real|off";
    return bus_.set_pace(c.at(1) == "real");
}

std::string Console::set_timing(const std::string& name, long value)
{
    // Changes one field in a copy of the current timing, so the other fields keep their values. An
    // unknown name returns before anything is written back.
    BusTiming timing = bus_.timing();
    if (name == "restart-ms")
        timing.restart_ms = static_cast<int>(value);
    else if (name == "leave-ms")
        timing.leave_ms = static_cast<int>(value);
    else
        return "error unknown setting " + name;
    bus_.set_timing(timing);
    return "ok";
}

bool parse_start_options(int argc, char** argv, StartOptions& o)
{
    bool understood = true;
    for (int i = 1; i < argc && understood; ++i) {
        const std::string a = argv[i];
        // A value option that comes last finds no value, matches no branch and ends in the usage
        // message.
        const bool has_value = i + 1 < argc;
        long n = 0;
        if (a == "--serial" && has_value) {
            o.serial = argv[++i];
        } else if (a == "--otp-type" && has_value) {
            o.otp_type = std::atoi(argv[++i]);
        } else if (a == "--flash" && has_value) {
            o.flash = argv[++i];
        } else if (a == "--unplugged") {
            // The value is parsed in place and skipped only once accepted, so a bad count falls
            // through to the last branch.
            o.plugged = false;
        } else if (a == "--units" && has_value && parse_int(argv[i + 1], n) && n >= 1) {
            o.units = static_cast<int>(n);
            ++i;
        } else if (a == "--restart-ms" && has_value && parse_int(argv[i + 1], n) && n >= 0) {
            o.restart_ms = static_cast<int>(n);
            ++i;
        } else if (a == "--reset-on-leave") {
            o.quirks.reset_on_leave = true;
        } else if (a == "--error-state") {
            // The status is optional: a number after the option is taken as it.
            n = default_error_status;
            if (has_value && parse_int(argv[i + 1], n))
                ++i;
            understood = n >= 1 && n <= 0x0F;
            o.quirks.error_state_status = static_cast<uint8_t>(n);
        } else {
            understood = false;
        }
    }
    if (!understood)
        std::fprintf(stderr,
                     "usage: %s [--serial HEX] [--otp-type N] [--flash FILE] [--unplugged] "
                     "[--units N] [--restart-ms N] [--reset-on-leave] [--error-state [STATUS]]\n",
                     argv[0]);
    return understood;
}

bool set_up_bus(Bus& bus, const StartOptions& options)
{
    // Negative means the option was not given, and the bus keeps its own timing.
    if (options.restart_ms >= 0) {
        BusTiming timing = bus.timing();
        timing.restart_ms = options.restart_ms;
        bus.set_timing(timing);
    }
    std::vector<uint8_t> image;
    // Not fatal: the image stays empty, the loop below then skips the fill, and the units start
    // with the flash their model gives them.
    if (!options.flash.empty() && !read_file(options.flash, image))
        std::fprintf(stderr, "emulator: cannot read %s\n", options.flash.c_str());
    for (int i = 0; i < options.units; ++i) {
        // Type, quirks and flash are set before the unit is handed over and plugged in, so they
        // are in place when it first appears on the bus. An image that is too large is reported,
        // and the unit is still added with its flash untouched.
        auto unit = std::make_unique<DfuUnit>(options.serial);
        unit->set_otp_type(static_cast<uint8_t>(options.otp_type));
        unit->quirks = options.quirks;
        if (!image.empty() && !fill_region(unit->flash(), image))
            std::fprintf(stderr, "emulator: %s is larger than the flash\n", options.flash.c_str());
        const size_t index = bus.add(std::move(unit));
        // The first failure ends the setup; units added before it stay on the bus.
        if (options.plugged && !bus.plug(index))
            return false;
    }
    return true;
}

} // namespace emu
