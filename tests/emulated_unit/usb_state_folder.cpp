#include "usb_state_folder.h"

#include "hex_text.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>

namespace fs = std::filesystem;

namespace emu {
namespace {

// A lock held far longer than any request takes belongs to a tool that was killed: it must
// not block the bus for good.
constexpr int64_t stale_lock_ms = 5000;

// A lock is one directory, made with the bus or the device it guards. Whoever renames it from
// "<prefix>idle" to "<prefix>lock-<wall ms>" holds it; renaming is atomic on Linux and on
// Windows, and the name says since when it is held. A new directory for every request would cost
// far more: on ext4 with discard, removing one takes milliseconds, and a download makes hundreds
// of requests. The bus's prefix is empty ("idle"), device n's is "unit<n>-".
class FolderLock
{
public:
    explicit FolderLock(fs::path folder, const std::string& prefix = {})
        : folder_(std::move(folder)), idle_name(prefix + "idle"), held_prefix(prefix + "lock-")
    {
        held_ = acquire();
    }
    ~FolderLock()
    {
        std::error_code ec;
        if (held_)
            fs::rename(folder_ / name_, folder_ / idle_name, ec);
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    static bool make(const fs::path& folder, const std::string& prefix = {})
    {
        std::error_code ec;
        return fs::create_directory(folder / (prefix + "idle"), ec);
    }
    bool held() const { return held_; }

private:
    // Gives up when the folder has gone (its controller quit) or holds no lock at all.
    bool acquire()
    {
        const int64_t give_up = wall_ms() + 2 * stale_lock_ms;
        for (;;) {
            name_ = held_prefix + std::to_string(wall_ms());
            std::error_code ec;
            fs::rename(folder_ / idle_name, folder_ / name_, ec);
            if (!ec)
                return true;
            if (!fs::is_directory(folder_, ec) || wall_ms() > give_up)
                return false;
            take_over_if_stale();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    void take_over_if_stale()
    {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(folder_, ec)) {
            const std::string name = entry.path().filename().string();
            if (name.compare(0, held_prefix.size(), held_prefix) != 0)
                continue;
            const int64_t since = std::strtoll(name.c_str() + held_prefix.size(), nullptr, 10);
            if (wall_ms() - since > stale_lock_ms)
                fs::rename(entry.path(), folder_ / idle_name, ec);
            return;
        }
    }

    fs::path folder_;
    const std::string idle_name;
    const std::string held_prefix;
    std::string name_;
    bool held_ = false;
};

bool read_text(const fs::path& path, std::string& text)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        return false;
    text.resize(static_cast<size_t>(in.tellg()));
    in.seekg(0);
    return bool(in.read(text.data(), static_cast<std::streamsize>(text.size())));
}

// Straight into the memory, and only a file of its size.
bool read_memory(const fs::path& path, std::vector<uint8_t>& bytes)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in || static_cast<size_t>(in.tellg()) != bytes.size())
        return false;
    in.seekg(0);
    return bool(
        in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())));
}

// Over the old bytes, never truncating a file to nothing: on ext4 with discard that frees its
// block at once, which costs milliseconds, and every request rewrites bus.txt.
bool write_bytes(const fs::path& path, const char* data, size_t size)
{
    std::error_code missing;
    const auto old_size = fs::file_size(path, missing);
    std::ofstream out(path, missing ? std::ios::binary | std::ios::out
                                    : std::ios::binary | std::ios::in | std::ios::out);
    out.write(data, static_cast<std::streamsize>(size));
    out.close();
    std::error_code ec;
    if (!missing && old_size > size)
        fs::resize_file(path, size, ec);
    return out && !ec;
}

// Only the range that changed, in place: a written block of a unit costs its 2 KB, not the
// whole megabyte of its flash.
bool write_range(const fs::path& path, const std::vector<uint8_t>& bytes, uint32_t from,
                 uint32_t to)
{
    std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
    out.seekp(static_cast<std::streamoff>(from));
    out.write(reinterpret_cast<const char*>(bytes.data()) + from,
              static_cast<std::streamsize>(to - from));
    out.close();
    return bool(out);
}

// Writes a field as " key=value".
struct FieldWriter
{
    std::ostream& out;

    template <class T> void operator()(const char* key, const T& value)
    {
        out << ' ' << key << '=';
        if constexpr (std::is_integral_v<T>)
            out << static_cast<long long>(value);
        else
            out << hex_upper(value);
    }
};

// Reads a field from the key=value words of a line; a missing one keeps its value.
struct FieldReader
{
    const std::map<std::string, std::string>& words;

    template <class T> void operator()(const char* key, T& value)
    {
        const auto it = words.find(key);
        if (it == words.end())
            return;
        if constexpr (std::is_integral_v<T>)
            value = static_cast<T>(std::strtoll(it->second.c_str(), nullptr, 10));
        else
            from_hex(it->second, value);
    }
};

// The fields of the bus line and of a device line, each in one list for writing and reading.
template <class Visit> void visit_bus(StoredBus& bus, Visit&& v)
{
    v("next-devnum", bus.next_devnum);
    v("restart-ms", bus.timing.restart_ms);
    v("leave-ms", bus.timing.leave_ms);
    v("paced", bus.timing.paced);
}

template <class Visit> void visit_place(StoredDevice& d, Visit&& v)
{
    v("present", d.present);
    v("devnum", d.devnum);
    v("leave-at", d.leave_at);
    v("back-at", d.back_at);
}

template <class Visit> void visit_device(StoredDevice& d, DeviceState& s, Visit&& v)
{
    v("appearance", d.appearance);
    v("claims", d.claims);
    v("dfu-requests", d.dfu_requests);
    v("memory-version", d.memory_version);
    v("holder-pid", d.holder_pid);
    v("holder-devnum", d.holder_devnum);
    v("alt", s.alt);
    v("state", s.state);
    v("status", s.status);
    v("address", s.address);
    v("pending", s.pending);
    v("pending-block", s.pending_block);
    v("blocks", s.blocks_written);
    v("erases", s.erases);
}

template <class Visit> void visit_unit(DfuUnit& unit, Visit&& v)
{
    Faults& f = unit.faults;
    v("poll-ms", unit.poll_timeout_ms);
    v("unplug-after-blocks", f.unplug_after_blocks);
    v("unplug-after-erases", f.unplug_after_erases);
    v("write-error", f.write_error_status);
    v("stall-download", f.stall_download);
    v("vanish-on-leave", f.vanish_on_leave);
    v("no-return", f.no_return);
    v("corrupt-offset", f.corrupt_offset);
    v("erase-status-error", f.erase_status_error);
    v("short-upload", f.short_upload);
    v("unplug-after-uploads", f.unplug_after_uploads);
    v("reset-on-leave", unit.quirks.reset_on_leave);
    v("error-state", unit.quirks.error_state_status);
    v("write-protected", unit.quirks.write_protected_sectors);
    v("read-protected", unit.quirks.read_protected);
    v("exclusive-open", unit.quirks.exclusive_open);
    v("flaky-ppm", unit.quirks.flaky_ppm);
    v("flaky-seed", unit.quirks.flaky_seed);
    v("flaky-draws", unit.quirks.flaky_draws);
}

// The first word of a line, and its key=value words.
std::string split_line(const std::string& line, std::map<std::string, std::string>& words)
{
    std::istringstream in(line);
    std::string kind;
    in >> kind;
    for (std::string word; in >> word;) {
        const size_t eq = word.find('=');
        if (eq != std::string::npos)
            words[word.substr(0, eq)] = word.substr(eq + 1);
    }
    return kind;
}

const char* kind_of(const StoredDevice& d)
{
    return d.unit ? "unit" : "foreign";
}

bool make_device(const std::string& kind, const std::map<std::string, std::string>& words,
                 StoredDevice& d)
{
    if (kind == "unit") {
        auto unit = std::make_unique<DfuUnit>(std::string());
        d.unit = unit.get();
        d.device = std::move(unit);
        return true;
    }
    long alts = 1;
    FieldReader{words}("alts", alts);
    if (kind != "foreign" || alts < 1 || alts > long(ForeignDfuDevice::max_alts))
        return false;
    d.device = std::make_unique<ForeignDfuDevice>(std::string(), unsigned(alts));
    return true;
}

// Brings a device of this process up to date with its line on the bus; a device new to this
// process is made first.
bool read_place(const std::string& kind, const std::map<std::string, std::string>& words,
                StoredDevice& d)
{
    if (!d.device || kind != kind_of(d)) {
        d = StoredDevice{};
        if (!make_device(kind, words, d))
            return false;
    }
    const auto serial = words.find("serial");
    if (serial == words.end())
        return false;
    d.device->serial = serial->second;
    visit_place(d, FieldReader{words});
    return true;
}

void save_place(StoredDevice& d, std::ostream& out)
{
    FieldWriter write{out};
    out << kind_of(d) << " serial=" << d.device->serial;
    if (!d.unit)
        write("alts", static_cast<const ForeignDfuDevice&>(*d.device).alts());
    visit_place(d, write);
    out << '\n';
}

void read_own(const std::string& line, StoredDevice& d)
{
    std::map<std::string, std::string> words;
    split_line(line, words);
    FieldReader read{words};
    DeviceState state;
    visit_device(d, state, read);
    d.device->restore_state(state);
    if (d.unit)
        visit_unit(*d.unit, read);
}

std::string own_text(StoredDevice& d)
{
    std::ostringstream out;
    out << "device";
    FieldWriter write{out};
    DeviceState state = d.device->saved_state();
    visit_device(d, state, write);
    if (d.unit)
        visit_unit(*d.unit, write);
    out << '\n';
    return out.str();
}

} // namespace

int64_t wall_ms()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

size_t StoredBus::add(std::unique_ptr<UsbDevice> device)
{
    StoredDevice d;
    d.unit = dynamic_cast<DfuUnit*>(device.get());
    d.device = std::move(device);
    devices.push_back(std::move(d));
    const size_t index = devices.size() - 1;
    // Nobody knows the device before its line is on the bus: its files need no lock yet.
    FolderLock::make(folder_, device_prefix(index));
    StoredDevice& added = devices.back();
    added.loaded_version = added.memory_version;
    save_memories(added, index, true);
    save_device(index);
    return index;
}

// A unit that appears starts its bootloader afresh, with a new device number; the device's own
// state follows when it is next loaded (load_device).
bool StoredBus::plug(size_t index)
{
    StoredDevice& d = devices.at(index);
    if (d.present)
        return true;
    d.present = true;
    d.devnum = next_devnum++;
    d.back_at = 0;
    return true;
}

// A unit taken off the bus stays off: a return it was due is cancelled.
void StoredBus::unplug(size_t index)
{
    StoredDevice& d = devices.at(index);
    d.present = false;
    d.leave_at = 0;
    d.back_at = 0;
}

void StoredBus::carry_out(size_t index, BusEvent event, int64_t now)
{
    StoredDevice& d = devices.at(index);
    if (event == BusEvent::none || !d.unit)
        return; // only a unit leaves or vanishes by itself
    const bool leave = event == BusEvent::leave;
    if (leave)
        d.leave_at = now + timing.leave_ms;
    else
        d.present = false; // a vanished or reset unit answers nothing from this request on
    const bool come_back = event != BusEvent::vanish && !d.unit->faults.no_return;
    d.unit->faults.no_return = false;
    d.back_at = come_back ? (leave ? d.leave_at : now) + timing.restart_ms : 0;
}

void StoredBus::settle(int64_t now)
{
    for (size_t i = 0; i < devices.size(); ++i) {
        StoredDevice& d = devices[i];
        if (d.leave_at != 0 && now >= d.leave_at) {
            d.present = false;
            d.leave_at = 0;
        }
        if (!d.present && d.back_at != 0 && now >= d.back_at)
            plug(i);
    }
}

StoredDevice& StoredBus::with_memories(size_t index)
{
    StoredDevice& d = devices.at(index);
    if (d.unit && d.loaded_version != d.memory_version)
        load_memories(d, index);
    return d;
}

std::string StoredBus::device_prefix(size_t index) const
{
    return "unit" + std::to_string(index) + "-";
}

fs::path StoredBus::device_file(size_t index) const
{
    return folder_ / ("unit" + std::to_string(index) + ".txt");
}

fs::path StoredBus::memory_file(size_t index, const Region& region) const
{
    char base[16];
    std::snprintf(base, sizeof base, "%08X", static_cast<unsigned>(region.base));
    return folder_ / (device_prefix(index) + base + ".bin");
}

void StoredBus::load_memories(StoredDevice& d, size_t index)
{
    for (Region& region : d.unit->memories()) {
        read_memory(memory_file(index, region), region.bytes);
        uint32_t from = 0;
        uint32_t to = 0;
        region.take_changed(from, to); // what the folder holds is not a change
    }
    d.loaded_version = d.memory_version;
}

// Only the ranges that the requests changed, unless the files are new.
bool StoredBus::save_memories(StoredDevice& d, size_t index, bool whole)
{
    if (!d.unit || d.loaded_version != d.memory_version)
        return true;
    bool changed = false;
    bool ok = true;
    for (Region& region : d.unit->memories()) {
        uint32_t from = 0;
        uint32_t to = 0;
        const bool touched = region.take_changed(from, to);
        const fs::path file = memory_file(index, region);
        if (whole)
            ok = write_bytes(file, reinterpret_cast<const char*>(region.bytes.data()),
                             region.bytes.size()) &&
                 ok;
        else if (touched)
            ok = write_range(file, region.bytes, from, to) && ok;
        changed = changed || touched;
    }
    if (changed && !whole)
        d.loaded_version = ++d.memory_version;
    return ok;
}

// The device's own state as its file holds it. A bootloader that started afresh since (the unit
// came back, or was plugged in again) has forgotten its DFU state and setting.
bool StoredBus::load_device(size_t index)
{
    StoredDevice& d = devices.at(index);
    std::string text;
    if (!read_text(device_file(index), text))
        return false;
    if (text != d.stored_text) {
        read_own(text, d);
        d.stored_text = text;
    }
    if (d.present && d.appearance != d.devnum) {
        d.device->power_on();
        d.appearance = d.devnum;
    }
    return true;
}

bool StoredBus::save_device(size_t index)
{
    StoredDevice& d = devices.at(index);
    bool ok = save_memories(d, index, false);
    const std::string text = own_text(d);
    if (text == d.stored_text)
        return ok;
    d.stored_text = text;
    return write_bytes(device_file(index), text.data(), text.size()) && ok;
}

// Unchanged since this process saved it, the copy is up to date as it is.
bool StoredBus::load()
{
    std::string text;
    if (!read_text(folder_ / "bus.txt", text))
        return false;
    if (text == stored_text_)
        return true;
    std::istringstream in(text);
    size_t index = 0;
    for (std::string line; std::getline(in, line);) {
        std::map<std::string, std::string> words;
        const std::string kind = split_line(line, words);
        if (kind == "bus") {
            FieldReader read{words};
            visit_bus(*this, read);
            continue;
        }
        if (kind.empty())
            continue;
        if (index == devices.size())
            devices.emplace_back();
        if (!read_place(kind, words, devices[index++]))
            return false;
    }
    devices.resize(index);
    stored_text_ = text;
    return true;
}

bool StoredBus::save()
{
    std::ostringstream out;
    out << "bus";
    visit_bus(*this, FieldWriter{out});
    out << '\n';
    for (StoredDevice& d : devices)
        save_place(d, out);
    const std::string text = out.str();
    if (text == stored_text_)
        return true;
    stored_text_ = text;
    return write_bytes(folder_ / "bus.txt", text.data(), text.size());
}

bool StoredBus::create()
{
    return FolderLock::make(folder_) && save();
}

bool StoredBus::use(const std::function<void(StoredBus&)>& change)
{
    FolderLock lock(folder_);
    if (!lock.held() || !load())
        return false;
    settle(wall_ms());
    change(*this);
    return save();
}

bool StoredBus::use_device(size_t index,
                           const std::function<void(StoredBus&, StoredDevice&)>& change,
                           bool hold_bus)
{
    FolderLock device_lock(folder_, device_prefix(index));
    if (!device_lock.held())
        return false;
    std::optional<FolderLock> bus_lock(std::in_place, folder_);
    if (!bus_lock->held() || !load() || index >= devices.size())
        return false;
    settle(wall_ms());
    bool ok = save();
    if (!hold_bus)
        bus_lock.reset();
    if (!load_device(index))
        return false;
    const int devnum = devices[index].devnum;
    change(*this, devices[index]);
    const BusEvent event = devices[index].device->take_event();
    if (event != BusEvent::none && !bus_lock) {
        bus_lock.emplace(folder_);
        if (!bus_lock->held())
            bus_lock.reset();
        ok = bus_lock && load() && ok;
    }
    // Unless the controller has put the unit on the bus anew meanwhile.
    if (event != BusEvent::none && ok && devices[index].present && devices[index].devnum == devnum)
        carry_out(index, event, wall_ms());
    ok = save_device(index) && ok;
    return bus_lock ? save() && ok : ok;
}

} // namespace emu
