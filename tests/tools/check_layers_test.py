#!/usr/bin/env python3
"""The layer check fails on each kind of include it exists to stop, and passes a clean tree."""

import subprocess
import sys
import tempfile
from pathlib import Path

CHECK = Path(__file__).resolve().parents[2] / "tools" / "check_layers.py"

CLEAN = {
    "app/Main.cpp": '#include "editing/Find.h"\n#include "documents/Doc.h"\n',
    "editing/Find.h": "",
    "editing/Find.cpp": '#include "editing/Find.h"\n#include "documents/Doc.h"\n',
    "editing/Box.h": "class Box : public QDialog {};\n",
    "editing/Box.cpp": '#include "editing/Box.h"\n#include "editing/Find.h"\n',
    "documents/Doc.h": '#include "platform/Seam.h"\n#include "textbox/View.h"\n',
    "documents/Doc.cpp": '#include "documents/Doc.h"\n#include "Generated.h"\n',
    "platform/Seam.h": "",
    "textbox/View.h": "",
    "textbox/View.cpp": '#include "textbox/View.h"\n#include <QWidget>\n',
}

# name: (file, text added to it, what the message must say)
BROKEN = {
    "documents includes app": ("documents/Doc.cpp", '#include "app/Main.h"\n', "app/Main.h"),
    "documents includes a command": ("documents/Doc.cpp", '#include "editing/Find.h"\n',
                                     "editing/Find.h"),
    "command includes another command": ("editing/Find.cpp", '#include "files/Open.h"\n',
                                         "files/Open.h"),
    "textbox includes platform": ("textbox/View.cpp", '#include "platform/Seam.h"\n',
                                  "platform/Seam.h"),
    "platform includes textbox": ("platform/Seam.h", '#include "textbox/View.h"\n',
                                  "textbox/View.h"),
    "a command includes its dialog": ("editing/Find.cpp", '#include "editing/Box.h"\n',
                                      "circle through a dialog: editing/Box -> editing/Find"),
    "an unknown folder": ("extra/Thing.cpp", '#include "documents/Doc.h"\n', "extra/"),
}


def run(tree):
    with tempfile.TemporaryDirectory() as d:
        for name, text in tree.items():
            path = Path(d) / name
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(text)
        for extra in ("app/Main.h", "files/Open.h"):
            (Path(d) / extra).parent.mkdir(parents=True, exist_ok=True)
            (Path(d) / extra).touch()
        r = subprocess.run([sys.executable, str(CHECK), d], capture_output=True, text=True)
        return r.returncode, r.stdout + r.stderr


def main():
    failures = []
    code, out = run(CLEAN)
    if code != 0:
        failures.append(f"clean tree: exit {code}\n{out}")
    for name, (file, text, expected) in BROKEN.items():
        tree = dict(CLEAN)
        tree[file] = tree.get(file, "") + text
        code, out = run(tree)
        if code != 1 or expected not in out:
            failures.append(f"{name}: exit {code}, expected a message with {expected!r}\n{out}")
    for f in failures:
        print("FAIL", f)
    print(f"{len(BROKEN) + 1 - len(failures)} of {len(BROKEN) + 1} cases pass")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
