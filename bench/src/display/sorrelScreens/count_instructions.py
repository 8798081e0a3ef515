#!/usr/bin/python3
"""The input settings screen's show beside its plain draw in instructions.

Runs the benchmark program under callgrind and prints the instructions of
its two timed parts (plainDrawOnce and showOnce) per call, from the calls
into them, and the show's as a multiple of the plain draw's: a figure a
loaded machine does not move, beside the benchmark's time.  (Counting only
inside the parts would lose the first call into each from the record.)

    count_instructions.py <build>/bench/src/display/sorrelScreens/bench_src_display_sorrelscreens
"""
import re
import subprocess
import sys
import tempfile
from pathlib import Path

PARTS = ("plainDrawOnce", "showOnce")


def inclusive_per_call(profile: Path) -> dict:
    """Calls and inclusive instructions of each part, from the calls into it."""
    names = {}
    calls = {p: 0 for p in PARTS}
    cost = {p: 0 for p in PARTS}
    callee = None
    pending = 0
    for line in profile.read_text().splitlines():
        m = re.match(r"(c?)fn=\((\d+)\)(?: (.*))?$", line)
        if m:
            if m.group(3):
                names[m.group(2)] = m.group(3)
            if m.group(1):
                name = names.get(m.group(2), "")
                callee = next((p for p in PARTS if p in name), None)
            continue
        m = re.match(r"calls=(\d+)", line)
        if m:
            pending = int(m.group(1)) if callee else 0
            continue
        if pending and callee:
            fields = line.split()
            if len(fields) >= 2:
                calls[callee] += pending
                cost[callee] += int(fields[1])
            pending = 0
            callee = None
    return {p: cost[p] / calls[p] for p in PARTS if calls[p] > 0}


def main() -> int:
    if len(sys.argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    with tempfile.TemporaryDirectory() as tmp:
        out = Path(tmp) / "callgrind.out"
        run = ["valgrind", "--tool=callgrind", "--compress-strings=yes", f"--callgrind-out-file={out}"]
        run += [sys.argv[1], "--benchmark_filter=PlainDrawOfTheScreen|ShowInputSettings", "--benchmark_min_time=0.01"]
        subprocess.run(run, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        per_call = inclusive_per_call(out)
    if len(per_call) != len(PARTS):
        print("a part was never called", file=sys.stderr)
        return 1
    plain, show = per_call["plainDrawOnce"], per_call["showOnce"]
    print(f"plain draw {plain:.0f} instructions, show {show:.0f}, show x plain draw {show / plain:.2f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
