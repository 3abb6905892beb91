#!/usr/bin/python3
"""The window as a screen reader meets it: through AT-SPI, with a real client (libatspi).

Runs inside an X server and a private D-Bus session (see CMakeLists.txt). Starts the program in
simulator mode, where a unit with older firmware is connected, and does two whole upgrades:
  1. by AT-SPI alone: finds the install button by role and name, reads the status text, waits
     until the button is sensitive, presses it through its action, and follows the progress
     bar's value and the status announcements to the end;
  2. by keyboard alone (a fresh program and unit): Tab brings the focus to the button, Space
     presses it, and the upgrade ends as it does with a click.

Start order: the accessibility bus and its registry first (a plain query activates them), then
the bus address on the X root window as AT_SPI_BUS (as the bus launcher of a desktop session
publishes it), then the program. Without the root-window address, Qt 5 asks the session bus for
the address and connects from that answer; in about half of the starts under load that
connection was never usable ("Error in contacting registry: Not connected to D-Bus server" in
its qt.accessibility.atspi lines) and the program never appeared, whatever came first. With the
address on the root window Qt connects at once, and it appeared every time.
"""
import os
import subprocess
import sys
import tempfile
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

APP_NAME = "vantelo-firmware-upgrade"
WINDOW_TITLE = "Vantelo Firmware Upgrade Tool"
BUTTON_NAME = "4. Click here to start upgrade"
DONE = "Done. Disconnect USB cable."
failures = []


def check(ok, what):
    print("%s: %s" % ("PASS" if ok else "FAIL", what), flush=True)
    if not ok:
        failures.append(what)
    return ok


def pump(seconds):
    """Runs the client's main loop for a while, so that events reach the listeners."""
    context = GLib.MainContext.default()
    end = time.monotonic() + seconds
    while True:
        while context.pending():
            context.iteration(False)
        if time.monotonic() >= end:
            return
        time.sleep(0.02)


def wait_for(condition, seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        value = condition()
        if value:
            return value
        pump(0.1)
    return condition()


def registered_app():
    desktop = Atspi.get_desktop(0)
    desktop.clear_cache()
    for i in range(desktop.get_child_count()):
        child = desktop.get_child_at_index(i)
        if child is not None and child.get_name() == APP_NAME:
            return child
    return None


def descendants(node):
    found = [node]
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is not None:
            found.extend(descendants(child))
    return found


def find(app, role, name=None, description=None):
    app.clear_cache()
    for node in descendants(app):
        if node.get_role() != role:
            continue
        if name is not None and node.get_name() != name:
            continue
        if description is not None and node.get_description() != description:
            continue
        return node
    return None


def has_state(node, state):
    return node.get_state_set().contains(state)


def bar_value(bar):
    return bar.get_value_iface().get_current_value()


class Program:
    def __init__(self, path, state_dir, log_path):
        # The English texts, whatever the machine's language.
        env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
                   DFU_SIMULATOR_STATE=state_dir, LC_ALL="C.UTF-8", LANGUAGE="")
        self.log_path = log_path
        self.process = subprocess.Popen([path, "-s"], env=env, stdout=subprocess.DEVNULL,
                                        stderr=open(log_path, "w"))

    def log(self):
        with open(self.log_path) as f:
            return f.read()

    def end(self):
        self.process.terminate()  # the program's own stop request: a clean end
        try:
            return self.process.wait(30)
        except subprocess.TimeoutExpired:
            self.process.kill()
            return None


class Announcements:
    """The names that the program announces as changed, as a screen reader hears them."""

    def __init__(self):
        self.names = []
        self.listener = Atspi.EventListener.new(self.heard)
        self.listener.register("object:property-change:accessible-name")

    def heard(self, event):
        try:
            self.names.append(event.source.get_name())
        except GLib.Error:
            pass  # the widget is gone


def start(program_path, work, run):
    """Starts the program with a fresh unit; returns it, its registry entry and the install
    button once the button is sensitive (None for what was not found), and the announcements
    heard from then on."""
    state = os.path.join(work, "units-%s" % run)
    os.mkdir(state)
    program = Program(program_path, state, os.path.join(work, "program-%s.log" % run))
    app = wait_for(registered_app, 20)
    if not check(app is not None, "%s: the program is in the accessibility registry" % run):
        print(program.log())
        return program, None, None, None
    announcements = Announcements()
    button = find(app, Atspi.Role.PUSH_BUTTON, name=BUTTON_NAME)
    check(button is not None, "%s: the install button is found by role and name" % run)
    if button is not None:
        check(wait_for(lambda: has_state(button, Atspi.StateType.SENSITIVE), 60),
              "%s: the button becomes sensitive for the unit with older firmware" % run)
    return program, app, button, announcements


def upgrade_ends(app, announcements, bar, run):
    """Follows an upgrade that has started to its end."""
    check(wait_for(lambda: bar_value(bar) > bar.get_value_iface().get_minimum_value(), 60),
          "%s: the progress bar's value moves" % run)
    done = wait_for(lambda: DONE in announcements.names, 120)
    check(done, "%s: \"%s\" is announced" % (run, DONE))
    if not done:
        print("announced:", announcements.names)
    check(wait_for(lambda: bar_value(bar) >= bar.get_value_iface().get_maximum_value(), 10),
          "%s: the progress bar ends full" % run)


def by_accessibility(program_path, work):
    program, app, button, announcements = start(program_path, work, "screen reader")
    if button is None:
        return program
    check(button.get_description() != "", "the install button has a description")
    status = find(app, Atspi.Role.LABEL, description="Status")
    check(status is not None, "the status text is found by its description")
    bar = find(app, Atspi.Role.PROGRESS_BAR)
    check(bar is not None and bar.get_description() == "Upgrade progress",
          "the progress bar is found by role, with its description")
    if None in (status, bar):
        return program
    check("firmware version" in status.get_name(),
          "the status text names the unit's firmware: %r" % status.get_name())
    action = button.get_action_iface()
    names = [action.get_action_name(i) for i in range(action.get_n_actions())]
    check("Press" in names, "the button offers the Press action: %s" % names)
    action.do_action(names.index("Press") if "Press" in names else 0)
    upgrade_ends(app, announcements, bar, "screen reader")
    return program


def x_window():
    out = subprocess.run(["xdotool", "search", "--name", "^%s$" % WINDOW_TITLE],
                         capture_output=True, text=True).stdout.split()
    return out[0] if out else None


def by_keyboard(program_path, work):
    program, app, button, announcements = start(program_path, work, "keyboard")
    if button is None:
        return program
    bar = find(app, Atspi.Role.PROGRESS_BAR)
    if not check(bar is not None, "keyboard: the bar is found"):
        return program
    window = wait_for(x_window, 10)
    if not check(window is not None, "keyboard: the window is on the X server"):
        return program
    subprocess.run(["xdotool", "windowfocus", "--sync", window], check=False)
    subprocess.run(["xdotool", "key", "Tab"], check=False)
    check(wait_for(lambda: has_state(button, Atspi.StateType.FOCUSED), 10),
          "keyboard: Tab brings the focus to the button")
    subprocess.run(["xdotool", "key", "space"], check=False)
    upgrade_ends(app, announcements, bar, "keyboard")
    return program


def publish_bus_address():
    reply = subprocess.run(["dbus-send", "--session", "--print-reply=literal",
                            "--dest=org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus.GetAddress"],
                           capture_output=True, text=True, check=True)
    subprocess.run(["xprop", "-root", "-f", "AT_SPI_BUS", "8s", "-set", "AT_SPI_BUS",
                    reply.stdout.strip()], check=True)


def main():
    program_path = sys.argv[1]
    # A plain query activates the accessibility bus and its registry before the program starts.
    Atspi.get_desktop(0).get_child_count()
    publish_bus_address()
    with tempfile.TemporaryDirectory() as work:
        for run in (by_accessibility, by_keyboard):
            program = run(program_path, work)
            exit_code = program.end()
            check(exit_code == 0, "the program ends with 0 on its stop request (%s)" % exit_code)
            if failures:
                print(program.log()[-4000:])
                break
    print("%d failure(s)" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
