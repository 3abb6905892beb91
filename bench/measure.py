#!/usr/bin/env python3
"""The measurements of bench/run.sh: each figure beside its reference and their ratio.

Times are taken here, when a line of the program's standard error arrives (the log lines of
-l, or Qt's default output without it); the program itself is not changed. Ratios measured
back to back count; absolute times on a shared, noisy machine do not.
"""

import argparse
import os
import random
import resource
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import units_per_hour  # noqa: E402
from children import Child, Emulator, Tree  # noqa: E402
from results_table import median, print_table, row, say, verdict  # noqa: E402

CLK_TCK = os.sysconf("SC_CLK_TCK")


def stat_times(pid):
    """utime+stime of the process and cutime+cstime of its waited-for children, in seconds."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    # fields[0] is the state (field 3); utime is field 14.
    utime, stime, cutime, cstime = (int(x) for x in fields[11:15])
    return (utime + stime) / CLK_TCK, (cutime + cstime) / CLK_TCK


def vm_hwm_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def children_cpu():
    r = resource.getrusage(resource.RUSAGE_CHILDREN)
    return r.ru_utime + r.ru_stime


# ---------------------------------------------------------------------------------------------
# 1. Start-up


# The program's own start-up lines that close each stage, in order (Qt's default output).
STAGES = [
    ("libraries, static objects, QApplication, options", r"Initial value of 'simulator::use'"),
    ("application fonts", r"Load/set default font"),
    ("log hub (LogWindow)", r"Will use (real device|simulator)"),
    ("resources unpacked", r'Extracted +"dfu-util.exe"'),
    ("execution test (dfu-util -V)", r"Result of execution test"),
    ("desired FW_Info read", r"Desired \(embedded\)"),
    ("settings and main window built", r"SM_A created"),
    ("worker, flow, wiring", r"SM_B: Add connections"),
    ("event loop: window shown, image checked, flow started", r"Starting sm_A"),
]


def stage_times(child):
    times, last = [], 0.0
    for _, pattern in STAGES:
        t, _ = child.wait_line(pattern, 1, after=0)
        times.append(t - last)
        last = t
    return times


PAINTED = r"bench: window painted"


def first_paint(argv, env, timeout=30):
    """Starts a floor program, returns the time of its window's first paint and stops it."""
    child = Child(argv, env)
    t, _ = child.wait_line(PAINTED, timeout)
    child.stop()
    return t


def measure_startup(a, env):
    say("== 1. Start-up (offscreen, real-device mode, no unit), %d runs each, interleaved" % a.runs)
    say("   (to the first paint of the window; the program is the probe, app/main.cpp plus the"
        " report)")
    program, flow, minimal, labelled, fair, stages = [], [], [], [], [], []
    exec_test = []
    for i in range(a.runs + 1):  # the first round warms the caches and is not counted
        tm = first_paint([a.minimal], env)
        tl = first_paint([a.minimal, "--label"], env)
        tf = first_paint([a.fair_floor], env)
        p = Child([a.probe], env)
        tp, _ = p.wait_line(PAINTED, 60)
        tflow, _ = p.wait_line(r"Starting sm_A", 60, after=0)
        ts, _ = p.wait_line(r'Start .*"-V"', 1, after=0)
        tr, _ = p.wait_line(r"Result of execution test", 1, after=0)
        st = stage_times(p)
        p.stop()
        if i == 0:
            continue
        minimal.append(tm)
        labelled.append(tl)
        fair.append(tf)
        stages.append(st)
        program.append(tp)
        flow.append(tflow)
        exec_test.append(tr - ts)
        say("   run %d: program %.0f ms (flow started %.0f ms, execution test %.0f ms), minimal "
            "%.0f ms, minimal with a text label %.0f ms, fair floor %.0f ms"
            % (i, tp * 1000, tflow * 1000, (tr - ts) * 1000, tm * 1000, tl * 1000, tf * 1000))
    mp, mm, me = median(program), median(minimal), median(exec_test)
    ml, mf, mflow = median(labelled), median(fair), median(flow)
    say("   stages of the program's start-up (median ms, from the arrival of its own lines):")
    for k, (name, _) in enumerate(STAGES):
        say("     %6.1f  %s" % (median([st[k] for st in stages]) * 1000, name))
    say("     (to the first paint: minimal %.1f ms, fair floor %.1f ms)" % (mm * 1000, mf * 1000))
    row("start-up", "process start to window painted (median)", mp * 1000, mm * 1000, "ms",
        "<= 1.5x", verdict(mp <= 1.5 * mm))
    row("start-up", "  vs the fair floor (same picture, fonts, labels)", mp * 1000, mf * 1000,
        "ms", "<= 1.2x", verdict(mp <= 1.2 * mf))
    row("start-up", "  process start to the flow started", mflow * 1000, None, "ms", "-",
        "reported apart")
    row("start-up", "  of which the execution test (dfu-util -V)", me * 1000, None, "ms", "-",
        "reported apart")
    row("start-up", "  program without the execution test", (mp - me) * 1000, mf * 1000, "ms",
        "-", "for the analysis")
    row("start-up", "  program vs a minimal window that shows text", mp * 1000, ml * 1000, "ms",
        "-", "for the analysis")


# ---------------------------------------------------------------------------------------------
# 2. Idle


def measure_idle(a, env):
    say("== 2. Idle: real-device mode, empty bus, %d s after a %d s settling time"
        % (a.idle_seconds, 3))
    p = Child([a.program], env)
    p.wait_line(r"Starting sm_A", 60)
    time.sleep(3)
    own0, kids0 = stat_times(p.proc.pid)
    t0 = time.monotonic()
    time.sleep(a.idle_seconds)
    own1, kids1 = stat_times(p.proc.pid)
    t1 = time.monotonic()
    hwm = vm_hwm_kib(p.proc.pid)
    p.stop()
    minutes = (t1 - t0) / 60.0
    own_per_min = (own1 - own0) / minutes
    kids_per_min = (kids1 - kids0) / minutes

    # The reference: the same listing at the same schedule (500 ms sleep, then the listing),
    # run by a bare loop; its children's CPU is what the listing runs cost.
    listing = [a.dfu_util, "-d", "0483", "-l"]
    c0 = children_cpu()
    t0 = time.monotonic()
    runs = 0
    while time.monotonic() - t0 < a.idle_seconds:
        time.sleep(0.5)
        subprocess.run(listing, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        runs += 1
    ref_minutes = (time.monotonic() - t0) / 60.0
    ref_kids_per_min = (children_cpu() - c0) / ref_minutes

    # Memory floor: the minimal program, idle for as long as the program had settled.
    m = Child([a.minimal], env)
    m.wait_line(r"Starting sm_A", 30)
    time.sleep(3)
    hwm_min = vm_hwm_kib(m.proc.pid)
    m.stop()

    say("   program: own %.3f s/min, children %.3f s/min; bare listing loop: %d listings, "
        "children %.3f s/min" % (own_per_min, kids_per_min, runs, ref_kids_per_min))
    own_pct = own_per_min / 60.0 * 100.0
    row("idle", "program's own CPU, % of one core", own_pct, None, "%", "<= 1 %",
        verdict(own_pct <= 1.0))
    row("idle", "dfu-util children's CPU, s per minute", kids_per_min, ref_kids_per_min, "s",
        "-", "listing runs at the poll rate")
    row("idle", "peak RSS (VmHWM) vs minimal program", hwm / 1024.0, hwm_min / 1024.0, "MiB",
        "<= 2x", verdict(hwm <= 2 * hwm_min))


# ---------------------------------------------------------------------------------------------
# 3a. Appearance to status text


def direct(argv, env):
    return subprocess.run(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def identification_reference(a, env, work):
    """One idle sleep, one listing and the two identification uploads, run directly."""
    otp = os.path.join(work, "otp.bin")
    info = os.path.join(work, "fw_info.bin")
    for f in (otp, info):
        if os.path.exists(f):
            os.remove(f)
    t0 = time.monotonic()
    time.sleep(0.5)
    direct([a.dfu_util, "-d", "0483", "-l"], env)
    direct([a.dfu_util, "-d", "0483", "-a", "2", "-s", "0x1FFF7800:512", "-U", otp], env)
    direct([a.dfu_util, "-d", "0483", "-a", "0", "-s", "0x08000000:2048", "-U", info], env)
    return time.monotonic() - t0


def measure_appearance(a, env, work):
    say("== 3a. Unit appearance to status text (emulated unit, real dfu-util), %d plugs"
        % a.plugs)
    emu = Emulator(a.emulator, ["--unplugged", "--flash", a.old_firmware])
    try:
        penv = emu.child_env(env)
        p = Child([a.program, "-l"], penv)
        t_start, _ = p.wait_line(r"Starting sm_A", 60)
        time.sleep(2)
        rng = random.Random(7)
        latencies = []
        for i in range(a.plugs):
            time.sleep(rng.uniform(0, 1.0))  # a random phase of the poll cycle
            t_plug = p.now()
            emu.command("plug")
            t_shown, _ = p.wait_line(r"SM_B: /sig_DifferingRevision", 20, after=t_plug)
            latencies.append(t_shown - t_plug)
            emu.command("unplug")
            p.wait_line(r"SM_B: entered B1", 20, after=t_shown)
            time.sleep(1.0)
        p.stop()
        emu.command("plug")
        refs = [identification_reference(a, emu.child_env(env), work) for _ in range(a.plugs)]
    finally:
        emu.close()
    say("   program: %s ms; reference: %s ms"
        % (" ".join("%.0f" % (x * 1000) for x in latencies),
           " ".join("%.0f" % (x * 1000) for x in refs)))
    lp, lr = median(latencies), median(refs)
    row("latency", "unit appears -> status text (median)", lp * 1000, lr * 1000, "ms",
        "<= ref + 100 ms", verdict(lp <= lr + 0.1))
    row("latency", "  worst of the plugs", max(latencies) * 1000, lr * 1000, "ms", "-",
        "random poll phase")


# ---------------------------------------------------------------------------------------------
# 3b and 4. Click to "Done", and the GUI thread's longest stall


def upgrade_reference(a, env, work):
    """The program's dfu-util sequence from the click to the verification, with the sleeps
    that the poll schedule mandates, run by a bare loop against a fresh emulated unit."""
    emu = Emulator(a.emulator, ["--flash", a.old_firmware])
    try:
        e = emu.child_env(env)
        upload = os.path.join(work, "uploaded_FW.bin")
        otp = os.path.join(work, "otp.bin")
        info = os.path.join(work, "fw_info.bin")
        for f in (upload, otp, info):
            if os.path.exists(f):
                os.remove(f)
        size = os.path.getsize(a.firmware)
        t0 = time.monotonic()
        time.sleep(1.0)  # a request is taken up at most one poll sleep after the click
        direct([a.dfu_util, "-d", "0483", "-a", "0", "-s", "0x08000000:leave", "-D",
                a.firmware], e)
        while True:  # back through the idle rhythm until the unit is listed again
            time.sleep(0.5)
            out = subprocess.run([a.dfu_util, "-d", "0483", "-l"], env=e,
                                 stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout
            if b"Found DFU: [0483:df11]" in out:
                break
        direct([a.dfu_util, "-d", "0483", "-a", "2", "-s", "0x1FFF7800:512", "-U", otp], e)
        direct([a.dfu_util, "-d", "0483", "-a", "0", "-s", "0x08000000:2048", "-U", info], e)
        time.sleep(1.0)  # the poll sleep before the verification request is taken up
        direct([a.dfu_util, "-d", "0483", "-a", "0", "-s", "0x08000000:%d" % size, "-U",
                upload], e)
        with open(a.firmware, "rb") as f1, open(upload, "rb") as f2:
            same = f1.read() == f2.read()
        elapsed = time.monotonic() - t0
    finally:
        emu.close()
    if not same:
        raise RuntimeError("reference: read-back differs from the firmware")
    return elapsed


def probe_run(a, env):
    emu = Emulator(a.emulator, ["--flash", a.old_firmware])
    try:
        penv = emu.child_env(env)
        penv["VFU_BENCH_CLICK"] = "1"
        penv["VFU_BENCH_TIMEOUT_MS"] = "120000"
        p = Child([a.probe, "-l"], penv)
        t_click, _ = p.wait_line(r"Install clicked", 60)
        t_done, _ = p.wait_line(r"SM_B: /sig_FwMatches|SM_B: /sig_FwDiffers", 120, after=t_click)
        _, result = p.wait_line(r"^bench-probe:", 30, after=t_click)
        # The probe ends itself after its report, through the program's own stop.
        p.proc.wait(30)
        p.stop()
    finally:
        emu.close()
    fields = dict(kv.split("=", 1) for kv in result.split()[1:])
    return (t_done - t_click, int(fields["max_gap_ms"]), int(fields["at_ms"]),
            float(fields["cpu_ms"]), fields["outcome"])


def measure_upgrade(a, env, work):
    say("== 3b/4. Click to \"Done\" and the longest GUI stall (emulated unit), %d upgrades"
        % a.upgrades)
    clicks, gaps, refs, busy = [], [], [], []
    for i in range(a.upgrades):
        c, g, at, cpu, outcome = probe_run(a, env)
        r = upgrade_reference(a, env, work)
        say("   run %d: click->Done %.0f ms (%s), longest stall %d ms at %.1f s with %.1f ms of "
            "GUI-thread CPU; reference %.0f ms"
            % (i + 1, c * 1000, outcome, g, at / 1000.0, cpu, r * 1000))
        busy.append(cpu)
        if outcome != "B6":
            raise RuntimeError("the upgrade did not end in B6 but %s" % outcome)
        clicks.append(c)
        gaps.append(g)
        refs.append(r)
    # The noise floor of a 10 ms timer in an idle event loop on this machine.
    m = Child([a.minimal, "--probe-ms", str(int(median(clicks) * 1000))], env)
    _, line = m.wait_line(r"^bench-probe:", 120)
    m.stop()
    floor = int(line.split("=")[1])
    cp, cr = median(clicks), median(refs)
    row("latency", "click -> \"Done\" (median)", cp * 1000, cr * 1000, "ms", "<= 1.10x",
        verdict(cp <= 1.10 * cr))
    worst = gaps.index(max(gaps))
    row("responsiveness", "longest GUI stall during an upgrade (worst run)", max(gaps),
        floor, "ms", "<= 50 ms", verdict(max(gaps) <= 50))
    row("responsiveness", "  GUI-thread CPU within that stall", busy[worst], None, "ms", "-",
        "work in the GUI thread" if busy[worst] > 40 else "thread not scheduled")
    row("responsiveness", "  median of the runs' longest stalls", median(gaps), floor, "ms",
        "-", "for the analysis")


# ---------------------------------------------------------------------------------------------


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--program", required=True)
    ap.add_argument("--probe", required=True)
    ap.add_argument("--minimal", required=True)
    ap.add_argument("--fair-floor", required=True)
    ap.add_argument("--emulator", default="")
    ap.add_argument("--dfu-util", default="/usr/bin/dfu-util")
    ap.add_argument("--firmware", required=True)
    ap.add_argument("--old-firmware", required=True)
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--idle-seconds", type=int, default=30)
    ap.add_argument("--plugs", type=int, default=5)
    ap.add_argument("--upgrades", type=int, default=3)
    ap.add_argument("--build-tree", default="",
                    help="the tree with usb_state_bus, emulated-libusb and vfu (part units)")
    ap.add_argument("--only", default="startup,idle,appearance,upgrade,units")
    units_per_hour.add_arguments(ap)
    a = ap.parse_args()

    work = tempfile.mkdtemp(prefix="vfu-bench-")
    env = dict(os.environ)
    env["QT_QPA_PLATFORM"] = "offscreen"
    env["TMPDIR"] = work  # the program's working directories land here and go with it
    xdg = os.path.join(work, "xdg")
    os.mkdir(xdg, 0o700)
    env["XDG_RUNTIME_DIR"] = xdg
    env.pop("LD_PRELOAD", None)
    env.pop("UMOCKDEV_DIR", None)
    only = set(a.only.split(","))
    try:
        if "startup" in only:
            measure_startup(a, env)
        if "idle" in only:
            measure_idle(a, env)
        if a.emulator and os.access(a.emulator, os.X_OK):
            if "appearance" in only:
                measure_appearance(a, env, work)
            if "upgrade" in only:
                measure_upgrade(a, env, work)
        else:
            say("== 3/4 skipped: no emulated unit (%s)" % (a.emulator or "not built"))
        if "units" in only:
            try:
                Tree(a.build_tree)
            except RuntimeError as e:
                say("== 5 skipped: %s" % e)
            else:
                units_per_hour.measure_units(a, a.build_tree, work)
    finally:
        print_table()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
