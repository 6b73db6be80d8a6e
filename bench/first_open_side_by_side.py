#!/usr/bin/env python3
"""Two builds of quillet_first_open side by side: fresh figures on a virtual machine vary by
several times between runs minutes apart, so an old and a new build are compared in the same
minutes. Each round starts each build without a file and with it (the order swapped every
round, each start in a home and runtime folder of its own) and counts the difference.

usage: first_open_side_by_side.py ROUNDS OLD_BINARY NEW_BINARY FILE...
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time


def start(binary, file):
    """Milliseconds from before the start to the first paint, and VmHWM in MB."""
    with tempfile.TemporaryDirectory() as home:
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen", HOME=home)
        for xdg in ("XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME",
                    "XDG_RUNTIME_DIR"):
            folder = os.path.join(home, xdg)
            os.makedirs(folder, mode=0o700)
            env[xdg] = folder
        before = time.monotonic_ns()
        p = subprocess.run([binary] + ([file] if file else []), env=env, capture_output=True,
                           timeout=120)
        words = p.stdout.split()
        if len(words) != 4 or words[0] != b"painted":
            sys.exit(f"{binary} did not paint: {p.stderr.decode(errors='replace')}")
        return (int(words[1]) - before) / 1e6, int(words[2]) / 1024


def main():
    if len(sys.argv) < 5:
        sys.exit(__doc__)
    rounds = int(sys.argv[1])
    builds = {"old": sys.argv[2], "new": sys.argv[3]}
    print("load average", " ".join(open("/proc/loadavg").read().split()[:3]))
    for file in sys.argv[4:]:
        opens = {name: [] for name in builds}
        hwm = {name: 0.0 for name in builds}
        for r in range(rounds):
            for name in (list(builds) if r % 2 == 0 else list(builds)[::-1]):
                empty, _ = start(builds[name], None)
                opened, peak = start(builds[name], file)
                opens[name].append(opened - empty)
                hwm[name] = max(hwm[name], peak)
        print(os.path.basename(file), "  ".join(
            f"{name}: median {statistics.median(v):.0f} ms "
            f"[{' '.join(f'{x:.0f}' for x in v)}], VmHWM {hwm[name]:.0f} MB"
            for name, v in opens.items()))
    print("load average", " ".join(open("/proc/loadavg").read().split()[:3]))


if __name__ == "__main__":
    main()
