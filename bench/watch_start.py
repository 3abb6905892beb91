#!/usr/bin/env python3
"""How soon `vfu watch` takes a unit that is plugged in: the time from the bus's `plug` until
vfu's first stage line for that unit (`SERIAL identifying`, on its standard error), over several
rounds of plugging one unit of the state-folder bus (tests/emulated_unit) in and out. The goal is
a start within 1 s; the reference is the pause that vfu keeps between its listings (0.3 s).

  bench/watch_start.py --build build                # usb_state_bus, emulated-libusb, vfu
  bench/watch_start.py --build build --rounds 20

Absolute times on a shared, noisy machine vary; the maximum counts more than the median.
"""

import argparse
import os
import queue
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from results_table import median, print_table, row, say, verdict  # noqa: E402
from units_per_hour import ROOT, SERIALS, StateBus, Tree  # noqa: E402

GOAL_S = 1.0
LISTING_INTERVAL_S = 0.3


def line_reader(stream, lines):
    for line in stream:
        lines.put((time.monotonic(), line.rstrip("\n")))


def wait_line(lines, pattern, timeout=120):
    regex = re.compile(pattern)
    deadline = time.monotonic() + timeout
    while True:
        at, line = lines.get(timeout=max(0.01, deadline - time.monotonic()))
        if regex.search(line):
            return at


def measure(a, work):
    tree = Tree(os.path.abspath(a.build))
    bus = StateBus(tree, 1, a.old_firmware, paced=False)
    env = dict(bus.env)
    env["XDG_RUNTIME_DIR"] = work
    # The stage lines are on standard error, the result lines on standard output: one stream.
    vfu = subprocess.Popen([tree.vfu, "watch"], env=env, stdout=subprocess.PIPE,
                           stderr=subprocess.STDOUT, text=True, bufsize=1)
    lines = queue.Queue()
    threading.Thread(target=line_reader, args=(vfu.stdout, lines), daemon=True).start()
    delays = []
    try:
        bus.command("unplug 0")
        wait_line(lines, r"^Watching for units")
        serial = SERIALS[0]
        for round_ in range(a.rounds):
            plugged = time.monotonic()
            bus.command("plug 0")
            delays.append(wait_line(lines, "^%s identifying" % serial) - plugged)
            wait_line(lines, r"^\d\d:\d\d:\d\d  %s  " % serial)  # its result line, timed
            bus.command("unplug 0")
            time.sleep(2 * LISTING_INTERVAL_S)  # a listing without it closes its round
            say("round %d: %.3f s" % (round_ + 1, delays[-1]))
    finally:
        vfu.send_signal(signal.SIGINT)
        vfu.wait(120)
        bus.close()
    row("watch", "plug to start, median", median(delays), LISTING_INTERVAL_S, "s",
        "< %.0f s" % GOAL_S, verdict(median(delays) < GOAL_S))
    row("watch", "plug to start, maximum", max(delays), LISTING_INTERVAL_S, "s",
        "< %.0f s" % GOAL_S, verdict(max(delays) < GOAL_S))


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--build", default=os.path.join(ROOT, "build"),
                    help="the build tree with usb_state_bus, emulated-libusb and vfu")
    ap.add_argument("--old-firmware",
                    default=os.path.join(ROOT, "simulator", "old_firmware.bin"))
    ap.add_argument("--rounds", type=int, default=10)
    a = ap.parse_args()
    work = tempfile.mkdtemp(prefix="vfu-bench-watch-")
    try:
        measure(a, work)
    finally:
        print_table()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
