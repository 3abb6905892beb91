#!/usr/bin/env python3
"""Units per hour on a bench of several units: the emulated units of the state-folder bus
(tests/emulated_unit) with the real part's pace (`pace real`), upgraded from the old firmware
(simulator/old_firmware.bin) to the carried one.

  - the tool alone: for each unit the carried dfu-util's download (leaving the bootloader), the
    wait until the unit is back, and the read-back of the whole image with its comparison; N
    units at once (a thread each) for N = 1, 2, 4, and 4 one after another;
  - vfu: `vfu upgrade --all --jobs N` for N = 1, 2, 4, each unit's flash compared afterwards;
  - records: `vfu upgrade --all --jobs 4` with its records kept against none, rounds
    interleaved: what a record costs a unit;
  - line (asked for with --units-only): `vfu upgrade --all --jobs N` of 8 and 16 units against
    --jobs 1 of as many, and whether every unit ends whole.

Run by bench/run.sh (part "units") or on its own against a build tree:

  bench/units_per_hour.py --build build            # usb_state_bus, emulated-libusb, vfu
  bench/units_per_hour.py --build build --rounds 3 --units-only tool
  bench/units_per_hour.py --build build --rounds 1 --units-only line

Ratios measured back to back count; absolute times on a shared, noisy machine do not.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from children import ROOT, SERIALS, StateBus, Tree  # noqa: E402
from results_table import print_table, row, say, verdict  # noqa: E402

FLASH_BASE = 0x08000000


def tool_upgrade(tree, bus, unit, firmware, image, work):
    """The carried dfu-util's upgrade of one unit: download, the unit back, read-back, compare."""
    serial = SERIALS[unit]
    select = [tree.dfu_util, "-d", "0483:df11", "-S", serial, "-a", "0"]
    before = bus.devnum(unit)
    run = subprocess.run(select + ["-s", "0x%08X:leave" % FLASH_BASE, "-D", firmware],
                         env=bus.env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    if run.returncode != 0:
        raise RuntimeError("download to %s: exit %d: %s" % (serial, run.returncode,
                                                            run.stderr.decode()[-300:]))
    deadline = time.monotonic() + 30
    while bus.devnum(unit) in (0, before):  # the firmware runs, the bootloader comes back
        if time.monotonic() > deadline:
            raise RuntimeError("unit %s did not come back" % serial)
        time.sleep(0.02)
    upload = os.path.join(work, "readback-%d.bin" % unit)
    if os.path.exists(upload):
        os.remove(upload)
    run = subprocess.run(select + ["-s", "0x%08X:%d" % (FLASH_BASE, len(image)), "-U", upload],
                         env=bus.env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    if run.returncode != 0:
        raise RuntimeError("read-back of %s: exit %d" % (serial, run.returncode))
    with open(upload, "rb") as f:
        if f.read() != image:
            raise RuntimeError("read-back of %s differs from the firmware" % serial)


def at_once(jobs):
    """Runs the jobs in a thread each; the wall time until the last one ended."""
    errors = []

    def guarded(job):
        try:
            job()
        except Exception as e:  # noqa: BLE001 - reported below, whatever it was
            errors.append(e)

    threads = [threading.Thread(target=guarded, args=(job,)) for job in jobs]
    t0 = time.monotonic()
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    elapsed = time.monotonic() - t0
    if errors:
        raise errors[0]
    return elapsed


def measure_tool(tree, a, image, work, config):
    """One configuration of the tool alone on a fresh bus: (units, seconds)."""
    count, together = config
    bus = StateBus(tree, count, a.old_firmware, a.pace == "real")
    try:
        jobs = [lambda u=u: tool_upgrade(tree, bus, u, a.firmware, image, work)
                for u in range(count)]
        if together:
            elapsed = at_once(jobs)
        else:
            t0 = time.monotonic()
            for job in jobs:
                job()
            elapsed = time.monotonic() - t0
        for u in range(count):
            if not bus.flash_holds(u, image, work):
                raise RuntimeError("unit %d does not hold the firmware" % u)
    finally:
        bus.close()
    return count, elapsed


def run_vfu(tree, a, image, work, jobs, units, data_home=None):
    """`vfu upgrade --all --jobs N` on a fresh bus of `units` units: (seconds, the finished
    run, the units whose flash holds the firmware afterwards). data_home is where vfu keeps its
    records (XDG_DATA_HOME)."""
    bus = StateBus(tree, units, a.old_firmware, a.pace == "real")
    try:
        env = dict(bus.env)
        env["TMPDIR"] = work
        env["XDG_DATA_HOME"] = data_home or os.path.join(work, "records-on")
        t0 = time.monotonic()
        run = subprocess.run([tree.vfu, "upgrade", "--all", "--jobs", str(jobs)], env=env,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        elapsed = time.monotonic() - t0
        whole = sum(1 for u in range(units) if bus.flash_holds(u, image, work))
    finally:
        bus.close()
    return elapsed, run, whole


def measure_vfu(tree, a, image, work, jobs, data_home=None, units=4):
    """`vfu upgrade --all --jobs N` on a fresh bus, in seconds; every unit must end whole."""
    elapsed, run, whole = run_vfu(tree, a, image, work, jobs, units, data_home)
    if run.returncode != 0:
        raise RuntimeError("vfu upgrade --all --jobs %d: exit %d: %s"
                           % (jobs, run.returncode, run.stderr.strip()[-300:]))
    if whole != units:
        raise RuntimeError("vfu said done, but %d of %d units do not hold the firmware"
                           % (units - whole, units))
    return elapsed


def per_hour(units, seconds):
    return units * 3600.0 / seconds


TOOL_CONFIGS = [("1 unit", (1, True)), ("2 units at once", (2, True)),
                ("4 units at once", (4, True)), ("4 units one after another", (4, False))]


def measure_units(a, build, work):
    """The part of bench/run.sh, and the whole of a run on its own; adds rows to the table."""
    tree = Tree(build, a.vfu)
    with open(a.firmware, "rb") as f:
        image = f.read()
    parts = set(a.units_only.split(","))
    say("== 5. Units per hour: state-folder bus, pace %s, %d round(s), image %d bytes"
        % (a.pace, a.rounds, len(image)))
    if "tool" in parts:
        say("   the tool alone: dfu-util download, the unit back, read-back and comparison")
        times = {name: [] for name, _ in TOOL_CONFIGS}
        for r in range(a.rounds):  # interleaved, so that the machine's load hits all alike
            line = []
            for name, config in TOOL_CONFIGS:
                units, seconds = measure_tool(tree, a, image, work, config)
                times[name].append(seconds)
                line.append("%s %.2f s" % (name, seconds))
            say("   round %d: %s" % (r + 1, ", ".join(line)))
        rate = {}
        for name, (units, _) in TOOL_CONFIGS:
            rate[name] = per_hour(units, statistics.median(times[name]))
            row("units", "tool alone: " + name, rate[name], None, "/h", "-", "units per hour")
        ratio = rate["4 units at once"] / rate["4 units one after another"]
        row("units", "tool alone: 4 at once / one after another",
            rate["4 units at once"], rate["4 units one after another"], "/h", ">= 3x",
            verdict(ratio >= 3.0), ratio)
    if "vfu" in parts:
        if not os.access(tree.vfu, os.X_OK):
            say("   vfu: left out, %s is not built" % tree.vfu)
            return
        say("   vfu upgrade --all --jobs N, 4 units")
        rate = {}
        for jobs in (1, 2, 4):
            seconds = [measure_vfu(tree, a, image, work, jobs) for _ in range(a.rounds)]
            rate[jobs] = per_hour(4, statistics.median(seconds))
            say("   --jobs %d: %s" % (jobs, ", ".join("%.2f s" % s for s in seconds)))
            row("units", "vfu upgrade --all --jobs %d" % jobs, rate[jobs], None, "/h", "-",
                "units per hour")
        ratio = rate[4] / rate[1]
        row("units", "vfu: --jobs 4 / --jobs 1 (one after another)", rate[4], rate[1], "/h",
            ">= 3x", verdict(ratio >= 3.0), ratio)
    if "records" in parts and os.access(tree.vfu, os.X_OK):
        measure_records(tree, a, image, work)
    if "line" in parts and os.access(tree.vfu, os.X_OK):
        measure_line(tree, a, image, work)


# A line's benches: so many units at once, and the share of them that vfu gains over one
# after another (the goal for 16: at least 14 times).
LINE_UNITS = [(8, None), (16, 14.0)]


def measure_line(tree, a, image, work):
    """`vfu upgrade --all --jobs N` of N units against --jobs 1 of the same N, N = 8 and 16,
    rounds interleaved; whether every unit of every run ends whole."""
    for units, goal in LINE_UNITS:
        say("   line: vfu upgrade --all, %d units, --jobs 1 against --jobs %d" % (units, units))
        one, together, whole = [], [], True
        for r in range(a.rounds):
            for jobs, times in ((1, one), (units, together)):
                seconds, run, held = run_vfu(tree, a, image, work, jobs, units)
                times.append(seconds)
                whole = whole and run.returncode == 0 and held == units
                say("   round %d, --jobs %d: %.2f s, exit %d, %d of %d units whole"
                    % (r + 1, jobs, seconds, run.returncode, held, units))
        after, at_once_s = statistics.median(one), statistics.median(together)
        ratio = after / at_once_s
        say("   %d units: one after another %.1f s, at once %.1f s, %.1fx, all whole: %s"
            % (units, after, at_once_s, ratio, "yes" if whole else "no"))
        row("units", "vfu: %d units at once / one after another" % units,
            per_hour(units, at_once_s), per_hour(units, after), "/h",
            ">= %gx" % goal if goal else "-",
            verdict(ratio >= goal and whole) if goal else ("all whole" if whole else "NOT WHOLE"),
            ratio)


def measure_records(tree, a, image, work):
    """What the records cost a unit: `vfu upgrade --all --jobs 4` with records kept, against
    the same with a data folder that cannot hold them (vfu then works without records), rounds
    interleaved."""
    kept = os.path.join(work, "records-on")
    blocked = os.path.join(work, "records-off")
    with open(blocked, "w") as f:  # a file where the data folder should be: no records
        f.write("no records\n")
    say("   records: vfu upgrade --all --jobs 4, 4 units, records kept against none")
    on, off = [], []
    for r in range(a.rounds):
        on.append(measure_vfu(tree, a, image, work, 4, kept))
        off.append(measure_vfu(tree, a, image, work, 4, blocked))
        say("   round %d: kept %.2f s, none %.2f s" % (r + 1, on[-1], off[-1]))
    with_records, without = statistics.median(on), statistics.median(off)
    bench = os.path.join(tree.build, "record_bench")
    if os.access(bench, os.X_OK):
        folder = tempfile.mkdtemp(dir=work)
        out = subprocess.run([bench, folder, "10000"], stdout=subprocess.PIPE, text=True,
                             check=True).stdout
        figures = dict(pair.split("=") for pair in out.split())
        row("records", "a record written (start and end, each synced)",
            float(figures["write_ms_per_record"]), None, "ms", "-", "10000 records")
        row("records", "10000 records read back", float(figures["read_all_ms"]), None, "ms",
            "-", "as vfu history reads them")
        send_s = float(figures["send_all_ms"]) / 1000.0
        row("records", "10000 waiting records sent to PostgreSQL", send_s, None, "s", "< 10 s",
            verdict(send_s < 10.0))
    else:
        say("   (record_bench is not in %s: bench/run.sh builds it)" % tree.build)
    per_unit = (with_records - without) / 4 * 1000.0
    row("records", "vfu upgrade: a record's cost per unit", per_unit, None, "ms", "-",
        "begin + end, each on the disk")
    ratio = with_records / without
    row("records", "vfu upgrade --all: records kept / none", with_records, without, "s",
        "<= 1.01", verdict(ratio <= 1.01), ratio)


def add_arguments(ap):
    ap.add_argument("--rounds", type=int, default=3)
    ap.add_argument("--units-only", default="tool,vfu,records",
                    help="any of tool, vfu, records, line (8 and 16 units)")
    ap.add_argument("--vfu", default=None, help="another vfu than the build tree's")
    ap.add_argument("--pace", choices=("real", "off"), default="real",
                    help="off: as fast as the emulation goes, which shows its own cost")


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--build", default=os.path.join(ROOT, "build"),
                    help="the build tree with usb_state_bus, emulated-libusb and vfu")
    ap.add_argument("--firmware", default=os.path.join(ROOT, "resources", "firmware.bin"))
    ap.add_argument("--old-firmware",
                    default=os.path.join(ROOT, "simulator", "old_firmware.bin"))
    add_arguments(ap)
    a = ap.parse_args()
    work = tempfile.mkdtemp(prefix="vfu-bench-units-")
    try:
        measure_units(a, os.path.abspath(a.build), work)
    finally:
        print_table()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
