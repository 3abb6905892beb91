"""The table that every measurement of bench/ adds its figures to: each figure beside its
reference, their ratio, the goal and whether it was met. The measurement scripts import it; it
imports none of them."""

import statistics

rows = []  # (section, figure, value, reference, ratio text, goal, verdict)


def say(text=""):
    print(text, flush=True)


def median(values):
    return statistics.median(values)


def row(section, figure, value, reference, unit, goal, verdict, ratio=None):
    if ratio is None and reference:
        ratio = value / reference
    ratio_text = "%.2fx" % ratio if ratio is not None else "-"

    def text(x):
        number = ("%.0f" % x) if abs(x) >= 100 else ("%.3g" % x)
        return (number + " " + unit) if unit else number

    rows.append((section, figure, text(value),
                 text(reference) if reference is not None else "-",
                 ratio_text, goal, verdict))


def verdict(ok):
    return "met" if ok else "MISSED"


def print_table():
    say()
    say("%-15s %-52s %14s %14s %8s %16s  %s"
        % ("area", "figure", "value", "reference", "ratio", "goal", "verdict"))
    say("-" * 136)
    for r in rows:
        say("%-15s %-52s %14s %14s %8s %16s  %s" % r)
