// The libusb-1.0 calls that dfu-util 0.11 makes, answered by the emulated bus in the state
// folder that VFU_EMULATED_USB names (usb_state_folder.h). Linked in place of libusb (on Linux
// as libusb-1.0.so.0 found through LD_LIBRARY_PATH, on Windows into a static dfu-util.exe),
// it puts the emulated units in front of an unchanged dfu-util where umockdev cannot.
//
// The errors are those that libusb's Linux backend gives for what the umockdev emulator
// answers, so that the tool prints the same through both ways in.
#include "usb_state_folder.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN // libusb.h takes in windows.h
#endif
#include <libusb.h>
#ifndef _WIN32
#include <signal.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using emu::StoredBus;
using emu::StoredDevice;

struct libusb_context
{
    StoredBus bus;
};

struct libusb_device
{
    libusb_context* context = nullptr;
    int refs = 1;
    size_t index = 0; // the device's number on the emulated bus
    int devnum = 0;   // the appearance the device was listed with
    std::vector<uint8_t> descriptors;
};

struct libusb_device_handle
{
    libusb_device* device = nullptr;
    uint32_t claimed = 0; // a bit per claimed interface
};

namespace {

constexpr uint8_t bus_number = 1;
constexpr int max_interfaces = 32;

libusb_context* default_context = nullptr;

libusb_context& context_of(libusb_context* context)
{
    return context ? *context : *default_context;
}

uint16_t le16(const uint8_t* p)
{
    return uint16_t(p[0] | p[1] << 8);
}

bool is_listed(const libusb_device& device, const StoredDevice& d)
{
    return d.present && d.devnum == device.devnum;
}

// Whether the device is still the appearance that was listed; a device that left the bus, or
// came back with a new device number, is gone for good to its old handles.
int listed_device_check(const libusb_device& device)
{
    int result = LIBUSB_ERROR_NO_DEVICE;
    device.context->bus.use([&](StoredBus& bus) {
        if (device.index < bus.devices.size() && is_listed(device, bus.devices[device.index]))
            result = LIBUSB_SUCCESS;
    });
    return result;
}

// Runs `use` on the listed device with its own state, under its lock (not the bus's).
int on_listed_device(const libusb_device& device,
                     const std::function<int(StoredBus&, StoredDevice&)>& use)
{
    int result = LIBUSB_ERROR_NO_DEVICE;
    device.context->bus.use_device(device.index, [&](StoredBus& bus, StoredDevice& d) {
        if (is_listed(device, d))
            result = use(bus, d);
    });
    return result;
}

int claimed_count(uint32_t claimed)
{
    int n = 0;
    for (; claimed != 0; claimed &= claimed - 1)
        ++n;
    return n;
}

int control(StoredBus& bus, size_t index, const emu::SetupPacket& setup, unsigned char* data,
            int64_t& pace_us)
{
    const bool class_request = (setup.bmRequestType & 0x60) == 0x20;
    StoredDevice& d = class_request ? bus.with_memories(index) : bus.devices[index];
    // Class requests to the interface: a DFU-mode device has no other class interface.
    if ((setup.bmRequestType & 0x7F) == 0x21)
        ++d.dfu_requests;
    const bool device_to_host = setup.bmRequestType & 0x80;
    const size_t out_len = device_to_host ? 0 : setup.wLength;
    const emu::ControlResult result = d.device->control(setup, data, out_len);
    const int64_t busy_us = d.device->take_busy_us();
    pace_us = bus.timing.paced ? busy_us : 0;
    if (result.outcome == emu::Outcome::no_device)
        return LIBUSB_ERROR_NO_DEVICE;
    if (result.outcome == emu::Outcome::stall)
        return LIBUSB_ERROR_PIPE;
    if (result.outcome == emu::Outcome::io_error)
        return LIBUSB_ERROR_IO;
    if (result.outcome == emu::Outcome::timeout)
        return LIBUSB_ERROR_TIMEOUT;
    if (!device_to_host)
        return setup.wLength;
    const size_t in_len = std::min<size_t>(result.data.size(), setup.wLength);
    std::copy_n(result.data.begin(), in_len, data);
    return static_cast<int>(in_len);
}

// ---- one process at a time (the quirk exclusive-open) -------------------------------------

long this_process()
{
#ifdef _WIN32
    return static_cast<long>(GetCurrentProcessId());
#else
    return static_cast<long>(getpid());
#endif
}

// A holder that was killed holds nothing: the system closes a dead process's handles.
bool process_alive(long pid)
{
#ifdef _WIN32
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
    if (!process)
        return false;
    const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return running;
#else
    return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
#endif
}

// This process's open handles per device: it gives the device up with its last one.
std::mutex open_counts_mutex;
std::map<size_t, int> open_counts;

// As WinUSB: the device of a unit with the quirk is open in one process at a time, and another
// process's open fails as libusb's Linux backend fails an open that the node refuses (EACCES).
int take_exclusive(StoredDevice& d)
{
    if (!d.unit || !d.unit->quirks.exclusive_open)
        return LIBUSB_SUCCESS;
    const bool held_by_other = d.holder_pid != 0 && d.holder_pid != this_process() &&
                               d.holder_devnum == d.devnum && process_alive(d.holder_pid);
    if (held_by_other)
        return LIBUSB_ERROR_ACCESS;
    d.holder_pid = this_process();
    d.holder_devnum = d.devnum;
    return LIBUSB_SUCCESS;
}

void give_up_exclusive(const libusb_device& device)
{
    {
        std::lock_guard<std::mutex> lock(open_counts_mutex);
        if (--open_counts[device.index] > 0)
            return;
    }
    device.context->bus.use_device(device.index, [&](StoredBus&, StoredDevice& d) {
        if (d.holder_pid == this_process())
            d.holder_pid = d.holder_devnum = 0;
    });
}

// ---- the configuration descriptor as libusb hands it out --------------------------------

struct AltSetting
{
    libusb_interface_descriptor descriptor{};
    std::vector<unsigned char> extra;
};

// One allocation per libusb_get_config_descriptor, freed whole by
// libusb_free_config_descriptor; the pointers in `config` point into it.
struct ConfigCopy
{
    libusb_config_descriptor config{};
    std::vector<unsigned char> extra;
    std::vector<std::vector<AltSetting>> interfaces; // by order of appearance
    std::vector<std::vector<libusb_interface_descriptor>> alt_arrays;
    std::vector<libusb_interface> interface_array;
};

std::mutex config_copies_mutex;
std::map<const libusb_config_descriptor*, std::unique_ptr<ConfigCopy>> config_copies;

libusb_interface_descriptor interface_descriptor(const uint8_t* d)
{
    libusb_interface_descriptor i{};
    i.bLength = d[0];
    i.bDescriptorType = d[1];
    i.bInterfaceNumber = d[2];
    i.bAlternateSetting = d[3];
    i.bNumEndpoints = d[4];
    i.bInterfaceClass = d[5];
    i.bInterfaceSubClass = d[6];
    i.bInterfaceProtocol = d[7];
    i.iInterface = d[8];
    return i;
}

std::vector<AltSetting>& interface_group(ConfigCopy& copy, uint8_t number)
{
    for (auto& group : copy.interfaces)
        if (group.front().descriptor.bInterfaceNumber == number)
            return group;
    copy.interfaces.emplace_back();
    return copy.interfaces.back();
}

// As libusb parses it: what follows the configuration or an interface descriptor up to the
// next interface is that one's `extra` (the DFU functional descriptor lands in the last
// setting's). DFU-mode devices have no endpoints besides the control pipe.
void parse_configuration(const uint8_t* c, size_t length, ConfigCopy& copy)
{
    copy.config.bLength = c[0];
    copy.config.bDescriptorType = c[1];
    copy.config.wTotalLength = le16(c + 2);
    copy.config.bConfigurationValue = c[5];
    copy.config.iConfiguration = c[6];
    copy.config.bmAttributes = c[7];
    copy.config.MaxPower = c[8];
    std::vector<unsigned char>* extra = &copy.extra;
    for (size_t at = c[0]; at + 2 <= length && c[at] >= 2 && at + c[at] <= length; at += c[at]) {
        if (c[at + 1] != LIBUSB_DT_INTERFACE || c[at] < LIBUSB_DT_INTERFACE_SIZE) {
            extra->insert(extra->end(), c + at, c + at + c[at]);
            continue;
        }
        AltSetting alt{interface_descriptor(c + at), {}};
        auto& group = interface_group(copy, alt.descriptor.bInterfaceNumber);
        group.push_back(std::move(alt));
        extra = &group.back().extra;
    }
}

// The pointers of the libusb structs, once every vector has its final size.
void link_configuration(ConfigCopy& copy)
{
    for (auto& group : copy.interfaces) {
        std::vector<libusb_interface_descriptor> alts;
        for (AltSetting& alt : group) {
            alt.descriptor.extra = alt.extra.empty() ? nullptr : alt.extra.data();
            alt.descriptor.extra_length = static_cast<int>(alt.extra.size());
            alts.push_back(alt.descriptor);
        }
        copy.alt_arrays.push_back(std::move(alts));
    }
    for (auto& alts : copy.alt_arrays)
        copy.interface_array.push_back({alts.data(), static_cast<int>(alts.size())});
    copy.config.bNumInterfaces = static_cast<uint8_t>(copy.interface_array.size());
    copy.config.interface = copy.interface_array.data();
    copy.config.extra = copy.extra.empty() ? nullptr : copy.extra.data();
    copy.config.extra_length = static_cast<int>(copy.extra.size());
}

const char* error_name(int code)
{
    static const std::map<int, const char*> names = {
        {LIBUSB_ERROR_IO, "LIBUSB_ERROR_IO"},
        {LIBUSB_ERROR_INVALID_PARAM, "LIBUSB_ERROR_INVALID_PARAM"},
        {LIBUSB_ERROR_ACCESS, "LIBUSB_ERROR_ACCESS"},
        {LIBUSB_ERROR_NO_DEVICE, "LIBUSB_ERROR_NO_DEVICE"},
        {LIBUSB_ERROR_NOT_FOUND, "LIBUSB_ERROR_NOT_FOUND"},
        {LIBUSB_ERROR_BUSY, "LIBUSB_ERROR_BUSY"},
        {LIBUSB_ERROR_TIMEOUT, "LIBUSB_ERROR_TIMEOUT"},
        {LIBUSB_ERROR_OVERFLOW, "LIBUSB_ERROR_OVERFLOW"},
        {LIBUSB_ERROR_PIPE, "LIBUSB_ERROR_PIPE"},
        {LIBUSB_ERROR_INTERRUPTED, "LIBUSB_ERROR_INTERRUPTED"},
        {LIBUSB_ERROR_NO_MEM, "LIBUSB_ERROR_NO_MEM"},
        {LIBUSB_ERROR_NOT_SUPPORTED, "LIBUSB_ERROR_NOT_SUPPORTED"},
        {LIBUSB_ERROR_OTHER, "LIBUSB_ERROR_OTHER"},
        {LIBUSB_TRANSFER_ERROR, "LIBUSB_TRANSFER_ERROR"},
        {LIBUSB_TRANSFER_TIMED_OUT, "LIBUSB_TRANSFER_TIMED_OUT"},
        {LIBUSB_TRANSFER_CANCELLED, "LIBUSB_TRANSFER_CANCELLED"},
        {LIBUSB_TRANSFER_STALL, "LIBUSB_TRANSFER_STALL"},
        {LIBUSB_TRANSFER_NO_DEVICE, "LIBUSB_TRANSFER_NO_DEVICE"},
        {LIBUSB_TRANSFER_OVERFLOW, "LIBUSB_TRANSFER_OVERFLOW"},
        {0, "LIBUSB_SUCCESS / LIBUSB_TRANSFER_COMPLETED"},
    };
    const auto it = names.find(code);
    return it == names.end() ? "**UNKNOWN**" : it->second;
}

} // namespace

// ---- context ------------------------------------------------------------------------------

int LIBUSB_CALL libusb_init(libusb_context** context)
{
    const char* folder = std::getenv("VFU_EMULATED_USB");
    if (!folder || !fs::exists(fs::path(folder) / "bus.txt")) {
        std::fprintf(stderr, "emulated libusb: VFU_EMULATED_USB names no bus folder (%s)\n",
                     folder ? folder : "not set");
        return LIBUSB_ERROR_NOT_FOUND;
    }
    auto* made = new libusb_context{StoredBus(folder)};
    if (context)
        *context = made;
    else if (!default_context)
        default_context = made;
    else
        delete made;
    return LIBUSB_SUCCESS;
}

void LIBUSB_CALL libusb_exit(libusb_context* context)
{
    if (!context)
        std::swap(context, default_context);
    delete context;
}

int LIBUSB_CALL libusb_set_option(libusb_context*, enum libusb_option, ...)
{
    return LIBUSB_SUCCESS; // log levels: the emulated bus logs nothing
}

const struct libusb_version* LIBUSB_CALL libusb_get_version(void)
{
    static const libusb_version version = {1, 0, 26, 11724, "", "http://libusb.info"};
    return &version;
}

const char* LIBUSB_CALL libusb_error_name(int code)
{
    return error_name(code);
}

// ---- devices ------------------------------------------------------------------------------

// Newest first, as libusb's device list comes out of Linux's device enumeration.
ssize_t LIBUSB_CALL libusb_get_device_list(libusb_context* context, libusb_device*** list)
{
    libusb_context& c = context_of(context);
    std::vector<libusb_device*> found;
    const bool read = c.bus.use([&](StoredBus& bus) {
        for (size_t i = bus.devices.size(); i-- > 0;) {
            const StoredDevice& d = bus.devices[i];
            if (d.present)
                found.push_back(new libusb_device{&c, 1, i, d.devnum, d.device->descriptors()});
        }
    });
    if (!read)
        std::fprintf(stderr, "emulated libusb: the bus folder %s has gone\n",
                     c.bus.folder().string().c_str());
    *list = new libusb_device*[found.size() + 1];
    std::copy(found.begin(), found.end(), *list);
    (*list)[found.size()] = nullptr;
    return static_cast<ssize_t>(found.size());
}

void LIBUSB_CALL libusb_free_device_list(libusb_device** list, int unref_devices)
{
    if (!list)
        return;
    for (libusb_device** d = list; unref_devices && *d; ++d)
        libusb_unref_device(*d);
    delete[] list;
}

libusb_device* LIBUSB_CALL libusb_ref_device(libusb_device* device)
{
    ++device->refs;
    return device;
}

void LIBUSB_CALL libusb_unref_device(libusb_device* device)
{
    if (device && --device->refs == 0)
        delete device;
}

uint8_t LIBUSB_CALL libusb_get_bus_number(libusb_device*)
{
    return bus_number;
}

uint8_t LIBUSB_CALL libusb_get_device_address(libusb_device* device)
{
    return static_cast<uint8_t>(device->devnum);
}

// Every device sits on a port of the root hub, numbered from 1 in the order they were added.
int LIBUSB_CALL libusb_get_port_numbers(libusb_device* device, uint8_t* port_numbers,
                                        int port_numbers_len)
{
    if (port_numbers_len < 1)
        return LIBUSB_ERROR_OVERFLOW;
    port_numbers[0] = static_cast<uint8_t>(device->index + 1);
    return 1;
}

int LIBUSB_CALL libusb_get_device_descriptor(libusb_device* device,
                                             struct libusb_device_descriptor* desc)
{
    const uint8_t* d = device->descriptors.data();
    desc->bLength = d[0];
    desc->bDescriptorType = d[1];
    desc->bcdUSB = le16(d + 2);
    desc->bDeviceClass = d[4];
    desc->bDeviceSubClass = d[5];
    desc->bDeviceProtocol = d[6];
    desc->bMaxPacketSize0 = d[7];
    desc->idVendor = le16(d + 8);
    desc->idProduct = le16(d + 10);
    desc->bcdDevice = le16(d + 12);
    desc->iManufacturer = d[14];
    desc->iProduct = d[15];
    desc->iSerialNumber = d[16];
    desc->bNumConfigurations = d[17];
    return LIBUSB_SUCCESS;
}

int LIBUSB_CALL libusb_get_config_descriptor(libusb_device* device, uint8_t config_index,
                                             struct libusb_config_descriptor** config)
{
    if (config_index != 0)
        return LIBUSB_ERROR_NOT_FOUND;
    auto copy = std::make_unique<ConfigCopy>();
    const std::vector<uint8_t>& all = device->descriptors;
    parse_configuration(all.data() + LIBUSB_DT_DEVICE_SIZE, all.size() - LIBUSB_DT_DEVICE_SIZE,
                        *copy);
    link_configuration(*copy);
    *config = &copy->config;
    std::lock_guard<std::mutex> lock(config_copies_mutex);
    config_copies[*config] = std::move(copy);
    return LIBUSB_SUCCESS;
}

void LIBUSB_CALL libusb_free_config_descriptor(struct libusb_config_descriptor* config)
{
    std::lock_guard<std::mutex> lock(config_copies_mutex);
    config_copies.erase(config);
}

// ---- handles ------------------------------------------------------------------------------

int LIBUSB_CALL libusb_open(libusb_device* device, libusb_device_handle** handle)
{
    int result = listed_device_check(*device);
    if (result == 0)
        result = on_listed_device(*device,
                                  [](StoredBus&, StoredDevice& d) { return take_exclusive(d); });
    if (result == 0) {
        std::lock_guard<std::mutex> lock(open_counts_mutex);
        ++open_counts[device->index];
        *handle = new libusb_device_handle{libusb_ref_device(device), 0};
    }
    return result;
}

void LIBUSB_CALL libusb_close(libusb_device_handle* handle)
{
    if (!handle)
        return;
    give_up_exclusive(*handle->device);
    libusb_unref_device(handle->device);
    delete handle;
}

int LIBUSB_CALL libusb_claim_interface(libusb_device_handle* handle, int interface_number)
{
    if (interface_number < 0 || interface_number >= max_interfaces)
        return LIBUSB_ERROR_INVALID_PARAM;
    const uint32_t bit = 1u << interface_number;
    if (handle->claimed & bit)
        return LIBUSB_SUCCESS; // libusb asks the kernel only once
    return on_listed_device(*handle->device, [&](StoredBus&, StoredDevice& d) {
        ++d.claims;
        if (interface_number != 0)
            return int(LIBUSB_ERROR_OTHER);
        handle->claimed |= bit;
        return int(LIBUSB_SUCCESS);
    });
}

int LIBUSB_CALL libusb_release_interface(libusb_device_handle* handle, int interface_number)
{
    if (interface_number < 0 || interface_number >= max_interfaces)
        return LIBUSB_ERROR_INVALID_PARAM;
    const uint32_t bit = 1u << interface_number;
    if (!(handle->claimed & bit))
        return LIBUSB_ERROR_NOT_FOUND;
    const int result = listed_device_check(*handle->device);
    if (result == LIBUSB_SUCCESS || result == LIBUSB_ERROR_NO_DEVICE)
        handle->claimed &= ~bit;
    return result;
}

int LIBUSB_CALL libusb_set_interface_alt_setting(libusb_device_handle* handle, int interface_number,
                                                 int alternate_setting)
{
    if (interface_number < 0 || interface_number >= max_interfaces)
        return LIBUSB_ERROR_INVALID_PARAM;
    if (!(handle->claimed & (1u << interface_number)))
        return LIBUSB_ERROR_NOT_FOUND;
    return on_listed_device(*handle->device, [&](StoredBus&, StoredDevice& d) {
        const bool ok = interface_number == 0 && alternate_setting >= 0 &&
                        d.device->set_alternate(static_cast<unsigned>(alternate_setting));
        return ok ? int(LIBUSB_SUCCESS) : int(LIBUSB_ERROR_NOT_FOUND);
    });
}

// As libusb on Linux: the claimed interfaces are released around the reset and claimed again.
int LIBUSB_CALL libusb_reset_device(libusb_device_handle* handle)
{
    return on_listed_device(*handle->device, [&](StoredBus&, StoredDevice& d) {
        d.device->reset_state();
        d.claims += claimed_count(handle->claimed);
        return int(LIBUSB_SUCCESS);
    });
}

int LIBUSB_CALL libusb_control_transfer(libusb_device_handle* handle, uint8_t request_type,
                                        uint8_t bRequest, uint16_t wValue, uint16_t wIndex,
                                        unsigned char* data, uint16_t wLength,
                                        unsigned int timeout_ms)
{
    const emu::SetupPacket setup{request_type, bRequest, wValue, wIndex, wLength};
    int64_t pace_us = 0;
    const int result = on_listed_device(*handle->device, [&](StoredBus& bus, StoredDevice&) {
        return control(bus, handle->device->index, setup, data, pace_us);
    });
    // A request that is never answered costs the caller its whole timeout, as with libusb.
    if (result == LIBUSB_ERROR_TIMEOUT)
        pace_us = int64_t(timeout_ms) * 1000;
    // The part's own time is waited out here, with no lock held: other tools go on with their
    // units meanwhile, as on a real hub.
    if (pace_us > 0)
        std::this_thread::sleep_for(std::chrono::microseconds(pace_us));
    return result;
}
