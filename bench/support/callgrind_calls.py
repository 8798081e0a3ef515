"""Instructions per call of named functions, counted by callgrind: a
benchmark program run once under it, each function's inclusive count (it
and everything it calls) summed over its call sites and divided by its
calls.  Callgrind counts the same on an idle PC and a loaded one."""
import os
import subprocess
import tempfile


def run(valgrind, argv, functions, demangle=True):
    """{function: instructions per call} of the names in functions (as
    demangled, or as the linker names them with demangle False), from one
    run of argv under callgrind."""
    with tempfile.TemporaryDirectory() as work:
        out = os.path.join(work, "callgrind.out")
        names = [] if demangle else ["--demangle=no"]
        subprocess.run([valgrind, "--tool=callgrind", *names, "--compress-strings=no", "--compress-pos=no",
                        f"--callgrind-out-file={out}", *argv],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        totals = calls_of(out, functions)
    result = {}
    for name, (calls, instructions) in totals.items():
        if calls == 0:
            raise SystemExit(f"no call of {name} recorded")
        result[name] = instructions / calls
    return result


def calls_of(path, functions):
    """{function: [calls, inclusive instructions]} from a callgrind file
    written without name and position compression: a call site is a
    "cfn=" line, its "calls=" line and the line of its cost.  A clone the
    compiler made of a function ("[clone .constprop.0]") counts as it, and
    a name given without its parameter list stands for the function of any
    parameters."""
    totals = {f: [0, 0] for f in functions}
    callee = None
    with open(path) as f:
        lines = iter(f.read().splitlines())
    for line in lines:
        if line.startswith("cfn="):
            name = line[4:].split(" [clone ")[0]
            callee = next((f for f in functions if name == f or name.startswith(f + "(")), None)
        elif line.startswith("calls=") and callee is not None:
            cost = next(lines).split()
            totals[callee][0] += int(line[len("calls="):].split()[0])
            totals[callee][1] += int(cost[1])
    return totals
