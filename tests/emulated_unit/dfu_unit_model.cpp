#include "dfu_unit_model.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace emu {
namespace {

// DFU 1.1 states and status codes, as the unit reports them in GETSTATUS.
enum State : uint8_t
{
    dfu_idle = 2,
    dnload_sync = 3,
    dn_busy = 4,
    dnload_idle = 5,
    manifest_sync = 6,
    manifest = 7,
    upload_idle = 9,
    dfu_error = 10,
};

enum Status : uint8_t
{
    status_ok = 0x00,
    err_target = 0x01,
    err_address = 0x08,
    err_vendor = 0x0B,
    err_stalled_packet = 0x0F,
};

enum Request : uint8_t
{
    req_detach = 0,
    req_dnload = 1,
    req_upload = 2,
    req_getstatus = 3,
    req_clrstatus = 4,
    req_getstate = 5,
    req_abort = 6,
};

// ST's DfuSe commands, sent as the payload of a DNLOAD with block number 0.
constexpr uint8_t cmd_get_commands = 0x00;
constexpr uint8_t cmd_set_address = 0x21;
constexpr uint8_t cmd_erase = 0x41;
constexpr uint8_t cmd_read_unprotect = 0x92;

// Entry n names alternate setting n, and a DfuSe host reads the memory layout from it, so these
// strings have to agree with the regions built in the DfuUnit constructor and with region_of_alt.
// The flash entry gives 4 * 16 + 64 + 7 * 128 = 1024 KiB. The closing letter g marks sectors that
// can be read, erased and written, e those that can only be read and written.
const char* const alt_names[] = {
    "@Internal Flash  /0x08000000/04*016Kg,01*064Kg,07*128Kg",
    "@Option Bytes  /0x1FFFC000/01*016 e",
    "@OTP Memory /0x1FFF7800/01*512 e,01*016 e",
    "@Device Feature/0xFFFF0000/01*004 e",
};
constexpr unsigned unit_alt_count = 4;
constexpr uint8_t first_alt_string = 4;

// How long the real part takes: the typical figures of the STM32F4 datasheets' flash memory
// characteristics at 2.7 to 3.6 V, where the bootloader programs with x32 parallelism. A
// sector's erase time goes by its size; a mass erase is one figure of its own.
constexpr int64_t erase_16k_us = 250000;
constexpr int64_t erase_64k_us = 550000;
constexpr int64_t erase_128k_us = 1000000;
constexpr int64_t mass_erase_us = 8000000;
constexpr int64_t word_program_us = 16; // per 32-bit word

// The payload rate of control transfers on a full-speed bus. 12 Mbit/s carry at most about
// 1 MB/s of 64-byte packets once tokens, handshakes and bit stuffing are paid, and a host
// controller visits its control queue only a few times per 1 ms frame, which about halves it:
// DfuSe uploads from full-speed parts are reported at roughly half a megabyte per second.
constexpr int64_t control_bytes_per_s = int64_t{500} * 1000;

int64_t wire_us(size_t bytes)
{
    // The multiplication comes first, in 64 bits, so that small transfers don't round to nothing:
    // 2048 bytes give 4096 us, a single byte 2 us.
    return int64_t(bytes) * 1000000 / control_bytes_per_s;
}

int64_t sector_erase_us(uint32_t size)
{
    if (size <= 16 * 1024)
        return erase_16k_us;
    return size <= 64 * 1024 ? erase_64k_us : erase_128k_us;
}

uint32_t read_le32(const uint8_t* p)
{
    // Each byte is widened to unsigned before its shift, because p[3] << 24 as a signed int could
    // overflow.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void put_le16(std::vector<uint8_t>& v, uint16_t x)
{
    v.push_back(uint8_t(x & 0xFF));
    v.push_back(uint8_t(x >> 8));
}

Region make_region(uint32_t base, std::vector<uint32_t> sectors, bool erasable, uint8_t fill)
{
    Region r;
    r.base = base;
    uint32_t size = 0;
    for (uint32_t s : sectors)
        size += s;
    r.sector_sizes = std::move(sectors);
    r.erasable = erasable;
    // The initial contents go in directly and not through fill(), so a new region doesn't count as
    // changed.
    r.bytes.assign(size, fill);
    return r;
}

ControlResult stalled()
{
    return {Outcome::stall, {}};
}

ControlResult answer(std::vector<uint8_t> data, uint16_t w_length)
{
    // A device may send less than the host asked for but never more. Hosts rely on this when they
    // read just the first 9 bytes of a configuration to learn its total length.
    if (data.size() > w_length)
        data.resize(w_length);
    return {Outcome::ok, std::move(data)};
}

// Device and configuration descriptors of a DFU-mode device: strings 1 to 3 are
// manufacturer, product and serial, and alternate setting n is named by string 4 + n.
std::vector<uint8_t> dfu_mode_descriptors(const UsbIdentity& id, uint8_t alts, uint8_t attributes,
                                          uint16_t transfer, uint16_t dfu_version)
{
    // The device descriptor has to come to exactly 18 bytes, and the DFU functional descriptor has
    // to be the last 9, because standard_request() cuts the pieces out of this vector by those
    // offsets.
    std::vector<uint8_t> d = {18, 1, 0x00, 0x02, 0, 0, 0, 64};
    put_le16(d, id.vendor);
    put_le16(d, id.product);
    put_le16(d, id.release);
    d.insert(d.end(), {1, 2, 3, 1});

    // Configuration header, one interface descriptor per alternate setting, and the functional
    // descriptor, at 9 bytes each: four settings give 9 + 36 + 9 = 54.
    const auto total = uint16_t(9 + alts * 9 + 9);
    d.insert(d.end(), {9, 2});
    put_le16(d, total);
    d.insert(d.end(), {1, 1, 0, 0xC0, 50});
    for (uint8_t alt = 0; alt < alts; ++alt)
        d.insert(d.end(), {9, 4, 0, alt, 0, 0xFE, 0x01, 0x02, uint8_t(first_alt_string + alt)});
    d.insert(d.end(), {9, 0x21, attributes, 0xFF, 0x00});
    put_le16(d, transfer);
    put_le16(d, dfu_version);
    return d;
}

} // namespace

bool Region::contains(uint32_t address, uint32_t length) const
{
    // The sums are made in 64 bits because a 32-bit end could wrap: address 0xFFFFFFFF with length
    // 2 would end at 1 and seem to lie below the region's end.
    return address >= base && uint64_t(address) + length <= uint64_t(base) + size();
}

void Region::fill(uint32_t offset, uint32_t length, uint8_t value)
{
    // Neither this nor store() and program() checks the range; the caller makes sure that offset +
    // length stays within size().
    std::fill_n(bytes.begin() + offset, length, value);
    changed(offset, length);
}

void Region::store(uint32_t offset, const uint8_t* data, uint32_t length)
{
    std::copy_n(data, length, bytes.begin() + offset);
    changed(offset, length);
}

void Region::program(uint32_t offset, const uint8_t* data, uint32_t length)
{
    auto dst = bytes.begin() + offset;
    // Bits are ANDed in, so a byte that was not erased first keeps its zeros: 0xF0 programmed with
    // 0x3C becomes 0x30.
    for (uint32_t i = 0; i < length; ++i)
        *dst++ &= data[i];
    changed(offset, length);
}

bool Region::take_changed(uint32_t& from, uint32_t& to)
{
    // An empty range is kept as from = UINT32_MAX and to = 0, which lets changed() use plain min
    // and max without a special case for the first change.
    if (changed_from_ >= changed_to_)
        return false;
    from = changed_from_;
    to = changed_to_;
    changed_from_ = UINT32_MAX;
    changed_to_ = 0;
    return true;
}

void Region::changed(uint32_t offset, uint32_t length)
{
    if (length == 0)
        return;
    // Only one enclosing range is kept. Changes at 0 to 8 and at 4096 to 4100 are reported as 0 to
    // 4100, including the untouched bytes between them.
    changed_from_ = std::min(changed_from_, offset);
    changed_to_ = std::max(changed_to_, offset + length);
}

// ---- what every DFU-mode device answers ------------------------------------------------

ControlResult UsbDevice::control(const SetupPacket& setup, const uint8_t* out, size_t out_len)
{
    // Bits 5 and 6 of bmRequestType hold the request type: 0x00 is standard, 0x20 is class. Class
    // requests are taken only for interface 0, the one interface in the descriptors; what matches
    // neither branch keeps the stall set below.
    const uint8_t type = setup.bmRequestType & 0x60;
    ControlResult result = stalled();
    if (type == 0x00)
        result = standard_request(setup);
    else if (type == 0x20 && (setup.wIndex & 0xFF) == 0)
        result = dfu_request(setup, out, out_len);
    // Only completed requests are charged wire time, for the data in both directions. Flash work
    // adds to the same counter while the request runs.
    if (result.outcome == Outcome::ok)
        busy_us_ += wire_us(out_len + result.data.size());
    return result;
}

ControlResult UsbDevice::standard_request(const SetupPacket& setup)
{
    switch (setup.bRequest) {
    case 0: // GET_STATUS
        return answer({0, 0}, setup.wLength);
    case 6: { // GET_DESCRIPTOR
        const uint8_t kind = setup.wValue >> 8;
        const uint8_t index = setup.wValue & 0xFF;
        const auto all = descriptors();
        if (kind == 1)
            return answer({all.begin(), all.begin() + 18}, setup.wLength);
        if (kind == 2 && index == 0)
            return answer({all.begin() + 18, all.end()}, setup.wLength);
        if (kind == 0x21)
            return answer({all.end() - 9, all.end()}, setup.wLength);
        if (kind == 3) {
            auto s = string_descriptor(index);
            // An empty vector means that there is no such string. A string whose text is empty
            // still has its two header bytes, so the two cases can't be confused.
            return s.empty() ? stalled() : answer(std::move(s), setup.wLength);
        }
        return stalled();
    }
    case 8: // GET_CONFIGURATION
        return answer({1}, setup.wLength);
    case 9: // SET_CONFIGURATION
        return {};
    case 10: // GET_INTERFACE
        return answer({uint8_t(alt_)}, setup.wLength);
    case 11: // SET_INTERFACE
        return set_alternate(setup.wValue) ? ControlResult{} : stalled();
    default:
        return stalled();
    }
}

std::vector<uint8_t> UsbDevice::string_descriptor(uint8_t index) const
{
    if (index == 0)
        return {4, 3, 0x09, 0x04};
    std::string text;
    const UsbIdentity id = identity();
    if (index == 1)
        text = id.manufacturer;
    else if (index == 2)
        text = id.product_name;
    else if (index == 3)
        text = serial;
    else if (!string_text(index, text))
        return {};
    // The length field is one byte and each character takes two, so a text can have at most 126
    // characters: 2 + 2 * 126 = 254.
    std::vector<uint8_t> d{uint8_t(2 + 2 * text.size()), 3};
    for (char c : text)
        put_le16(d, uint8_t(c));
    return d;
}

bool UsbDevice::set_alternate(unsigned alt)
{
    // This check keeps alt_ below alt_count(), which DfuUnit::alt_regions() relies on when it
    // indexes its table. A refused value leaves the current setting as it was.
    if (alt >= alt_count())
        return false;
    alt_ = alt;
    return true;
}

void UsbDevice::power_on()
{
    reset_state();
    set_alternate(0);
}

BusEvent UsbDevice::take_event()
{
    return std::exchange(event_, BusEvent::none);
}

int64_t UsbDevice::take_busy_us()
{
    return std::exchange(busy_us_, 0);
}

DeviceState UsbDevice::saved_state() const
{
    // event_ and busy_us_ are not part of the saved state, so a caller that saves a device and
    // drops it has to take both first.
    DeviceState saved;
    saved.alt = alt_;
    return saved;
}

void UsbDevice::restore_state(const DeviceState& saved)
{
    set_alternate(saved.alt);
}

// ---- the unit ------------------------------------------------------------------------

DfuUnit::DfuUnit(std::string serial_number) : UsbDevice(std::move(serial_number))
{
    constexpr uint32_t k = 1024;
    std::vector<uint32_t> flash_sectors{16 * k, 16 * k, 16 * k, 16 * k, 64 * k};
    flash_sectors.insert(flash_sectors.end(), 7, 128 * k);
    regions_.push_back(make_region(flash_base, flash_sectors, true, 0xFF));
    regions_.push_back(make_region(otp_base, {otp_size, 16}, false, 0xFF));
    regions_.push_back(make_region(option_bytes_base, {16}, false, 0xFF));
    regions_.push_back(make_region(0xFFFF0000, {4}, false, 0x00));
    // Factory option bytes in the STM32F4's layout (RM0090): the USER byte at 0x1FFFC000, RDP
    // at 0x1FFFC001 (0xAA: level 0), and at 0x1FFFC008 nWRP as a little-endian word, all ones:
    // no sector write-protected. The reserved bytes read FF.
    const uint8_t user_and_rdp[] = {0xEC, 0xAA};
    regions_[2].store(0, user_and_rdp, sizeof user_and_rdp);
}

void DfuUnit::set_otp_type(uint8_t type)
{
    // The fill wipes the whole region, the 16 bytes after the 512 included. The record is then
    // written with store(), which replaces bytes outright where program() could only clear bits.
    otp().fill(0, otp().size(), 0xFF);
    const uint8_t record[] = {0x11, 0x47, 0x23, 0x01, type, 0xFF, 0xFF, 0xFF};
    otp().store(0, record, sizeof record);
}

UsbIdentity DfuUnit::identity() const
{
    return {0x0483, 0xDF11, 0x2200, "STMicroelectronics", "STM32  BOOTLOADER"};
}

std::vector<uint8_t> DfuUnit::descriptors() const
{
    // Can download, can upload, detaches by itself; DfuSe's DFU version 1.1a.
    return dfu_mode_descriptors(identity(), unit_alt_count, 0x0B, transfer_size, 0x011A);
}

unsigned DfuUnit::alt_count() const
{
    return unit_alt_count;
}

bool DfuUnit::string_text(uint8_t index, std::string& text) const
{
    if (index < first_alt_string || index >= first_alt_string + unit_alt_count)
        return false;
    text = alt_names[index - first_alt_string];
    return true;
}

void DfuUnit::reset_state()
{
    // address_, blocks_written_ and erases_ are left alone. A host can therefore set the address,
    // send ABORT to get back to idle, and then upload from that address.
    state_ = dfu_idle;
    status_ = status_ok;
    pending_.clear();
}

void DfuUnit::power_on()
{
    // The base class has to run first: it calls reset_state(), which would clear the error entered
    // below.
    UsbDevice::power_on();
    if (quirks.error_state_status != 0)
        enter_error(quirks.error_state_status);
}

void DfuUnit::enter_error(uint8_t status)
{
    pending_.clear();
    state_ = dfu_error;
    status_ = status;
}

DeviceState DfuUnit::saved_state() const
{
    DeviceState saved = UsbDevice::saved_state();
    saved.state = state_;
    saved.status = status_;
    saved.address = address_;
    saved.pending = pending_;
    saved.pending_block = pending_block_;
    saved.blocks_written = blocks_written_;
    saved.erases = erases_;
    return saved;
}

void DfuUnit::restore_state(const DeviceState& saved)
{
    UsbDevice::restore_state(saved);
    state_ = saved.state;
    status_ = saved.status;
    address_ = saved.address;
    pending_ = saved.pending;
    pending_block_ = saved.pending_block;
    blocks_written_ = saved.blocks_written;
    erases_ = saved.erases;
}

ControlResult DfuUnit::fail(uint8_t status)
{
    // Stalls and moves to dfuERROR with this status, which GETSTATUS then reports until CLRSTATUS
    // clears it.
    enter_error(status);
    return stalled();
}

// The unit drops off the bus while the request is on the wire.
ControlResult DfuUnit::vanish()
{
    event_ = BusEvent::vanish;
    return {Outcome::no_device, {}};
}

// SplitMix64: one draw from (seed, n) alone, so the sequence needs no state beyond a count.
Outcome draw_port_outcome(Quirks& quirks)
{
    if (quirks.flaky_ppm == 0)
        return Outcome::ok;
    uint64_t z = uint64_t(quirks.flaky_seed) + uint64_t(++quirks.flaky_draws) * 0x9E3779B97F4A7C15u;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    z ^= z >> 31;
    if (z % 1000000u >= quirks.flaky_ppm)
        return Outcome::ok;
    static const Outcome kinds[] = {Outcome::stall, Outcome::io_error, Outcome::timeout};
    return kinds[(z >> 32) % 3];
}

ControlResult DfuUnit::dfu_request(const SetupPacket& setup, const uint8_t* out, size_t out_len)
{
    // A request lost on a bad port never reaches the bootloader.
    if (const Outcome lost = draw_port_outcome(quirks); lost != Outcome::ok)
        return {lost, {}};
    const bool in_error = state_ == dfu_error;
    switch (setup.bRequest) {
    case req_getstatus:
        return get_status();
    case req_getstate:
        return answer({state_}, setup.wLength);
    case req_clrstatus:
        if (!in_error)
            return fail(err_stalled_packet);
        reset_state();
        return {};
    case req_abort:
        if (in_error || state_ == dn_busy)
            return fail(err_stalled_packet);
        reset_state();
        return {};
    case req_dnload:
        return in_error ? stalled() : download(setup, out, out_len);
    case req_upload:
        return in_error ? stalled() : upload(setup);
    case req_detach:
        return {};
    default:
        return fail(err_stalled_packet);
    }
}

ControlResult DfuUnit::download(const SetupPacket& setup, const uint8_t* out, size_t out_len)
{
    // After a block the state is dnload_sync or dn_busy until the host has polled twice, so a
    // DNLOAD sent too early ends in dfuERROR.
    if (state_ != dfu_idle && state_ != dnload_idle)
        return fail(err_stalled_packet);
    if (out_len == 0) {
        // The leave request: DfuSe manifests by jumping to the address pointer.
        if (faults.vanish_on_leave) {
            faults.vanish_on_leave = false;
            return vanish();
        }
        state_ = manifest_sync;
        return {};
    }
    // Block 0 is for commands and data starts at block 2. Refusing block 1 also keeps the later
    // subtraction of 2 from going below zero.
    if (setup.wValue == 1)
        return fail(err_stalled_packet);
    // Cut while it erases: the sectors erased so far hold FF, the others what they held.
    if (setup.wValue == 0 && out[0] == cmd_erase && faults.unplug_after_erases >= 0 &&
        erases_ >= faults.unplug_after_erases) {
        faults.unplug_after_erases = -1;
        return vanish();
    }
    if (setup.wValue >= 2) {
        // With unplug_after_blocks = 3 and a count that starts at 0, three blocks are written and
        // the request for the fourth vanishes with its payload unstored.
        if (faults.unplug_after_blocks >= 0 && blocks_written_ >= faults.unplug_after_blocks) {
            faults.unplug_after_blocks = -1;
            return vanish();
        }
        if (faults.stall_download) {
            faults.stall_download = false;
            return fail(err_stalled_packet);
        }
    }
    pending_.assign(out, out + out_len);
    pending_block_ = setup.wValue;
    state_ = dnload_sync;
    return {};
}

ControlResult DfuUnit::get_status()
{
    if (state_ == dnload_sync && erase_status_fails()) {
        // The erase runs, but its answer never reaches the host.
        faults.erase_status_error = -1;
        run_pending_command();
        return fail(err_stalled_packet);
    }
    if (state_ == dnload_sync) {
        // The unit works on the request while it reports busy, as ST's bootloader does.
        run_pending_command();
        state_ = dn_busy;
    } else if (state_ == dn_busy) {
        state_ = status_ == status_ok ? dnload_idle : dfu_error;
    } else if (state_ == manifest_sync) {
        state_ = manifest;
        if (quirks.reset_on_leave) {
            // It jumps to the firmware before the answer is on the wire.
            event_ = BusEvent::reset;
            return {Outcome::no_device, {}};
        }
        event_ = BusEvent::leave;
    }
    const uint8_t poll = state_ == dn_busy ? poll_timeout_ms : 0;
    return {Outcome::ok, {status_, poll, 0, 0, state_, 0}};
}

bool DfuUnit::erase_status_fails() const
{
    return faults.erase_status_error >= 0 && erases_ >= faults.erase_status_error &&
           pending_block_ == 0 && !pending_.empty() && pending_[0] == cmd_erase;
}

void DfuUnit::run_pending_command()
{
    if (pending_block_ == 0)
        run_special_command();
    else
        write_block();
    pending_.clear();
}

void DfuUnit::run_special_command()
{
    const uint8_t command = pending_[0];
    if (command == cmd_read_unprotect || (command == cmd_get_commands && pending_.size() == 1))
        return;
    if (command == cmd_erase && pending_.size() == 1) {
        for (Region* r : alt_regions()) {
            if (r->erasable) {
                uint32_t start = 0;
                for (size_t sector = 0; sector < r->sector_sizes.size(); ++sector) {
                    erase_sector(*r, sector, start, r->sector_sizes[sector]);
                    start += r->sector_sizes[sector];
                }
                busy_us_ += mass_erase_us;
            }
        }
        ++erases_;
        return;
    }
    if (pending_.size() != 5 || (command != cmd_set_address && command != cmd_erase)) {
        status_ = err_target;
        return;
    }
    const uint32_t address = read_le32(&pending_[1]);
    Region* region = region_at(address, 1);
    if (!region || (command == cmd_erase && !region->erasable)) {
        status_ = err_target;
        return;
    }
    if (command == cmd_set_address) {
        address_ = address;
        return;
    }
    uint32_t start = region->base;
    for (size_t sector = 0; sector < region->sector_sizes.size(); ++sector) {
        const uint32_t size = region->sector_sizes[sector];
        if (address < start + size) {
            erase_sector(*region, sector, start - region->base, size);
            busy_us_ += sector_erase_us(size);
            ++erases_;
            return;
        }
        start += size;
    }
}

// A protected sector of the flash: the part acknowledges its erase and its writes, and they
// change nothing.
bool DfuUnit::sector_locked(size_t sector) const
{
    return quirks.read_protected ||
           (sector < flash_sector_count && (quirks.write_protected_sectors >> sector & 1) != 0);
}

void DfuUnit::erase_sector(Region& region, size_t sector, uint32_t start, uint32_t size)
{
    if (&region != &flash() || !sector_locked(sector))
        region.fill(start, size, 0xFF);
}

// Programs the bytes that lie outside the flash's protected sectors.
void DfuUnit::program_unlocked(Region& region, uint32_t offset, const uint8_t* data,
                               uint32_t length)
{
    if (&region != &flash()) {
        region.program(offset, data, length);
        return;
    }
    const uint32_t end = offset + length;
    uint32_t start = 0;
    for (size_t sector = 0; sector < region.sector_sizes.size(); ++sector) {
        const uint32_t from = std::max(start, offset);
        start += region.sector_sizes[sector];
        const uint32_t to = std::min(start, end);
        if (from < to && !sector_locked(sector))
            region.program(from, data + (from - offset), to - from);
    }
}

// The option bytes as the part shows them: RDP level 1 (0x00) under read-out protection, and
// the nWRP bits of the write-protected sectors cleared.
void DfuUnit::show_protection(const Region& region, uint32_t offset,
                              std::vector<uint8_t>& data) const
{
    if (&region != &regions_[2])
        return;
    const auto writable = uint16_t(~quirks.write_protected_sectors);
    for (size_t i = 0; i < data.size(); ++i) {
        const uint32_t at = offset + uint32_t(i);
        if (at == 1 && quirks.read_protected)
            data[i] = 0x00;
        else if (at == 8)
            data[i] &= uint8_t(writable & 0xFF);
        else if (at == 9)
            data[i] &= uint8_t(writable >> 8);
    }
}

void DfuUnit::write_block()
{
    if (faults.write_error_status != 0) {
        status_ = std::exchange(faults.write_error_status, 0);
        return;
    }
    const uint32_t address = address_ + uint32_t(pending_block_ - 2) * transfer_size;
    const auto length = static_cast<uint32_t>(pending_.size());
    Region* region = region_at(address, length);
    if (!region) {
        status_ = err_target;
        return;
    }
    // Programming can only clear bits; only an erase sets them again.
    program_unlocked(*region, address - region->base, pending_.data(), length);
    busy_us_ += int64_t((length + 3) / 4) * word_program_us;
    corrupt_if_armed(*region, address - region->base, length);
    ++blocks_written_;
}

// A weak cell: one bit of the byte comes out flipped, and the unit reports success.
void DfuUnit::corrupt_if_armed(Region& region, uint32_t offset, uint32_t length)
{
    const int64_t target = faults.corrupt_offset;
    // The target is an offset into the flash, not a bus address. The disarmed value -1 is below
    // every offset, so it needs no check of its own.
    if (&region != &flash() || target < offset || target >= int64_t(offset) + length)
        return;
    const uint8_t flipped = region.bytes[size_t(target)] ^ 0x01;
    // This has to be store(), since flipping a bit may set it and program() can only clear bits.
    region.store(uint32_t(target), &flipped, 1);
    faults.corrupt_offset = -1;
}

ControlResult DfuUnit::upload(const SetupPacket& setup)
{
    if (state_ != dfu_idle && state_ != upload_idle)
        return fail(err_stalled_packet);
    state_ = upload_idle;
    if (setup.wValue == 0)
        return answer({cmd_get_commands, cmd_set_address, cmd_erase, cmd_read_unprotect},
                      setup.wLength);
    if (setup.wValue == 1)
        return fail(err_stalled_packet);
    const uint32_t address = address_ + uint32_t(setup.wValue - 2) * transfer_size;
    Region* region = region_at(address, 1);
    if (!region)
        return fail(err_address);
    // Under read-out protection the bootloader refuses to read the flash out.
    if (region == &flash() && quirks.read_protected)
        return fail(err_vendor);
    if (region == &flash() && faults.unplug_after_uploads >= 0) {
        // Cut while it is read back: the flash stays as it is.
        if (faults.unplug_after_uploads == 0) {
            faults.unplug_after_uploads = -1;
            return vanish();
        }
        --faults.unplug_after_uploads;
    }
    const uint32_t offset = address - region->base;
    const uint32_t length = std::min<uint32_t>(setup.wLength, region->size() - offset);
    auto from = region->bytes.begin() + offset;
    std::vector<uint8_t> data(from, from + length);
    show_protection(*region, offset, data);
    return short_if_armed({Outcome::ok, std::move(data)}, setup.wValue);
}

// A read that ends early: the block that crosses the armed length carries only the bytes up to
// it (none at all on a block boundary), a short packet that tells the host the memory ends.
ControlResult DfuUnit::short_if_armed(ControlResult answer, uint16_t block)
{
    const int64_t limit = faults.short_upload;
    const int64_t start = int64_t(block - 2) * transfer_size;
    if (limit < 0 || start + int64_t(answer.data.size()) <= limit)
        return answer;
    answer.data.resize(size_t(std::max<int64_t>(limit - start, 0)));
    faults.short_upload = -1;
    return answer;
}

std::vector<Region*> DfuUnit::alt_regions()
{
    // Maps the setting to its index in regions_: setting 1, the option bytes, is entry 2, and
    // setting 2, the OTP memory, is entry 1.
    static const int region_of_alt[unit_alt_count] = {0, 2, 1, 3};
    return {&regions_[region_of_alt[alt_]]};
}

Region* DfuUnit::region_at(uint32_t address, uint32_t length)
{
    for (Region* r : alt_regions())
        if (r->contains(address, length))
            return r;
    return nullptr;
}

// ---- another vendor's device -----------------------------------------------------------

UsbIdentity ForeignDfuDevice::identity() const
{
    return {vendor_id, product_id, 0x0100, "Other Vendor", "Other DFU Bootloader"};
}

std::vector<uint8_t> ForeignDfuDevice::descriptors() const
{
    // Plain DFU 1.1: can download, can upload, manifestation tolerant, 1 KiB transfers.
    return dfu_mode_descriptors(identity(), uint8_t(alts_), 0x07, 1024, 0x0110);
}

DeviceState ForeignDfuDevice::saved_state() const
{
    DeviceState saved = UsbDevice::saved_state();
    saved.state = state_;
    return saved;
}

void ForeignDfuDevice::restore_state(const DeviceState& saved)
{
    UsbDevice::restore_state(saved);
    state_ = saved.state;
}

bool ForeignDfuDevice::string_text(uint8_t index, std::string& text) const
{
    if (index < first_alt_string || index >= first_alt_string + alts_)
        return false;
    // Strings start at index 4, so index 6 belongs to setting 2 and reads "Other vendor area 2".
    const unsigned alt = index - first_alt_string;
    text = alt == 0 ? "Other vendor firmware" : "Other vendor area " + std::to_string(alt);
    return true;
}

// Enough of DFU 1.1 that a tool that picked this device by mistake sees a sane idle device:
// status and state answer, an upload ends at once, a download is refused.
ControlResult ForeignDfuDevice::dfu_request(const SetupPacket& setup, const uint8_t*, size_t)
{
    switch (setup.bRequest) {
    case req_getstatus:
        return answer({status_ok, 0, 0, 0, state_, 0}, setup.wLength);
    case req_getstate:
        return answer({state_}, setup.wLength);
    case req_clrstatus:
    case req_abort:
    case req_upload:
        state_ = dfu_idle;
        return {};
    case req_detach:
        return {};
    default:
        state_ = dfu_error;
        return stalled();
    }
}

} // namespace emu
