// dfu_unit_emulator: puts emulated Z4 Glint units in DfuSe mode (and, on request, DFU devices
// of another vendor) on a umockdev test bed, so that the real dfu-util and libusb run against
// them unchanged. Only the kernel's usbdevfs requests are answered here; everything above them
// is the real thing.
//
// Protocol: once the bed is up, one line "UMOCKDEV_DIR=<path>" on standard output. Then
// each line on standard input is a command, answered by one line "ok ..." or "error ...".
#include "dfu_unit_model.h"

#include <umockdev.h>

#include <linux/usbdevice_fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using emu::BusEvent;
using emu::DfuUnit;
using emu::UsbDevice;

constexpr int bus_number = 1;
constexpr int usb_speed_full = 2; // the value USBDEVFS_GET_SPEED reports for 12 Mbit/s

class Emulator;
struct Slot;

// One appearance of a unit on the bus: a device node with its own device number. A port
// stays "dead" once the unit has left, so that handles opened on it fail as on a real bus.
struct Port
{
    Emulator* emulator = nullptr;
    Slot* slot = nullptr;
    UsbDevice* device = nullptr;
    DfuUnit* unit = nullptr; // null for another vendor's device
    bool alive = true;
    int devnum = 0;
    std::string devnode;
    std::string syspath;
    UMockdevIoctlBase* handler = nullptr;
    // Completed URBs waiting to be reaped, per open file of a client.
    std::map<UMockdevIoctlClient*, std::deque<UMockdevIoctlData*>> done;
};

struct Slot
{
    std::unique_ptr<UsbDevice> device;
    DfuUnit* unit = nullptr; // the same device if it is a unit, else null
    Port* port = nullptr;    // the current port, or null while unplugged
    int position = 1;        // hub port number, part of the sysfs name
    int node_mode = -1;      // permissions of the device node; -1: as umockdev makes it
    // What clients did to the device over its whole life: proof that a tool left it alone.
    int claims = 0;
    int dfu_requests = 0;
};

std::string hex_upper(const std::vector<uint8_t>& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string s;
    for (uint8_t b : bytes) {
        s += digits[b >> 4];
        s += digits[b & 0xF];
    }
    return s;
}

// Lower-case hex, as sysfs and udev write ids: PRODUCT without leading zeros (width 0), the
// attributes with four digits.
std::string hex(unsigned value, int width)
{
    char text[16];
    std::snprintf(text, sizeof text, "%0*x", width, value);
    return text;
}

bool read_file(const std::string& path, std::vector<uint8_t>& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

void reply(const std::string& line)
{
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

gboolean on_handle_ioctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer data);

class Emulator
{
public:
    explicit Emulator(UMockdevTestbed* bed) : bed_(bed)
    {
        gchar* root = umockdev_testbed_get_root_dir(bed);
        root_ = root;
        g_free(root);
    }

    int restart_ms = 300;
    int leave_ms = 0;

    Slot& add_unit(const std::string& serial)
    {
        auto unit = std::make_unique<DfuUnit>(serial);
        DfuUnit* raw = unit.get();
        Slot& slot = add_slot(std::move(unit));
        slot.unit = raw;
        return slot;
    }
    Slot& add_foreign(const std::string& serial, unsigned alts)
    {
        return add_slot(std::make_unique<emu::ForeignDfuDevice>(serial, alts));
    }

    Slot* slot(size_t index) { return index < slots_.size() ? slots_[index].get() : nullptr; }
    size_t unit_count() const { return slots_.size(); }
    std::mutex& mutex() { return mutex_; }

    bool plug(Slot& slot);
    void unplug(Slot& slot);
    bool apply_node_mode(const Slot& slot);
    const std::string& root() const { return root_; }
    void handle_ioctl(Port& port, UMockdevIoctlClient* client);

    // A caller waiting for unit 0 to be on the bus; answered from the main loop.
    void wait_present(int timeout_ms);

private:
    Slot& add_slot(std::unique_ptr<UsbDevice> device)
    {
        auto slot = std::make_unique<Slot>();
        slot->device = std::move(device);
        slot->position = static_cast<int>(slots_.size()) + 1;
        slots_.push_back(std::move(slot));
        return *slots_.back();
    }
    std::string device_record(const Slot& slot, int devnum) const;
    void submit(Port& port, UMockdevIoctlClient* client, UMockdevIoctlData* arg);
    void reap(Port& port, UMockdevIoctlClient* client, UMockdevIoctlData* arg);
    void drop_closed_clients(Port& port);
    static bool has_done(Port& port, UMockdevIoctlClient* client)
    {
        auto it = port.done.find(client);
        return it != port.done.end() && !it->second.empty();
    }
    void schedule(Port& port, BusEvent event);
    void answer_waiter();
    static void complete(UMockdevIoctlClient* client, long result, int error)
    {
        umockdev_ioctl_client_complete(client, result, error);
    }

    UMockdevTestbed* bed_;
    std::string root_;
    std::mutex mutex_; // the units and ports; ioctls may be served from umockdev's worker
    std::vector<std::unique_ptr<Slot>> slots_;
    std::vector<std::unique_ptr<Port>> ports_; // kept for clients that still hold old handles
    int next_devnum_ = 5;
    guint waiter_timer_ = 0;
};

std::string Emulator::device_record(const Slot& slot, int devnum) const
{
    char node[32];
    std::snprintf(node, sizeof node, "bus/usb/%03d/%03d", bus_number, devnum);
    const int minor = (bus_number - 1) * 128 + devnum - 1;
    const emu::UsbIdentity id = slot.device->identity();
    std::ostringstream r;
    r << "P: /devices/pci0000:00/0000:00:14.0/usb1/1-" << slot.position << "\n"
      << "N: " << node << "\n"
      << "E: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\n"
      << "E: DEVNAME=/dev/" << node << "\n"
      << "E: BUSNUM=00" << bus_number << "\nE: DEVNUM=" << (node + 12) << "\n"
      << "E: PRODUCT=" << hex(id.vendor, 0) << "/" << hex(id.product, 0) << "/"
      << hex(id.release, 0) << "\n"
      << "A: busnum=" << bus_number << "\nA: devnum=" << devnum << "\n"
      << "A: dev=189:" << minor << "\n"
      << "A: speed=12\nA: bConfigurationValue=1\nA: bNumConfigurations=1\n"
      << "A: idVendor=" << hex(id.vendor, 4) << "\nA: idProduct=" << hex(id.product, 4)
      << "\nA: bcdDevice=" << hex(id.release, 4) << "\n"
      << "A: manufacturer=" << id.manufacturer << "\nA: product=" << id.product_name << "\n"
      << "A: serial=" << slot.device->serial << "\n"
      << "H: descriptors=" << hex_upper(slot.device->descriptors()) << "\n\n";
    return r.str();
}

bool Emulator::plug(Slot& slot)
{
    if (slot.port)
        return true;
    auto port = std::make_unique<Port>();
    port->emulator = this;
    port->slot = &slot;
    port->device = slot.device.get();
    port->unit = slot.unit;
    port->devnum = next_devnum_++;
    const std::string record = device_record(slot, port->devnum);
    char node[40];
    std::snprintf(node, sizeof node, "/dev/bus/usb/%03d/%03d", bus_number, port->devnum);
    port->devnode = node;
    port->syspath = "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-" + std::to_string(slot.position);

    GError* error = nullptr;
    if (!umockdev_testbed_add_from_string(bed_, record.c_str(), &error)) {
        std::fprintf(stderr, "emulator: cannot add device: %s\n", error->message);
        g_error_free(error);
        return false;
    }
    port->handler = umockdev_ioctl_base_new();
    g_signal_connect(port->handler, "handle-ioctl", G_CALLBACK(on_handle_ioctl), port.get());
    if (!umockdev_testbed_attach_ioctl(bed_, node, port->handler, &error)) {
        std::fprintf(stderr, "emulator: cannot attach ioctl handler: %s\n", error->message);
        g_error_free(error);
        return false;
    }
    // umockdev's preload connects to this socket on every open of the node, even one that
    // the node's permissions refuse; a user other than root must get through to that point.
    chmod((root_ + "/ioctl" + port->devnode).c_str(), 0666);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        slot.device->reset_state();
        slot.device->set_alternate(0);
        slot.port = port.get();
        ports_.push_back(std::move(port));
    }
    if (!apply_node_mode(slot))
        return false;
    if (&slot == slots_.front().get())
        answer_waiter();
    return true;
}

void Emulator::unplug(Slot& slot)
{
    Port* port = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        port = std::exchange(slot.port, nullptr);
        if (port)
            port->alive = false;
    }
    if (!port)
        return;
    // The ioctl handler stays attached: detaching it would close the sockets of clients that
    // still hold the device open, and umockdev's preload aborts such a client. They get
    // ENODEV instead, as from a real bus.
    umockdev_testbed_remove_device(bed_, port->syspath.c_str());
}

bool Emulator::apply_node_mode(const Slot& slot)
{
    if (!slot.port || slot.node_mode < 0)
        return true;
    const std::string node = root_ + slot.port->devnode;
    if (chmod(node.c_str(), static_cast<mode_t>(slot.node_mode)) == 0)
        return true;
    std::fprintf(stderr, "emulator: cannot chmod %s: %s\n", node.c_str(), std::strerror(errno));
    return false;
}

void Emulator::handle_ioctl(Port& port, UMockdevIoctlClient* client)
{
    const gulong request = umockdev_ioctl_client_get_request(client);
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
    std::lock_guard<std::mutex> lock(mutex_);
    const bool reaping = request == USBDEVFS_REAPURB || request == USBDEVFS_REAPURBNDELAY;
    // As the kernel does, URBs that completed before the unit left can still be reaped:
    // libusb only learns of a disconnect that way, or it would wait for them forever.
    if (!port.alive && !(reaping && has_done(port, client)))
        return complete(client, -1, ENODEV);

    // Resolves the argument as a struct of the given size; the caller drops the reference.
    auto resolve = [&](size_t size) { return umockdev_ioctl_data_resolve(arg, 0, size, nullptr); };
    switch (request) {
    case USBDEVFS_SUBMITURB:
        return submit(port, client, arg);
    case USBDEVFS_REAPURB:
    case USBDEVFS_REAPURBNDELAY:
        return reap(port, client, arg);
    case USBDEVFS_DISCARDURB:
        return complete(client, -1, EINVAL); // every URB completes on submission
    case USBDEVFS_GET_CAPABILITIES: {
        UMockdevIoctlData* caps = resolve(sizeof(uint32_t));
        const uint32_t value = USBDEVFS_CAP_ZERO_PACKET | USBDEVFS_CAP_BULK_CONTINUATION |
                               USBDEVFS_CAP_NO_PACKET_SIZE_LIM | USBDEVFS_CAP_REAP_AFTER_DISCONNECT;
        std::memcpy(caps->data, &value, sizeof value);
        g_object_unref(caps);
        return complete(client, 0, 0);
    }
    case USBDEVFS_CLAIMINTERFACE:
    case USBDEVFS_RELEASEINTERFACE: {
        UMockdevIoctlData* number = resolve(sizeof(unsigned));
        unsigned interface = 0;
        std::memcpy(&interface, number->data, sizeof interface);
        g_object_unref(number);
        if (request == USBDEVFS_CLAIMINTERFACE)
            ++port.slot->claims;
        return interface == 0 ? complete(client, 0, 0) : complete(client, -1, EINVAL);
    }
    case USBDEVFS_SETINTERFACE: {
        UMockdevIoctlData* d = resolve(sizeof(usbdevfs_setinterface));
        usbdevfs_setinterface s{};
        std::memcpy(&s, d->data, sizeof s);
        g_object_unref(d);
        const bool ok = s.interface == 0 && port.device->set_alternate(s.altsetting);
        return ok ? complete(client, 0, 0) : complete(client, -1, EINVAL);
    }
    case USBDEVFS_CONNECTINFO: {
        UMockdevIoctlData* d = resolve(sizeof(usbdevfs_connectinfo));
        usbdevfs_connectinfo info{static_cast<unsigned>(port.devnum), 0};
        std::memcpy(d->data, &info, sizeof info);
        g_object_unref(d);
        return complete(client, 0, 0);
    }
    case USBDEVFS_GET_SPEED:
        return complete(client, usb_speed_full, 0);
    case USBDEVFS_RESET:
        port.device->reset_state();
        return complete(client, 0, 0);
    case USBDEVFS_SETCONFIGURATION:
    case USBDEVFS_CLEAR_HALT:
    case USBDEVFS_RESETEP:
        return complete(client, 0, 0);
    case USBDEVFS_GETDRIVER:
        return complete(client, -1, ENODATA); // no kernel driver is bound to a DFU interface
    default:
        std::fprintf(stderr, "emulator: unanswered ioctl 0x%lx\n", request);
        return complete(client, -1, ENOTTY);
    }
}

void Emulator::submit(Port& port, UMockdevIoctlClient* client, UMockdevIoctlData* arg)
{
    drop_closed_clients(port);
    UMockdevIoctlData* urb_data =
        umockdev_ioctl_data_resolve(arg, 0, sizeof(usbdevfs_urb), nullptr);
    auto* urb = reinterpret_cast<usbdevfs_urb*>(urb_data->data);
    if (urb->type != USBDEVFS_URB_TYPE_CONTROL || urb->buffer_length < 8) {
        g_object_unref(urb_data);
        return complete(client, -1, EINVAL);
    }
    UMockdevIoctlData* buffer = umockdev_ioctl_data_resolve(
        urb_data, offsetof(usbdevfs_urb, buffer), static_cast<gsize>(urb->buffer_length), nullptr);
    uint8_t* bytes = buffer->data;
    emu::SetupPacket setup;
    setup.bmRequestType = bytes[0];
    setup.bRequest = bytes[1];
    setup.wValue = uint16_t(bytes[2] | bytes[3] << 8);
    setup.wIndex = uint16_t(bytes[4] | bytes[5] << 8);
    setup.wLength = uint16_t(bytes[6] | bytes[7] << 8);
    const size_t room = static_cast<size_t>(urb->buffer_length) - 8;
    const bool device_to_host = setup.bmRequestType & 0x80;
    const size_t out_len = device_to_host ? 0 : std::min<size_t>(setup.wLength, room);

    // Class requests to the interface: a DFU-mode device has no other class interface.
    if ((setup.bmRequestType & 0x7F) == 0x21)
        ++port.slot->dfu_requests;
    emu::ControlResult result = port.device->control(setup, bytes + 8, out_len);
    schedule(port, port.device->take_event());
    if (result.outcome == emu::Outcome::no_device) {
        g_object_unref(buffer);
        g_object_unref(urb_data);
        return complete(client, -1, ENODEV);
    }
    const size_t in_len = std::min(result.data.size(), room);
    std::copy_n(result.data.begin(), in_len, bytes + 8);
    urb->status = result.outcome == emu::Outcome::stall ? -EPIPE : 0;
    urb->actual_length = static_cast<int>(device_to_host ? in_len : out_len);
    if (result.outcome == emu::Outcome::stall)
        urb->actual_length = 0;
    g_object_unref(buffer);

    if (port.done.find(client) == port.done.end())
        g_object_ref(client);
    port.done[client].push_back(urb_data);
    complete(client, 0, 0);
}

void Emulator::reap(Port& port, UMockdevIoctlClient* client, UMockdevIoctlData* arg)
{
    auto it = port.done.find(client);
    if (it == port.done.end() || it->second.empty())
        return complete(client, -1, EAGAIN);
    UMockdevIoctlData* slot = umockdev_ioctl_data_resolve(arg, 0, sizeof(void*), nullptr);
    UMockdevIoctlData* urb_data = it->second.front();
    it->second.pop_front();
    umockdev_ioctl_data_set_ptr(slot, 0, urb_data);
    g_object_unref(urb_data);
    g_object_unref(slot);
    complete(client, 0, 0);
}

void Emulator::drop_closed_clients(Port& port)
{
    for (auto it = port.done.begin(); it != port.done.end();) {
        if (umockdev_ioctl_client_get_connected(it->first)) {
            ++it;
            continue;
        }
        for (UMockdevIoctlData* d : it->second)
            g_object_unref(d);
        g_object_unref(it->first);
        it = port.done.erase(it);
    }
}

// Bus changes run from the main loop: the testbed is not touched from an ioctl callback.
struct BusChange
{
    Emulator* emulator;
    Slot* slot;
    int delay_ms;
    bool come_back;
};

gboolean replug_later(gpointer data)
{
    auto* change = static_cast<BusChange*>(data);
    change->emulator->plug(*change->slot);
    delete change;
    return G_SOURCE_REMOVE;
}

gboolean unplug_now(gpointer data)
{
    auto* change = static_cast<BusChange*>(data);
    change->emulator->unplug(*change->slot);
    if (change->come_back) {
        g_timeout_add(static_cast<guint>(change->delay_ms), replug_later, change);
        return G_SOURCE_REMOVE;
    }
    delete change;
    return G_SOURCE_REMOVE;
}

void Emulator::schedule(Port& port, BusEvent event)
{
    if (event == BusEvent::none || !port.unit)
        return; // only a unit leaves or vanishes by itself
    Slot* owner = nullptr;
    for (auto& s : slots_)
        if (s->port == &port)
            owner = s.get();
    if (!owner)
        return;
    const bool leave = event == BusEvent::leave;
    if (!leave)
        port.alive = false; // a vanished unit answers nothing from this request on
    const bool come_back = leave && !port.unit->faults.no_return;
    port.unit->faults.no_return = false;
    auto* change = new BusChange{this, owner, restart_ms, come_back};
    g_timeout_add(static_cast<guint>(leave ? leave_ms : 0), unplug_now, change);
}

gboolean waiter_timed_out(gpointer data)
{
    auto* timer = static_cast<guint*>(data);
    *timer = 0;
    reply("error timeout");
    return G_SOURCE_REMOVE;
}

void Emulator::wait_present(int timeout_ms)
{
    if (slots_.front()->port)
        return reply("ok devnum=" + std::to_string(slots_.front()->port->devnum));
    waiter_timer_ = g_timeout_add(static_cast<guint>(timeout_ms), waiter_timed_out, &waiter_timer_);
}

void Emulator::answer_waiter()
{
    if (waiter_timer_ == 0)
        return;
    g_source_remove(waiter_timer_);
    waiter_timer_ = 0;
    reply("ok devnum=" + std::to_string(slots_.front()->port->devnum));
}

gboolean on_handle_ioctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer data)
{
    auto* port = static_cast<Port*>(data);
    port->emulator->handle_ioctl(*port, client);
    return TRUE;
}

// ---- commands -------------------------------------------------------------------------

struct Command
{
    std::vector<std::string> words;
    const std::string& at(size_t i) const
    {
        static const std::string none;
        return i < words.size() ? words[i] : none;
    }
};

bool parse_int(const std::string& s, long& value)
{
    if (s.empty())
        return false;
    char* end = nullptr;
    value = std::strtol(s.c_str(), &end, 0);
    return *end == '\0';
}

class Console
{
public:
    Console(Emulator& emulator, GMainLoop* loop) : emu_(emulator), loop_(loop) {}

    void run(const std::string& line);

private:
    Slot* unit_arg(const Command& c, size_t index, std::string& error);
    std::string fault(const Command& c);
    std::string status(const Command& c);
    std::string load(const Command& c, bool otp);
    std::string dump_flash(const Command& c);
    std::string set(const Command& c);

    Emulator& emu_;
    GMainLoop* loop_;
};

Slot* Console::unit_arg(const Command& c, size_t index, std::string& error)
{
    long n = 0;
    if (c.at(index).empty())
        n = 0;
    else if (!parse_int(c.at(index), n)) {
        error = "error bad unit number";
        return nullptr;
    }
    Slot* s = emu_.slot(static_cast<size_t>(n));
    if (!s)
        error = "error no such unit";
    return s;
}

void Console::run(const std::string& line)
{
    Command c;
    std::istringstream in(line);
    for (std::string w; in >> w;)
        c.words.push_back(w);
    const std::string& verb = c.at(0);
    std::string error;
    if (verb.empty())
        return;
    if (verb == "quit") {
        reply("ok");
        g_main_loop_quit(loop_);
    } else if (verb == "plug" || verb == "unplug") {
        Slot* s = unit_arg(c, 1, error);
        if (!s)
            return reply(error);
        if (verb == "unplug")
            emu_.unplug(*s);
        else if (!emu_.plug(*s))
            return reply("error plug failed");
        reply("ok");
    } else if (verb == "add-foreign-dfu") {
        long alts = 1;
        if (!c.at(2).empty() &&
            (!parse_int(c.at(2), alts) || alts < 1 || alts > long(emu::ForeignDfuDevice::max_alts)))
            return reply("error bad number of alternate settings");
        Slot& s = emu_.add_foreign(c.at(1).empty() ? "7A1B2C3D4E5F" : c.at(1),
                                   static_cast<unsigned>(alts));
        if (!emu_.plug(s))
            return reply("error plug failed");
        reply("ok " + std::to_string(emu_.unit_count() - 1));
    } else if (verb == "add-unit") {
        if (c.at(1).empty())
            return reply("error serial missing");
        Slot& s = emu_.add_unit(c.at(1));
        s.unit->set_otp_type(43);
        if (!emu_.plug(s))
            return reply("error plug failed");
        reply("ok " + std::to_string(emu_.unit_count() - 1));
    } else if (verb == "wait-present") {
        long ms = 0;
        if (!parse_int(c.at(1), ms))
            return reply("error timeout missing");
        emu_.wait_present(static_cast<int>(ms));
    } else if (verb == "fault") {
        reply(fault(c));
    } else if (verb == "status") {
        reply(status(c));
    } else if (verb == "set-otp-type") {
        long type = 0;
        if (!parse_int(c.at(1), type) || type < 0 || type > 255)
            return reply("error bad type");
        std::lock_guard<std::mutex> lock(emu_.mutex());
        emu_.slot(0)->unit->set_otp_type(static_cast<uint8_t>(type));
        reply("ok");
    } else if (verb == "load-otp" || verb == "load-flash") {
        reply(load(c, verb == "load-otp"));
    } else if (verb == "dump-flash") {
        reply(dump_flash(c));
    } else if (verb == "set") {
        reply(set(c));
    } else {
        reply("error unknown command " + verb);
    }
}

std::string Console::fault(const Command& c)
{
    std::lock_guard<std::mutex> lock(emu_.mutex());
    emu::DfuUnit& unit = *emu_.slot(0)->unit;
    emu::Faults& f = unit.faults;
    const std::string& name = c.at(1);
    long n = 0;
    // The unit counts its blocks over its whole life; n counts from now.
    if (name == "unplug-after-blocks" && parse_int(c.at(2), n) && n >= 0)
        f.unplug_after_blocks = unit.blocks_written() + static_cast<int>(n);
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
    else if (name == "clear")
        f = emu::Faults{};
    else
        return "error unknown fault " + name;
    return "ok";
}

std::string Console::status(const Command& c)
{
    std::string error;
    Slot* s = unit_arg(c, 1, error);
    if (!s)
        return error;
    std::lock_guard<std::mutex> lock(emu_.mutex());
    std::ostringstream r;
    r << "ok present=" << (s->port ? 1 : 0) << " devnum=" << (s->port ? s->port->devnum : 0)
      << " serial=" << s->device->serial;
    if (s->unit)
        r << " state=" << int(s->unit->state()) << " blocks=" << s->unit->blocks_written()
          << " erases=" << s->unit->erases();
    else
        r << " kind=foreign";
    r << " claims=" << s->claims << " dfu_requests=" << s->dfu_requests;
    return r.str();
}

std::string Console::load(const Command& c, bool otp)
{
    std::vector<uint8_t> bytes;
    if (!read_file(c.at(1), bytes))
        return "error cannot read " + c.at(1);
    std::lock_guard<std::mutex> lock(emu_.mutex());
    DfuUnit& unit = *emu_.slot(0)->unit;
    emu::Region& region = otp ? unit.otp() : unit.flash();
    if (bytes.size() > region.size())
        return "error file too large";
    std::fill(region.bytes.begin(), region.bytes.end(), 0xFF);
    std::copy(bytes.begin(), bytes.end(), region.bytes.begin());
    return "ok";
}

std::string Console::dump_flash(const Command& c)
{
    long length = 0;
    if (c.at(1).empty() || !parse_int(c.at(2), length) || length < 0)
        return "error usage: dump-flash <path> <length>";
    std::lock_guard<std::mutex> lock(emu_.mutex());
    const emu::Region& flash = emu_.slot(0)->unit->flash();
    if (static_cast<size_t>(length) > flash.bytes.size())
        return "error length beyond flash";
    std::ofstream out(c.at(1), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(flash.bytes.data()), length);
    return out ? "ok" : "error cannot write " + c.at(1);
}

std::string Console::set(const Command& c)
{
    long value = 0;
    const std::string& name = c.at(1);
    if (name == "node-mode") {
        // Octal, as chmod takes it, whether or not it starts with 0.
        char* end = nullptr;
        const long mode = std::strtol(c.at(2).c_str(), &end, 8);
        if (c.at(2).empty() || *end != '\0' || mode < 0 || mode > 07777)
            return "error bad mode";
        std::string error;
        Slot* s = unit_arg(c, 3, error);
        if (!s)
            return error;
        s->node_mode = static_cast<int>(mode);
        return emu_.apply_node_mode(*s) ? "ok" : "error chmod failed";
    }
    if (name == "serial" && !c.at(2).empty()) {
        std::lock_guard<std::mutex> lock(emu_.mutex());
        emu_.slot(0)->unit->serial = c.at(2); // seen from the next plug on
        return "ok";
    }
    if (!parse_int(c.at(2), value) || value < 0)
        return "error bad value";
    if (name == "restart-ms")
        emu_.restart_ms = static_cast<int>(value);
    else if (name == "leave-ms")
        emu_.leave_ms = static_cast<int>(value);
    else if (name == "poll-ms" && value <= 255) {
        std::lock_guard<std::mutex> lock(emu_.mutex());
        emu_.slot(0)->unit->poll_timeout_ms = static_cast<uint8_t>(value);
    } else
        return "error unknown setting " + name;
    return "ok";
}

struct Input
{
    Console* console;
    std::string pending;
    GMainLoop* loop;
};

gboolean on_stdin(GIOChannel*, GIOCondition, gpointer data)
{
    auto* input = static_cast<Input*>(data);
    char buffer[4096];
    // A plain read takes what has arrived; a buffered channel would wait for a full buffer.
    const ssize_t got = read(0, buffer, sizeof buffer);
    if (got <= 0) {
        g_main_loop_quit(input->loop); // the test that drove us has gone
        return G_SOURCE_REMOVE;
    }
    input->pending.append(buffer, static_cast<size_t>(got));
    for (size_t nl; (nl = input->pending.find('\n')) != std::string::npos;) {
        const std::string line = input->pending.substr(0, nl);
        input->pending.erase(0, nl + 1);
        input->console->run(line);
    }
    return G_SOURCE_CONTINUE;
}

struct Options
{
    std::string serial = "3276365E3336";
    int otp_type = 43;
    std::string flash;
    bool plugged = true;
};

bool parse_options(int argc, char** argv, Options& o)
{
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool has_value = i + 1 < argc;
        if (a == "--serial" && has_value)
            o.serial = argv[++i];
        else if (a == "--otp-type" && has_value)
            o.otp_type = std::atoi(argv[++i]);
        else if (a == "--flash" && has_value)
            o.flash = argv[++i];
        else if (a == "--unplugged")
            o.plugged = false;
        else
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!parse_options(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: %s [--serial HEX] [--otp-type N] [--flash FILE] "
                     "[--unplugged]\n",
                     argv[0]);
        return 2;
    }
    UMockdevTestbed* bed = umockdev_testbed_new();
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    {
        Emulator emulator(bed);
        Slot& first = emulator.add_unit(options.serial);
        first.unit->set_otp_type(static_cast<uint8_t>(options.otp_type));
        std::vector<uint8_t> image;
        if (!options.flash.empty() && read_file(options.flash, image))
            std::copy(image.begin(), image.end(), first.unit->flash().bytes.begin());
        if (options.plugged && !emulator.plug(first))
            return 1;

        Console console(emulator, loop);
        Input input{&console, {}, loop};
        GIOChannel* channel = g_io_channel_unix_new(0);
        g_io_add_watch(channel, GIOCondition(G_IO_IN | G_IO_HUP), on_stdin, &input);

        // The bed's directory comes out of mkdtemp (0700). A test that runs the tool as another
        // user needs it traversable, and writable too: umockdev's preload binds the socket
        // that carries the uevents of libusb's udev monitor there, as "event<fd>", after it
        // unlinks what an earlier client left under that name. Not sticky, or a user could
        // not unlink the socket that a run as root left behind.
        if (chmod(emulator.root().c_str(), 0777) != 0)
            std::fprintf(stderr, "emulator: cannot open the bed to other users: %s\n",
                         std::strerror(errno));
        reply("UMOCKDEV_DIR=" + emulator.root());
        g_main_loop_run(loop);
        g_io_channel_unref(channel);
    }
    g_main_loop_unref(loop);
    g_object_unref(bed);
    return 0;
}
