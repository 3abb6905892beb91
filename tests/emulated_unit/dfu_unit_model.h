// A DfuSe bootloader as the unit's microcontroller shows it on the USB bus: descriptors,
// the DFU 1.1 state machine with ST's extensions, and the memories behind the four
// alternate settings; beside it, another vendor's DFU device. They know nothing of usbdevfs;
// the emulator feeds them setup packets.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace emu {

struct SetupPacket
{
    uint8_t bmRequestType = 0;
    uint8_t bRequest = 0;
    uint16_t wValue = 0;
    uint16_t wIndex = 0;
    uint16_t wLength = 0;
};

enum class Outcome
{
    ok,        // the request completed; `data` holds what an IN request returns
    stall,     // the control pipe stalls (EPIPE for the host)
    no_device, // the unit has gone while the request was on the wire (ENODEV)
    io_error,  // the request was garbled on the wire (EPROTO for the host)
    timeout,   // the request was never answered: the host gives up after its timeout
};

struct ControlResult
{
    Outcome outcome = Outcome::ok;
    std::vector<uint8_t> data;
};

// What the unit does to the bus after a request; the emulator carries it out.
enum class BusEvent
{
    none,
    leave,  // manifestation answered: the unit resets into its firmware and re-enumerates
    vanish, // a fault: the unit drops off the bus at once
    // The unit resets into its firmware before it answers: off the bus at once, back as after a
    // leave.
    reset,
};

// One contiguous memory of an alternate setting, split into sectors of the layout string.
// `bytes` is read freely but changed only through fill(), store() and program(), which note the
// range they touch: a bus kept in files writes back only that range, not the whole memory.
struct Region
{
    uint32_t base = 0;
    std::vector<uint32_t> sector_sizes;
    bool erasable = false;
    std::vector<uint8_t> bytes;

    uint32_t size() const { return static_cast<uint32_t>(bytes.size()); }
    bool contains(uint32_t address, uint32_t length) const;

    void fill(uint32_t offset, uint32_t length, uint8_t value);
    void store(uint32_t offset, const uint8_t* data, uint32_t length);
    // As flash programming does: a written byte can only clear bits.
    void program(uint32_t offset, const uint8_t* data, uint32_t length);
    // The range [from, to) changed since the last call; false if nothing changed.
    bool take_changed(uint32_t& from, uint32_t& to);

private:
    void changed(uint32_t offset, uint32_t length);

    uint32_t changed_from_ = UINT32_MAX;
    uint32_t changed_to_ = 0;
};

// Faults a test arms before it runs the tool; each one fires once.
struct Faults
{
    int unplug_after_blocks = -1;   // vanish once this many data blocks were written
    int unplug_after_erases = -1;   // vanish at the erase command once this many erases ran
    uint8_t write_error_status = 0; // non-zero: the next data block fails with this bStatus
    bool stall_download = false;    // the next data block's DNLOAD request stalls
    bool vanish_on_leave = false;   // the zero-length leave request is never answered
    bool no_return = false;         // after the leave the unit stays away
    int64_t corrupt_offset = -1;    // the block that covers this flash offset stores it wrong
    // The status request that carries out the erase after this many erases stalls; the sector
    // is erased all the same.
    int erase_status_error = -1;
    // The next upload that asks for more than this many bytes ends there with a short packet.
    int64_t short_upload = -1;
    int unplug_after_uploads = -1; // vanish at the upload after this many more flash blocks
};

// How the bootloaders of some units in the field behave, unlike ST's reference. A quirk is the
// unit's for good: it holds at every leave and every start until it is cleared.
struct Quirks
{
    // The status request that follows the leave request is never answered: the unit resets
    // into its firmware first. The tool sees the request fail as if the unit had been pulled.
    bool reset_on_leave = false;
    // Non-zero: the bootloader starts in dfuERROR with this bStatus, left over from a transfer
    // that failed before the unit was last reset. A tool has to clear it first.
    uint8_t error_state_status = 0;
    // Bit i set: flash sector i is write-protected (its nWRP bit in the option bytes is 0).
    // Erasing or writing it is acknowledged as done, and it keeps what it holds.
    uint16_t write_protected_sectors = 0;
    // Read-out protection level 1: the option bytes show it, every flash write and erase is
    // acknowledged and nothing lands, and an upload of the flash is refused.
    bool read_protected = false;
    // The unit's device can be open in one process at a time, as WinUSB allows it: an open by
    // a second process fails until the first closes it. Kept by the bus that knows processes.
    bool exclusive_open = false;
    // A bad port or hub: each DFU request is lost with this chance, in millionths, drawn from
    // the seed, so that a run with the same requests fails at the same ones.
    uint32_t flaky_ppm = 0;
    int64_t flaky_seed = 0;
    int64_t flaky_draws = 0; // requests drawn for since the quirk was set
};

// What a flaky port does to the next DFU request: Outcome::ok (it gets through), stall,
// io_error or timeout. Draws once from the quirk's sequence.
Outcome draw_port_outcome(Quirks& quirks);

// What a device holds between two requests besides its memories, so that a bus kept in files
// can carry it from one tool process to the next.
struct DeviceState
{
    unsigned alt = 0;
    uint8_t state = 2; // dfuIDLE
    uint8_t status = 0;
    uint32_t address = 0;
    std::vector<uint8_t> pending;
    uint16_t pending_block = 0;
    int blocks_written = 0;
    int erases = 0;
};

// What a device shows in its device descriptor and in sysfs besides the descriptors.
struct UsbIdentity
{
    uint16_t vendor = 0;
    uint16_t product = 0;
    uint16_t release = 0; // bcdDevice
    std::string manufacturer;
    std::string product_name;
};

// A device in DFU mode on the bus. The standard requests (descriptors, configuration,
// alternate setting) are the same for every such device; the DFU class requests and the
// memories behind them are each device's own.
class UsbDevice
{
public:
    explicit UsbDevice(std::string serial_number) : serial(std::move(serial_number)) {}
    virtual ~UsbDevice() = default;
    UsbDevice(const UsbDevice&) = delete;
    UsbDevice& operator=(const UsbDevice&) = delete;

    ControlResult control(const SetupPacket& setup, const uint8_t* out, size_t out_len);
    bool set_alternate(unsigned alt);
    // A USB reset: the DFU state machine starts again.
    virtual void reset_state() = 0;
    // The device appears on the bus: its bootloader starts afresh.
    virtual void power_on();
    BusEvent take_event();
    // Microseconds the last requests keep the part busy beyond answering them: the data on the
    // full-speed wire and the flash work they started. A bus that paces its devices waits that
    // long after the request, outside anything shared with other devices.
    int64_t take_busy_us();
    virtual DeviceState saved_state() const;
    virtual void restore_state(const DeviceState& saved);

    virtual UsbIdentity identity() const = 0;
    virtual std::vector<uint8_t> descriptors() const = 0; // device + configuration, as in sysfs

    std::string serial;

protected:
    virtual unsigned alt_count() const = 0;
    virtual ControlResult dfu_request(const SetupPacket& setup, const uint8_t* out,
                                      size_t out_len) = 0;
    // The text of a string descriptor beyond the serial (index 3); false if there is none.
    virtual bool string_text(uint8_t index, std::string& text) const = 0;

    unsigned alt_ = 0;
    BusEvent event_ = BusEvent::none;
    int64_t busy_us_ = 0;

private:
    ControlResult standard_request(const SetupPacket& setup);
    std::vector<uint8_t> string_descriptor(uint8_t index) const;
};

// The unit's DfuSe bootloader: ST's 0483:df11 with four alternate settings.
class DfuUnit : public UsbDevice
{
public:
    static constexpr uint16_t transfer_size = 2048;
    static constexpr uint32_t flash_base = 0x08000000;
    static constexpr uint32_t otp_base = 0x1FFF7800;
    static constexpr uint32_t otp_size = 512;
    static constexpr uint32_t option_bytes_base = 0x1FFFC000;
    static constexpr unsigned flash_sector_count = 12;

    explicit DfuUnit(std::string serial);

    void reset_state() override;
    void power_on() override;
    DeviceState saved_state() const override;
    void restore_state(const DeviceState& saved) override;
    UsbIdentity identity() const override;
    std::vector<uint8_t> descriptors() const override;
    // The bootloader stops in dfuERROR with this bStatus, as after a failed request.
    void enter_error(uint8_t status);

    Faults faults;
    Quirks quirks;
    uint8_t poll_timeout_ms = 1;

    Region& flash() { return regions_[0]; }
    Region& otp() { return regions_[1]; }
    std::vector<Region>& memories() { return regions_; }
    void set_otp_type(uint8_t type);

    uint8_t state() const { return state_; }
    int blocks_written() const { return blocks_written_; }
    int erases() const { return erases_; }

protected:
    unsigned alt_count() const override;
    ControlResult dfu_request(const SetupPacket& setup, const uint8_t* out,
                              size_t out_len) override;
    bool string_text(uint8_t index, std::string& text) const override;

private:
    ControlResult download(const SetupPacket& setup, const uint8_t* out, size_t out_len);
    ControlResult upload(const SetupPacket& setup);
    ControlResult get_status();
    bool erase_status_fails() const;
    ControlResult short_if_armed(ControlResult answer, uint16_t block);
    ControlResult fail(uint8_t status);
    ControlResult vanish();
    void run_pending_command();
    void run_special_command();
    void write_block();
    void corrupt_if_armed(Region& region, uint32_t offset, uint32_t length);
    bool sector_locked(size_t sector) const;
    void erase_sector(Region& region, size_t sector, uint32_t start, uint32_t size);
    void program_unlocked(Region& region, uint32_t offset, const uint8_t* data, uint32_t length);
    void show_protection(const Region& region, uint32_t offset, std::vector<uint8_t>& data) const;
    std::vector<Region*> alt_regions();
    Region* region_at(uint32_t address, uint32_t length);

    std::vector<Region> regions_; // flash, OTP (with lock bytes), option bytes, feature word
    uint8_t state_ = 2;           // dfuIDLE
    uint8_t status_ = 0;
    uint32_t address_ = flash_base;
    std::vector<uint8_t> pending_; // the DNLOAD payload that the next GETSTATUS carries out
    uint16_t pending_block_ = 0;
    int blocks_written_ = 0;
    int erases_ = 0;
};

// Another vendor's device in DFU mode (a plain DFU 1.1 bootloader). It shares the bus with
// the unit so that a tool has to pick the right one; it accepts no firmware, and an upload
// from it is empty. Its number of alternate settings matters: dfu-util counts devices
// after it has filtered by alternate setting, so one with a single setting does not clash
// with `-a 2`.
class ForeignDfuDevice : public UsbDevice
{
public:
    static constexpr uint16_t vendor_id = 0x1D50;
    static constexpr uint16_t product_id = 0x6017;
    static constexpr unsigned max_alts = 8;

    ForeignDfuDevice(std::string serial, unsigned alts) : UsbDevice(std::move(serial)), alts_(alts)
    {
    }

    void reset_state() override { state_ = 2; }
    DeviceState saved_state() const override;
    void restore_state(const DeviceState& saved) override;
    UsbIdentity identity() const override;
    std::vector<uint8_t> descriptors() const override;
    unsigned alts() const { return alts_; }

protected:
    unsigned alt_count() const override { return alts_; }
    ControlResult dfu_request(const SetupPacket& setup, const uint8_t* out,
                              size_t out_len) override;
    bool string_text(uint8_t index, std::string& text) const override;

private:
    unsigned alts_;
    uint8_t state_ = 2; // dfuIDLE
};

} // namespace emu
