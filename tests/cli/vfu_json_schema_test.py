#!/usr/bin/python3
"""vfu's JSON as a script reads it: every document that list, upgrade and verify print for
emulated units in every state is valid against the published schemas (docs/schema), and the
schemas are strict enough to reject a document that lost a key, gained one or holds a value a
script would not expect.

Usage: vfu_json_schema_test.py VFU STATE_BUS LIBUSB_DIR FIRMWARE_BIN OLD_FIRMWARE_BIN SCHEMA_DIR
"""
import copy
import json
import os
import subprocess
import sys
import tempfile

import jsonschema

VFU, STATE_BUS, LIBUSB_DIR, FIRMWARE, OLD_FIRMWARE, SCHEMA_DIR = sys.argv[1:7]
LIST_SCHEMA = "vfu-list.schema.json"
UNITS_SCHEMA = "vfu-units.schema.json"
failures = []


def check(name, condition, detail=""):
    print(("PASS   " if condition else "FAIL!  ") + name + ("" if condition else ": " + detail))
    if not condition:
        failures.append(name)


def validator(name):
    schemas = {}
    for file in (LIST_SCHEMA, UNITS_SCHEMA):
        with open(os.path.join(SCHEMA_DIR, file), encoding="utf-8") as f:
            schemas[file] = json.load(f)
        jsonschema.Draft202012Validator.check_schema(schemas[file])
    resolver = jsonschema.RefResolver(base_uri=name, referrer=schemas[name], store=schemas)
    return jsonschema.Draft202012Validator(schemas[name], resolver=resolver)


def errors_of(name, document):
    return [error.message for error in validator(name).iter_errors(document)]


class Bus:
    """The state-folder bus, driven through its command lines."""

    def __init__(self, arguments):
        self.process = subprocess.Popen([STATE_BUS] + arguments, stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, text=True)
        name, _, self.folder = self.process.stdout.readline().strip().partition("=")
        assert name == "VFU_EMULATED_USB", name

    def command(self, line):
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()
        answer = self.process.stdout.readline().strip()
        assert answer.startswith("ok"), line + ": " + answer

    def stop(self):
        self.process.stdin.close()
        self.process.wait(timeout=30)


def run_vfu(bus, runtime_dir, arguments):
    env = dict(os.environ, VFU_EMULATED_USB=bus.folder, LD_LIBRARY_PATH=LIBUSB_DIR,
               XDG_RUNTIME_DIR=runtime_dir)
    run = subprocess.run([VFU] + arguments, env=env, capture_output=True, timeout=300)
    return run.returncode, run.stdout


def documents_of_every_state(runtime_dir, blank_otp):
    """Five units: another product, an older revision, a blank identity area, the carried
    revision and an empty flash; each command's document and exit code."""
    bus = Bus(["--otp-type", "3", "--flash", FIRMWARE])
    try:
        for line in ("add-unit 4B31A0C2D9E7", "load-flash %s 1" % OLD_FIRMWARE,
                     "add-unit 58F2016A3C44", "load-otp %s 2" % blank_otp,
                     "add-unit 6A0C7E21B5D8", "load-flash %s 3" % FIRMWARE,
                     "add-unit 7D19B0E4C2A6"):
            bus.command(line)
        return [(arguments, LIST_SCHEMA if arguments[0] == "list" else UNITS_SCHEMA,
                 *run_vfu(bus, runtime_dir, arguments + ["--json"]))
                for arguments in (["list"], ["verify", "--all"], ["upgrade", "--all"],
                                  ["verify", "--all"])]
    finally:
        bus.stop()


def main():
    with tempfile.TemporaryDirectory() as scratch:
        blank_otp = os.path.join(scratch, "blank_otp.bin")
        with open(blank_otp, "wb") as f:
            f.write(b"\xff" * 512)
        runtime_dir = os.path.join(scratch, "runtime")
        os.mkdir(runtime_dir, 0o700)

        documents = documents_of_every_state(runtime_dir, blank_otp)
        empty = Bus(["--unplugged"])
        try:
            documents.append((["list"], LIST_SCHEMA,
                              *run_vfu(empty, runtime_dir, ["list", "--json"])))
            failed_code, failed_output = run_vfu(empty, runtime_dir,
                                                 ["verify", "-S", "DEADBEEF0000", "--json"])
        finally:
            empty.stop()

        # Another product and the blank identity area are refused, so upgrade and verify
        # end with 1; the listing of no unit with 2.
        expected_exits = [0, 1, 1, 1, 2]
        for (arguments, schema, code, output), expected in zip(documents, expected_exits):
            name = " ".join(arguments) + " --json"
            check(name + ": exit code", code == expected, "%d, not %d" % (code, expected))
            try:
                document = json.loads(output)
            except ValueError as error:
                check(name + ": parses", False, str(error))
                continue
            problems = errors_of(schema, document)
            check(name + ": valid", not problems, "; ".join(problems))

        listing = json.loads(documents[0][3])
        needs = sorted(unit["needs"] for unit in listing["units"])
        check("list names every state", needs ==
              ["another product", "blank OTP", "current", "upgrade", "upgrade"], str(needs))
        upgraded = json.loads(documents[2][3])
        results = sorted(unit["result"] for unit in upgraded["units"])
        check("upgrade ends each unit", results ==
              ["refused", "refused", "upgraded", "upgraded", "verified"], str(results))

        # A failure before any unit still gives a document, with the reason.
        try:
            failure = json.loads(failed_output)
            problems = errors_of(UNITS_SCHEMA, failure)
            check("failed verify --json: valid", not problems, "; ".join(problems))
            check("failed verify --json: says why", "DEADBEEF0000" in failure.get("error", ""),
                  str(failure))
            # The carried image was read before the bus: the failure names it.
            check("failed verify --json: names the carried firmware",
                  failure.get("carried") == listing["carried"], str(failure))
        except ValueError as error:
            check("failed verify --json: parses", False, str(error))
        check("failed verify --json: exit code", failed_code == 1, str(failed_code))

        # The schemas hold what a script relies on: a mutated document is rejected.
        mutations = [
            ("unit without serial", LIST_SCHEMA, listing, lambda d: d["units"][0].pop("serial")),
            ("unit with an extra key", LIST_SCHEMA, listing,
             lambda d: d["units"][0].update(colour="red")),
            ("unknown need", LIST_SCHEMA, listing, lambda d: d["units"][0].update(needs="soon")),
            ("written in part without what to do", LIST_SCHEMA, listing,
             lambda d: next(unit for unit in d["units"] if unit["needs"] == "current")
             .update(needs="upgrade", written_in_part=True)),
            ("result without its mismatch flag", UNITS_SCHEMA, upgraded,
             lambda d: d["units"][0].pop("written_after_mismatch")),
            ("revision as a number", LIST_SCHEMA, listing,
             lambda d: d["carried"].update(revision=2)),
            ("unknown result", UNITS_SCHEMA, upgraded, lambda d: d["units"][0].update(result="ok")),
            ("failure without reason", UNITS_SCHEMA, upgraded,
             lambda d: d["units"][0].update(result="failed", reason=None)),
            ("negative time", UNITS_SCHEMA, upgraded, lambda d: d["units"][0].update(seconds=-1)),
            ("no format", LIST_SCHEMA, listing, lambda d: d.pop("format")),
            ("another format", UNITS_SCHEMA, upgraded, lambda d: d.update(format=2)),
            ("no carried without an error", UNITS_SCHEMA, upgraded,
             lambda d: d.update(carried=None)),
        ]
        for name, schema, document, mutate in mutations:
            mutated = copy.deepcopy(document)
            mutate(mutated)
            check("rejects " + name, bool(errors_of(schema, mutated)), "accepted")

    print("Totals: %d failed" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
