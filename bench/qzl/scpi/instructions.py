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
import subprocess
import sys
import tempfile

MESSAGES = ["Idn", "AverageCountAndInitiate", "FetchReading", "FrequencyTable100Values"]
# The parse entry of either side, as the linker names it (the baseline's
# copy carries the prefix of bench/qzl/scpi/frozen_baseline/prefix_symbols.py).
CURRENT = "_Z10scpi_parseP11Scpi_HandlePPv"
BASELINE = "asItWas_" + CURRENT


def parse_calls(path, functions):
    """{function: (calls, inclusive instructions)} from a callgrind file
    written without name and position compression."""
    totals = {f: [0, 0] for f in functions}
    with open(path) as f:
        lines = f.read().splitlines()
    for i, line in enumerate(lines):
        if not line.startswith("cfn="):
            continue
        callee = line[4:]
        if callee not in totals:
            continue
        calls_line = next(l for l in lines[i + 1:] if l.startswith("calls="))
        at = lines.index(calls_line, i + 1)
        calls = int(calls_line[len("calls="):].split()[0])
        cost = lines[at + 1].split()
        totals[callee][0] += calls
        totals[callee][1] += int(cost[1])
    return totals


def count(valgrind, program, message):
    with tempfile.TemporaryDirectory() as work:
        out = os.path.join(work, "callgrind.out")
        subprocess.run([valgrind, "--tool=callgrind", "--demangle=no", "--compress-strings=no",
                        "--compress-pos=no", f"--callgrind-out-file={out}", program,
                        f"--benchmark_filter=^BM_{message}/", "--benchmark_min_time=0.05"],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        totals = parse_calls(out, [BASELINE, CURRENT])
    result = {}
    for name, (calls, instructions) in totals.items():
        if calls == 0:
            sys.exit(f"{message}: no call of {name} recorded")
        result[name] = instructions / calls
    return result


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
