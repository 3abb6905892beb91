"""The processes that the measurements of bench/ start, and the paths of a build tree: a program
whose lines are time-stamped as they arrive, and the two emulated buses of tests/emulated_unit,
driven through their consoles. The measurement scripts import it; it imports none of them."""

import os
import re
import shutil
import signal
import subprocess
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PRELOAD = "libumockdev-preload.so.0"
# The first four are the benches' own; the rest make up a line's 16 units.
SERIALS = ["3276365E3336", "4B31A0C2D9E7", "58F2016A3C44", "6A1C33D0E215"] + [
    "7D%02X%08X" % (unit, 0x5A3C9E10 + unit) for unit in range(4, 16)]


class Child:
    """A process whose standard error lines are time-stamped on arrival (seconds since spawn);
    with `stdout_too` its standard output's lines as well, in the order they were written."""

    def __init__(self, argv, env, stdout_too=False):
        self.lines = []
        self.cond = threading.Condition()
        self.t0 = time.monotonic()
        # Both outputs in one pipe keep the order in which the program wrote their lines.
        self.proc = subprocess.Popen(
            argv, env=env, stdin=subprocess.DEVNULL,
            stdout=subprocess.PIPE if stdout_too else subprocess.DEVNULL,
            stderr=subprocess.STDOUT if stdout_too else subprocess.PIPE,
            start_new_session=True)
        stream = self.proc.stdout if stdout_too else self.proc.stderr
        self.reader = threading.Thread(target=self._read, args=(stream,), daemon=True)
        self.reader.start()

    def _read(self, stream):
        for raw in stream:
            now = time.monotonic() - self.t0
            with self.cond:
                self.lines.append((now, raw.decode("utf-8", "replace").rstrip("\n")))
                self.cond.notify_all()
        with self.cond:
            self.lines.append((time.monotonic() - self.t0, None))  # end of stream
            self.cond.notify_all()

    def now(self):
        return time.monotonic() - self.t0

    def wait_line(self, pattern, timeout, after=0.0):
        """Time (since spawn) and text of the first line at or after `after` that matches."""
        regex = re.compile(pattern)
        deadline = time.monotonic() + timeout
        with self.cond:
            while True:
                for t, line in self.lines:
                    if line is None:
                        if t >= after:
                            raise RuntimeError("stream ended while waiting for %r" % pattern)
                        continue
                    if t >= after and regex.search(line):
                        return t, line
                left = deadline - time.monotonic()
                if left <= 0:
                    raise RuntimeError("timed out waiting for %r" % pattern)
                self.cond.wait(left)

    def stop(self, sig=signal.SIGTERM, grace=5.0):
        """Signals the process's whole group, as a terminal's Ctrl-C would, so that the tools
        it runs end with it."""
        if self.proc.poll() is None:
            try:
                os.killpg(self.proc.pid, sig)
            except ProcessLookupError:
                pass
        try:
            self.proc.wait(grace)
        except subprocess.TimeoutExpired:
            os.killpg(self.proc.pid, signal.SIGKILL)
            self.proc.wait()
        self.reader.join(2)


class ConsoleBus:
    """An emulated bus behind a console: its program names the bus on its first line
    ("VARIABLE=place", the variable that puts a program on that bus), then answers each command
    line with one line, "ok ..." when it did it. The variants name the variable, themselves and
    what the place is, for the messages."""

    variable = None
    program = None
    place_is = None

    def __init__(self, argv):
        env = dict(os.environ)
        # The bus runs outside whatever emulation the benchmark itself was started in.
        env.pop("LD_PRELOAD", None)
        env.pop("UMOCKDEV_DIR", None)
        self.own_env = env
        self.proc = subprocess.Popen(argv, env=env, stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                     text=True, bufsize=1)
        self.lock = threading.Lock()  # one command line and its answer at a time
        ready = self.proc.stdout.readline().strip()
        if not ready.startswith(self.variable + "="):
            self.close()
            raise RuntimeError("%s gave no %s: %r" % (self.program, self.place_is, ready))
        self.place = ready[len(self.variable) + 1:]

    def child_env(self, env):
        """env for a program that is to see this bus."""
        env = dict(env)
        env[self.variable] = self.place
        return env

    def command(self, line):
        with self.lock:
            self.proc.stdin.write(line + "\n")
            self.proc.stdin.flush()
            answer = self.proc.stdout.readline().strip()
        if not answer.startswith("ok"):
            raise RuntimeError("%s: %s -> %s" % (self.program, line, answer))
        return answer

    def close(self):
        if self.proc.poll() is None:
            try:
                self.proc.stdin.write("quit\n")
                self.proc.stdin.flush()
                self.proc.wait(10)
            except (BrokenPipeError, subprocess.TimeoutExpired):
                self.proc.kill()
                self.proc.wait()


class Emulator(ConsoleBus):
    """The emulated DfuSe unit: its test bed in UMOCKDEV_DIR, seen through umockdev's preload."""

    variable = "UMOCKDEV_DIR"
    program = "emulator"
    place_is = "test bed"

    def __init__(self, path, args):
        super().__init__([path] + args)

    def child_env(self, env):
        env = super().child_env(env)
        env["LD_PRELOAD"] = PRELOAD
        return env


class StateBus(ConsoleBus):
    """usb_state_bus with `count` units holding the old firmware, paced like the real part
    unless `paced` is false; `env` is the environment of a tool on that bus."""

    variable = "VFU_EMULATED_USB"
    program = "usb_state_bus"
    place_is = "folder"

    def __init__(self, tree, count, old_firmware, paced=True):
        self.libusb_dir = tree.libusb_dir
        super().__init__([tree.state_bus, "--serial", SERIALS[0], "--flash", old_firmware])
        self.env = self.child_env(self.own_env)
        for unit in range(1, count):
            self.command("add-unit " + SERIALS[unit])
            self.command("load-flash %s %d" % (old_firmware, unit))
        if paced:
            self.command("pace real")

    def child_env(self, env):
        env = super().child_env(env)
        env["LD_LIBRARY_PATH"] = self.libusb_dir  # the emulated libusb that reads the folder
        return env

    def devnum(self, unit):
        """The unit's device number while it is on the bus, else 0."""
        fields = dict(w.split("=", 1) for w in self.command("status %d" % unit).split()[1:])
        return int(fields["devnum"]) if fields["present"] == "1" else 0

    def flash_holds(self, unit, image, work):
        dump = os.path.join(work, "dump-%d.bin" % unit)
        self.command("dump-flash %s %d %d" % (dump, len(image), unit))
        with open(dump, "rb") as f:
            return f.read() == image


class Tree:
    """The paths of a build tree that the state-folder bus's measurements run: the bus, its
    emulated libusb, vfu (or another one) and the dfu-util that vfu carries."""

    def __init__(self, build, vfu=None):
        self.build = build
        self.state_bus = os.path.join(build, "tests", "emulated_unit", "usb_state_bus")
        self.libusb_dir = os.path.join(build, "tests", "emulated_unit", "emulated-libusb")
        self.vfu = vfu or os.path.join(build, "vfu")
        self.dfu_util = cache_entry(build, "VFU_DFU_UTIL") or shutil.which("dfu-util")
        for path in (self.state_bus, os.path.join(self.libusb_dir, "libusb-1.0.so.0"),
                     self.dfu_util):
            if not path or not os.path.exists(path):
                raise RuntimeError("not in the build tree %s: %s (build the targets "
                                   "usb_state_bus and emulated_libusb)" % (build, path))


def cache_entry(build, name):
    try:
        with open(os.path.join(build, "CMakeCache.txt")) as f:
            for line in f:
                m = re.match(r"%s:[A-Z]+=(.*)$" % re.escape(name), line.strip())
                if m:
                    return m.group(1)
    except OSError:
        pass
    return None
