#!/usr/bin/python3
"""The layering check: which firmware library calls which, read from the
built archives, against the layers the README declares.

The truth is the archives' symbol tables (nm), not the DEPS of the CMake
files: a library depends on another when one of its objects uses, undefined,
a symbol that the other one defines.  That is what the link has to resolve
and so what the code really calls.  A DEPS entry is only what someone wrote
down: it can name a library nothing calls, and it can miss one the code
calls, which the link then finds through another library's DEPS.

The declared layers are the README's section "Library dependencies", between
the markers <!-- layers: order -->, <!-- layers: pairs --> and
<!-- layers: end -->:
  - the order: every firmware library, the lowest first (the `duo_...` names
    between the first two markers); a library calls only libraries before it,
  - the two-way pairs: one line "- `duo_a` and `duo_b`: why" a pair, two
    libraries that call one another, whichever comes first.

It fails on a library the order does not name (or a name that is no
library), on a call up the order between libraries that are not a declared
pair, and on a declared pair that no longer calls one another both ways (so
that the list stays true).

    check_layers.py [--readme FILE] [--graph] BUILD_DIR
        BUILD_DIR: a built tree; its libduo_*.a outside tests/ are read.
        --readme:  the README with the section (default: this clone's).
        --graph:   print the dependencies, the two-way pairs and the groups
                   of libraries that reach one another, then check as usual.
"""
import argparse
import os
import re
import subprocess
import sys

# nm's one-letter kinds of a symbol the object defines for others: weak ones
# (W, V: inline functions, templates, vtables) are taken only where no
# library has a strong definition.
STRONG = set("ABCDGRSTiu")
WEAK = set("VW")


def read_archive(path, nm="nm"):
    """(defined strongly, defined weakly, used undefined) of one archive."""
    out = subprocess.run([nm, "-P", path], capture_output=True, text=True, check=True).stdout
    return parse_nm(out)


def parse_nm(text):
    strong, weak, undef = set(), set(), set()
    for line in text.splitlines():
        fields = line.split()
        if len(fields) < 2 or line.endswith(":"):
            continue  # a member's header "lib.a[obj.o]:"
        name, kind = fields[0], fields[1]
        if kind == "U":
            undef.add(name)
        elif kind in STRONG:
            strong.add(name)
        elif kind in WEAK:
            weak.add(name)
    return strong, weak, undef - strong - weak


def find_archives(build):
    """{library: path} of the firmware archives of a built tree."""
    libs = {}
    for dirpath, dirnames, filenames in os.walk(build):
        if os.path.samefile(dirpath, build):
            dirnames[:] = [d for d in dirnames if d not in ("tests", "_deps")]
        dirnames[:] = [d for d in dirnames if d != "CMakeFiles"]
        for f in filenames:
            if f.startswith("libduo_") and f.endswith(".a"):
                libs[f[3:-2]] = os.path.join(dirpath, f)
    return libs


def dependencies(symbols):
    """{(user, definer): [symbols]} from {library: (strong, weak, undefined)}."""
    strong_at, weak_at = {}, {}
    for lib, (strong, weak, _) in symbols.items():
        for s in strong:
            strong_at.setdefault(s, []).append(lib)
        for s in weak:
            weak_at.setdefault(s, []).append(lib)
    edges = {}
    for lib, (_, _, undef) in symbols.items():
        for s in undef:
            for other in strong_at.get(s) or weak_at.get(s) or ():
                if other != lib:
                    edges.setdefault((lib, other), []).append(s)
    for syms in edges.values():
        syms.sort()
    return edges


NAME = re.compile(r"`(duo_\w+)`")
PAIR = re.compile(r"^- `(duo_\w+)` and `(duo_\w+)`:")
MARKS = ("<!-- layers: order -->", "<!-- layers: pairs -->", "<!-- layers: end -->")


def read_readme(readme):
    """([(line, library)] lowest first, [(line, a, b)] pairs) of the README's section."""
    order, pairs, part = [], [], None
    with open(readme) as f:
        for n, line in enumerate(f, 1):
            mark = next((i for i, m in enumerate(MARKS) if m in line), None)
            if mark is not None:
                if mark != (0 if part is None else part + 1):
                    raise SystemExit(f"{readme}:{n}: {MARKS[mark]} out of place (expected in the order {MARKS})")
                part = mark
                continue
            if part == 0:
                order += [(n, name) for name in NAME.findall(line)]
            elif part == 1:
                m = PAIR.match(line)
                if m:
                    pairs.append((n, m.group(1), m.group(2)))
    if part != 2:
        raise SystemExit(f"{readme}: no complete section {' ... '.join(MARKS)}")
    return order, pairs


def demangle(names):
    if not names:
        return []
    try:
        p = subprocess.run(["c++filt"], input="\n".join(names), capture_output=True, text=True, check=True)
        return p.stdout.splitlines()
    except (OSError, subprocess.CalledProcessError):
        return list(names)


def examples(syms, n=3):
    shown = demangle(syms[:n])
    more = f" and {len(syms) - n} more" if len(syms) > n else ""
    return "; ".join(shown) + more


def groups(libs, edges):
    """The strongly connected groups of more than one library (Tarjan)."""
    succ = {lib: [] for lib in libs}
    for a, b in edges:
        succ[a].append(b)
    index, low, stack, on, out = {}, {}, [], set(), []
    counter = [0]

    def visit(v):
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on.add(v)
        for w in sorted(succ[v]):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            comp = []
            while True:
                w = stack.pop()
                on.discard(w)
                comp.append(w)
                if w == v:
                    break
            if len(comp) > 1:
                out.append(sorted(comp))

    sys.setrecursionlimit(10000)
    for v in sorted(libs):
        if v not in index:
            visit(v)
    return sorted(out)


def check(libs, edges, order, pairs, readme="README.md"):
    """The failures (strings): libs the libraries built, edges {(user, definer): symbols}."""
    errors = []
    level = {}
    for n, lib in order:
        if lib in level:
            errors.append(f"{readme}:{n}: `{lib}` is in the order twice")
        elif lib not in libs:
            errors.append(f"{readme}:{n}: `{lib}` is no library of the build: take it out of the order")
        level.setdefault(lib, len(level))
    for lib in sorted(libs):
        if lib not in level:
            errors.append(f"{lib} is not in the order of {readme}: add it above the libraries it calls")
    declared = {}
    for n, a, b in pairs:
        key = frozenset((a, b))
        if key in declared:
            errors.append(f"{readme}:{n}: `{a}` and `{b}` are declared twice (line {declared[key]} too)")
            continue
        declared[key] = n
    for (a, b), syms in sorted(edges.items()):
        if a not in level or b not in level or level[b] < level[a] or frozenset((a, b)) in declared:
            continue
        back = " (and it calls back)" if (b, a) in edges else ""
        errors.append(f"{a} calls {b}, which is above it in the order of {readme}{back}, and the two are no "
                      f"declared pair: {examples(syms)}")
    for key, n in declared.items():
        a, b = sorted(key)
        missing = [f"{x} no longer calls {y}" for x, y in ((a, b), (b, a)) if (x, y) not in edges]
        if missing:
            errors.append(f"{readme}:{n}: `{a}` and `{b}` are declared to call one another, but "
                          f"{' and '.join(missing)}: take the pair out of the list")
    return errors


def main(argv=None):
    here = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("build")
    ap.add_argument("--readme", default=os.path.join(here, "README.md"))
    ap.add_argument("--graph", action="store_true")
    ap.add_argument("--nm", default=os.environ.get("NM", "nm"))
    args = ap.parse_args(argv)

    found = find_archives(args.build)
    if not found:
        raise SystemExit(f"{args.build}: no libduo_*.a (is the tree built?)")
    edges = dependencies({lib: read_archive(path, args.nm) for lib, path in found.items()})
    order, pairs = read_readme(args.readme)
    two_way = sorted((a, b) for a, b in edges if a < b and (b, a) in edges)

    if args.graph:
        for (a, b), syms in sorted(edges.items()):
            print(f"{a} -> {b}: {len(syms)} symbols, e.g. {examples(syms, 2)}")
        print(f"\n{len(two_way)} two-way pairs:")
        for a, b in two_way:
            print(f"  {a} <-> {b}")
        print("\ngroups of libraries that reach one another:")
        for g in groups(found, edges):
            print(f"  {len(g)}: {' '.join(g)}")
        print()

    errors = check(found, edges, order, pairs, os.path.relpath(args.readme))
    for e in errors:
        print(f"layering: {e}")
    if errors:
        print(f"layering check FAILED: {len(errors)} problem(s) in {len(found)} libraries")
        return 1
    print(f"layering check passed: {len(found)} libraries, {len(edges)} dependencies, "
          f"{len(two_way)} of them two-way pairs, all declared")
    return 0


if __name__ == "__main__":
    sys.exit(main())
