#!/usr/bin/python3
"""The input settings screen's show beside its plain draw in instructions.

Runs the benchmark program under callgrind and prints the instructions of
its two timed parts (plainDrawOnce and showOnce) per call, from the calls
into them, and the show's as a multiple of the plain draw's: a figure a
loaded machine does not move, beside the benchmark's time.  (Counting only
inside the parts would lose the first call into each from the record.)

    count_instructions.py <build>/bench/src/display/sorrelScreens/bench_src_display_sorrelscreens
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../../support"))
import callgrind_calls  # noqa: E402

PARTS = ("(anonymous namespace)::plainDrawOnce", "(anonymous namespace)::showOnce")


def main() -> int:
    if len(sys.argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    argv = [sys.argv[1], "--benchmark_filter=PlainDrawOfTheScreen|ShowInputSettings", "--benchmark_min_time=0.01"]
    counts = callgrind_calls.run("valgrind", argv, PARTS)
    plain, show = (counts[p] for p in PARTS)
    print(f"plain draw {plain:.0f} instructions, show {show:.0f}, show x plain draw {show / plain:.2f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
