#!/usr/bin/env python3
"""The layout check itself, on small trees of its own: what it lets through and what it names,
then on the program's own tree."""
import pathlib
import sys
import tempfile
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).parent))
import include_layout  # noqa: E402

SOURCE_ROOT = pathlib.Path(__file__).parents[2]


def tree(files):
    """A temporary tree of {path: text}; the caller cleans it up."""
    folder = tempfile.TemporaryDirectory()
    for path, text in files.items():
        p = pathlib.Path(folder.name, path)
        p.parent.mkdir(parents=True, exist_ok=True)
        p.write_text(text)
    return folder


class IncludeLayoutTest(unittest.TestCase):
    CASES = {
        "down the floors": ({"cli/a.cpp": '#include "base/b.h"\n#include "dfu/c.h"\n'}, []),
        "own folder and system headers": (
            {"base/a.cpp": '#include "base/a.h"\n#include <QString>\n'}, []),
        "up a floor": ({"dfu/a.cpp": '\n#include "base/work_dir.h"\n'}, [("dfu/a.cpp", 2, "base")]),
        "sideways between the front ends": (
            {"cli/a.h": '#include "app/options.h"\n'}, [("cli/a.h", 1, "app")]),
        "sideways on the bottom floor": (
            {"records/a.cpp": '#include "device/fw_info.h"\n'}, [("records/a.cpp", 1, "device")]),
        "tests may include anything": ({"tests/a.cpp": '#include "app/options.h"\n'}, []),
    }

    def test_cases(self):
        for name, (files, expected) in self.CASES.items():
            with self.subTest(name), tree(files) as root:
                found = include_layout.wrong_includes(pathlib.Path(root))
                self.assertEqual([(str(p), n, t) for p, n, t in found], expected)

    def test_program_tree(self):
        found = include_layout.wrong_includes(SOURCE_ROOT)
        self.assertEqual(found, [], "\n".join(f"{p}:{n}: includes {t}/" for p, n, t in found))


if __name__ == "__main__":
    unittest.main()
