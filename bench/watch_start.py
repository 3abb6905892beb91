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
import shutil
import signal
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from children import ROOT, SERIALS, Child, StateBus, Tree  # noqa: E402
from results_table import median, print_table, row, say, verdict  # noqa: E402

GOAL_S = 1.0
LISTING_INTERVAL_S = 0.3
LINE_TIMEOUT_S = 120


def measure(a, work):
    tree = Tree(os.path.abspath(a.build))
    bus = StateBus(tree, 1, a.old_firmware, paced=False)
    env = dict(bus.env)
    env["XDG_RUNTIME_DIR"] = work
    # The stage lines are on standard error, the result lines on standard output: one stream.
    vfu = Child([tree.vfu, "watch"], env, stdout_too=True)
    delays = []
    try:
        bus.command("unplug 0")
        vfu.wait_line(r"^Watching for units", LINE_TIMEOUT_S)
        serial = SERIALS[0]
        for round_ in range(a.rounds):
            plugged = vfu.now()
            bus.command("plug 0")
            started, _ = vfu.wait_line("^%s identifying" % serial, LINE_TIMEOUT_S, after=plugged)
            delays.append(started - plugged)
            vfu.wait_line(r"^\d\d:\d\d:\d\d  %s  " % serial, LINE_TIMEOUT_S,
                          after=started)  # its result line, timed
            bus.command("unplug 0")
            time.sleep(2 * LISTING_INTERVAL_S)  # a listing without it closes its round
            say("round %d: %.3f s" % (round_ + 1, delays[-1]))
    finally:
        vfu.stop(signal.SIGINT, grace=LINE_TIMEOUT_S)  # Ctrl-C: vfu ends its unit in progress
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
