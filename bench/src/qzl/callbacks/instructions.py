#!/usr/bin/python3
"""Instructions of one redraw of the second System menu through the menu
engine and by hand, counted by callgrind in one run of the redraw benchmark,
and their ratio (the figure the benchmark's counter "of hand redraw" gives in
wall time, which a shared PC makes noisy).

    instructions.py [--valgrind PATH] BENCH_PROGRAM
        BENCH_PROGRAM: <build>/bench/src/qzl/callbacks/bench_qzl_callbacks_redraw
"""
import argparse
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../../support"))
import callgrind_calls  # noqa: E402

ENGINE = "(anonymous namespace)::engineRedraw()"
HAND = "(anonymous namespace)::handRedraw((anonymous namespace)::HandRedraw const&)"


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--valgrind", default="valgrind")
    ap.add_argument("program")
    args = ap.parse_args()
    counts = callgrind_calls.run(args.valgrind, [args.program, "--benchmark_min_time=0.05"], [ENGINE, HAND])
    print(f"{'hand redraw':>12}{'engine':>12}{'of hand redraw':>16}")
    print(f"{counts[HAND]:>12.0f}{counts[ENGINE]:>12.0f}{counts[ENGINE] / counts[HAND]:>16.3f}")


if __name__ == "__main__":
    main()
