#!/usr/bin/python3
"""Instructions of one program message through either side of the parser
benchmark, counted by callgrind (which the PC's load does not change).

Each message's benchmark runs once under callgrind; the count of a side is
what its parse calls cost, themselves and everything they call (the stream,
the checking evaluator, the formatter), over the number of those calls.
The ratio is the baseline's count over the current parser's.

    instructions.py [--valgrind PATH] BENCH_PROGRAM
        BENCH_PROGRAM: <build>/bench/qzl/scpi/bench_qzl_scpi
"""
import argparse
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../support"))
import callgrind_calls  # noqa: E402

MESSAGES = ["Idn", "AverageCountAndInitiate", "FetchReading", "FrequencyTable100Values"]
# The parse entry of either side, as the linker names it (the baseline's
# copy carries the prefix of bench/qzl/scpi/frozen_baseline/prefix_symbols.py).
CURRENT = "_Z10scpi_parseP11Scpi_HandlePPv"
BASELINE = "asItWas_" + CURRENT


def count(valgrind, program, message):
    try:
        return callgrind_calls.run(valgrind, [program, f"--benchmark_filter=^BM_{message}/", "--benchmark_min_time=0.05"],
                                   [BASELINE, CURRENT], demangle=False)
    except SystemExit as e:
        sys.exit(f"{message}: {e}")


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--valgrind", default="valgrind")
    ap.add_argument("program")
    args = ap.parse_args()
    print(f"{'message':<26}{'baseline':>12}{'current':>12}{'x baseline':>12}")
    for message in MESSAGES:
        r = count(args.valgrind, args.program, message)
        print(f"{message:<26}{r[BASELINE]:>12.0f}{r[CURRENT]:>12.0f}{r[BASELINE] / r[CURRENT]:>12.2f}")


if __name__ == "__main__":
    main()
