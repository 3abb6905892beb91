#!/usr/bin/python3
"""vfu history --json as a script reads it: every line that vfu prints for records in every
state is valid against the published schema (docs/schema/vfu-history.schema.json), and the
schema is strict enough to reject a line that lost a key, gained one or holds a value a script
would not expect.

Usage: vfu_history_schema_test.py VFU HISTORY_FIXTURE SCHEMA_DIR
"""
import copy
import json
import os
import subprocess
import sys
import tempfile

import jsonschema

VFU, FIXTURE, SCHEMA_DIR = sys.argv[1:4]
failures = []


def check(name, condition, detail=""):
    print(("PASS   " if condition else "FAIL!  ") + name + ("" if condition else ": " + detail))
    if not condition:
        failures.append(name)


def main():
    with open(os.path.join(SCHEMA_DIR, "vfu-history.schema.json"), encoding="utf-8") as f:
        schema = json.load(f)
    jsonschema.Draft202012Validator.check_schema(schema)
    validator = jsonschema.Draft202012Validator(schema)

    def errors_of(document):
        return [error.message for error in validator.iter_errors(document)]

    with tempfile.TemporaryDirectory() as data_home:
        records = os.path.join(data_home, "vantelo-firmware-upgrade", "records.sqlite")
        fixture = subprocess.run([FIXTURE, records], capture_output=True, text=True, timeout=60)
        check("fixture written", fixture.returncode == 0, fixture.stderr)
        env = dict(os.environ, XDG_DATA_HOME=data_home)
        run = subprocess.run([VFU, "history", "--json"], env=env, capture_output=True,
                             timeout=60)
        csv = subprocess.run([VFU, "history", "--csv"], env=env, capture_output=True,
                             timeout=60)
    # The schema lists the keys in the order of the CSV's columns, which the program makes from
    # its one table of the record's fields: a field added there and not here is found.
    header = csv.stdout.decode("utf-8").splitlines()[:1]
    check("the schema's keys are the CSV's columns",
          header and ["format"] + header[0].split(",") == schema["required"],
          "%s against %s" % (header, schema["required"]))
    check("every key the schema requires it describes",
          sorted(schema["required"]) == sorted(schema["properties"]), "")
    check("vfu history --json: exit code", run.returncode == 0, str(run.returncode))
    lines = run.stdout.decode("utf-8").splitlines()
    documents = []
    for number, line in enumerate(lines, 1):
        try:
            documents.append(json.loads(line))
        except ValueError as error:
            check("line %d parses" % number, False, str(error))
            continue
        problems = errors_of(documents[-1])
        check("line %d (%s) valid" % (number, documents[-1].get("result")), not problems,
              "; ".join(problems))
    results = sorted(document["result"] for document in documents)
    check("every way an attempt ends", results ==
          ["cut", "failed", "interrupted", "refused", "upgraded"], str(results))
    if len(documents) < 5:
        print("Totals: %d failed" % (len(failures) + 1))
        return 1
    upgraded, failed, refused, _, interrupted = documents[:5]

    # The schema holds what a script relies on: a mutated line is rejected.
    mutations = [
        ("no id", upgraded, lambda d: d.pop("id")),
        ("an extra key", upgraded, lambda d: d.update(colour="red")),
        ("unknown result", upgraded, lambda d: d.update(result="ok")),
        ("another format", upgraded, lambda d: d.update(format=2)),
        ("local time", upgraded, lambda d: d.update(started="2025-03-04T10:00:00.250+01:00")),
        ("time without milliseconds", upgraded, lambda d: d.update(started="2025-03-04T09:00:00Z")),
        ("negative phase", failed, lambda d: d.update(write_ms=-1)),
        ("offset as text", failed, lambda d: d.update(first_difference="0x3a2f0")),
        ("empty text for unknown", refused, lambda d: d.update(revision_before="")),
        ("digest in capitals", upgraded, lambda d: d.update(image_sha256="A" * 64)),
        ("ended without an end time", failed, lambda d: d.update(ended=None)),
        ("interrupted with an end", interrupted,
         lambda d: d.update(ended="2025-03-04T09:05:00.000Z", seconds=60)),
        ("sent as text", upgraded, lambda d: d.update(sent="yes")),
    ]
    for name, document, mutate in mutations:
        mutated = copy.deepcopy(document)
        mutate(mutated)
        check("rejects " + name, bool(errors_of(mutated)), "accepted")

    print("Totals: %d failed" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
