// dfu_unit_emulator: puts emulated Z4 Glint units in DfuSe mode (and, on request, DFU devices
// of another vendor) on a umockdev test bed, so that the real dfu-util and libusb run against
// them unchanged. Only the kernel's usbdevfs requests are answered here; everything above them
// is the real thing.
//
// Protocol: once the bed is up, one line "UMOCKDEV_DIR=<path>" on standard output. Then
// each line on standard input is a command (bus_console.h), answered by one line "ok ..." or
// "error ...".
#include "bus_console.h"
#include "dfu_unit_model.h"
#include "hex_text.h"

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
#include <functional>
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
using emu::hex_upper;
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
    // URBs a flaky port never answers, until the client discards them (its timeout).
    std::map<UMockdevIoctlClient*, std::deque<UMockdevIoctlData*>> unanswered;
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

// Lower-case hex, as sysfs and udev write ids: PRODUCT without leading zeros (width 0), the
// attributes with four digits.
std::string hex(unsigned value, int width)
{
    char text[16];
    std::snprintf(text, sizeof text, "%0*x", width, value);
    return text;
}

gboolean on_handle_ioctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer data);

class Emulator : public emu::Bus
{
public:
    Emulator(UMockdevTestbed* bed, GMainLoop* loop) : bed_(bed), loop_(loop)
    {
        gchar* root = umockdev_testbed_get_root_dir(bed);
        root_ = root;
        g_free(root);
    }

    size_t device_count() override { return slots_.size(); }
    size_t add(std::unique_ptr<UsbDevice> device) override;
    bool plug(size_t index) override { return plug(*slots_.at(index)); }
    void unplug(size_t index) override { unplug(*slots_.at(index)); }
    void with_device(size_t index, const std::function<void(const emu::DeviceView&)>& use) override;
    emu::BusTiming timing() override { return timing_; }
    void set_timing(const emu::BusTiming& timing) override { timing_ = timing; }
    // A caller waiting for a device to be on the bus; answered from the main loop.
    void wait_present(size_t index, int timeout_ms) override;
    std::string set_node_mode(size_t index, int mode) override;
    // One emulator answers every unit's requests here, so a unit that waited out its flash
    // work would hold up the others: the real part's pace is the state folder's alone.
    std::string set_pace(bool real) override
    {
        return real ? "error pacing exists only on the state-folder bus" : "ok";
    }
    void quit() override { g_main_loop_quit(loop_); }
    // umockdev's preload opens the node itself and only then connects to the ioctl socket, and
    // the socket does not tell which process is at its other end: an open cannot be refused.
    std::string exclusive_open_refusal() override
    {
        return "error exclusive-open exists only on the state-folder bus";
    }

    bool plug(Slot& slot);
    void unplug(Slot& slot);
    // Plugged in and answering; the caller holds the lock. A unit that vanished or reset is off
    // the bus from that request on, whenever the test bed hears of it.
    static bool on_bus(const Slot& slot);
    bool apply_node_mode(const Slot& slot);
    const std::string& root() const { return root_; }
    void handle_ioctl(Port& port, UMockdevIoctlClient* client);

private:
    std::string device_record(const Slot& slot, int devnum) const;
    void submit(Port& port, UMockdevIoctlClient* client, UMockdevIoctlData* arg);
    void reap(Port& port, UMockdevIoctlClient* client, UMockdevIoctlData* arg);
    void drop_closed_clients(Port& port);
    void discard(Port& port, UMockdevIoctlClient* client);
    static bool has_done(Port& port, UMockdevIoctlClient* client)
    {
        auto it = port.done.find(client);
        return it != port.done.end() && !it->second.empty();
    }
    void schedule(Port& port, BusEvent event);
    void answer_waiter(const Slot& slot);
    static void complete(UMockdevIoctlClient* client, long result, int error)
    {
        umockdev_ioctl_client_complete(client, result, error);
    }

    UMockdevTestbed* bed_;
    GMainLoop* loop_;
    std::string root_;
    emu::BusTiming timing_;
    std::mutex mutex_; // the units and ports; ioctls may be served from umockdev's worker
    std::vector<std::unique_ptr<Slot>> slots_;
    std::vector<std::unique_ptr<Port>> ports_; // kept for clients that still hold old handles
    int next_devnum_ = 5;
    guint waiter_timer_ = 0;
    const Slot* waiter_slot_ = nullptr; // the device the waiter waits for
};

size_t Emulator::add(std::unique_ptr<UsbDevice> device)
{
    auto slot = std::make_unique<Slot>();
    slot->unit = dynamic_cast<DfuUnit*>(device.get());
    slot->device = std::move(device);
    slot->position = static_cast<int>(slots_.size()) + 1;
    std::lock_guard<std::mutex> lock(mutex_);
    slots_.push_back(std::move(slot));
    return slots_.size() - 1;
}

void Emulator::with_device(size_t index, const std::function<void(const emu::DeviceView&)>& use)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const Slot& s = *slots_.at(index);
    const bool present = on_bus(s);
    use({*s.device, s.unit, present, present ? s.port->devnum : 0, s.claims, s.dfu_requests});
}

std::string Emulator::set_node_mode(size_t index, int mode)
{
    Slot& s = *slots_.at(index);
    s.node_mode = mode;
    return apply_node_mode(s) ? "ok" : "error chmod failed";
}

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

bool Emulator::on_bus(const Slot& slot)
{
    return slot.port && slot.port->alive;
}

bool Emulator::plug(Slot& slot)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (on_bus(slot))
            return true;
    }
    // A unit that vanished or reset answers nothing, though its removal from the test bed may
    // still wait in the main loop: plugged in again, it leaves first.
    unplug(slot);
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
        slot.device->power_on();
        slot.port = port.get();
        ports_.push_back(std::move(port));
    }
    if (!apply_node_mode(slot))
        return false;
    answer_waiter(slot);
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
        return discard(port, client);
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

// The status of a completed URB as the kernel's host controller gives it: libusb makes
// LIBUSB_ERROR_PIPE of EPIPE and LIBUSB_ERROR_IO of EPROTO.
int urb_status(emu::Outcome outcome)
{
    switch (outcome) {
    case emu::Outcome::stall:
        return -EPIPE;
    case emu::Outcome::io_error:
        return -EPROTO;
    default:
        return 0;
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
    port.device->take_busy_us(); // this bus does not pace its units (set_pace)
    if (result.outcome == emu::Outcome::no_device) {
        g_object_unref(buffer);
        g_object_unref(urb_data);
        return complete(client, -1, ENODEV);
    }
    const size_t in_len = std::min(result.data.size(), room);
    std::copy_n(result.data.begin(), in_len, bytes + 8);
    urb->status = urb_status(result.outcome);
    urb->actual_length = static_cast<int>(device_to_host ? in_len : out_len);
    if (urb->status != 0)
        urb->actual_length = 0;
    g_object_unref(buffer);
    if (result.outcome == emu::Outcome::timeout) {
        if (port.unanswered.find(client) == port.unanswered.end())
            g_object_ref(client);
        port.unanswered[client].push_back(urb_data);
        return complete(client, 0, 0);
    }

    if (port.done.find(client) == port.done.end())
        g_object_ref(client);
    port.done[client].push_back(urb_data);
    complete(client, 0, 0);
}

// A URB that was never answered ends when its client gives up on it: as the kernel, the
// emulator completes it with ENOENT, and libusb reports the transfer as timed out.
void Emulator::discard(Port& port, UMockdevIoctlClient* client)
{
    auto it = port.unanswered.find(client);
    if (it == port.unanswered.end() || it->second.empty())
        return complete(client, -1, EINVAL); // every other URB completed on submission
    UMockdevIoctlData* urb_data = it->second.front();
    it->second.pop_front();
    reinterpret_cast<usbdevfs_urb*>(urb_data->data)->status = -ENOENT;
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
    for (auto* urbs : {&port.done, &port.unanswered}) {
        for (auto it = urbs->begin(); it != urbs->end();) {
            if (umockdev_ioctl_client_get_connected(it->first)) {
                ++it;
                continue;
            }
            for (UMockdevIoctlData* d : it->second)
                g_object_unref(d);
            g_object_unref(it->first);
            it = urbs->erase(it);
        }
    }
}

// Bus changes run from the main loop: the testbed is not touched from an ioctl callback.
struct BusChange
{
    Emulator* emulator;
    Slot* slot;
    Port* port; // the appearance that leaves: one plugged in since then stays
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
    if (change->slot->port == change->port)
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
        port.alive = false; // a vanished or reset unit answers nothing from this request on
    const bool come_back = event != BusEvent::vanish && !port.unit->faults.no_return;
    port.unit->faults.no_return = false;
    auto* change = new BusChange{this, owner, &port, timing_.restart_ms, come_back};
    g_timeout_add(static_cast<guint>(leave ? timing_.leave_ms : 0), unplug_now, change);
}

gboolean waiter_timed_out(gpointer data)
{
    auto* timer = static_cast<guint*>(data);
    *timer = 0;
    emu::reply("error timeout");
    return G_SOURCE_REMOVE;
}

void Emulator::wait_present(size_t index, int timeout_ms)
{
    const Slot& slot = *slots_.at(index);
    bool present = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        present = on_bus(slot);
    }
    if (present)
        return emu::reply("ok devnum=" + std::to_string(slot.port->devnum));
    waiter_slot_ = &slot;
    waiter_timer_ = g_timeout_add(static_cast<guint>(timeout_ms), waiter_timed_out, &waiter_timer_);
}

void Emulator::answer_waiter(const Slot& slot)
{
    if (waiter_timer_ == 0 || &slot != waiter_slot_)
        return;
    g_source_remove(waiter_timer_);
    waiter_timer_ = 0;
    emu::reply("ok devnum=" + std::to_string(slot.port->devnum));
}

gboolean on_handle_ioctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer data)
{
    auto* port = static_cast<Port*>(data);
    port->emulator->handle_ioctl(*port, client);
    return TRUE;
}

struct Input
{
    emu::Console* console;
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

} // namespace

int main(int argc, char** argv)
{
    emu::StartOptions options;
    if (!emu::parse_start_options(argc, argv, options))
        return 2;
    UMockdevTestbed* bed = umockdev_testbed_new();
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    {
        Emulator emulator(bed, loop);
        if (!emu::set_up_bus(emulator, options))
            return 1;

        emu::Console console(emulator);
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
        emu::reply("UMOCKDEV_DIR=" + emulator.root());
        g_main_loop_run(loop);
        g_io_channel_unref(channel);
    }
    g_main_loop_unref(loop);
    g_object_unref(bed);
    return 0;
}
