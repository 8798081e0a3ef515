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
the markers <!-- layers: order -->, <!-- layers: groups --> and
<!-- layers: end -->:
  - the order: every firmware library, the lowest first (the `duo_...` names
    between the first two markers); a library calls only libraries before it,
  - the groups: libraries that reach one another through their calls (a
    strongly connected group of the graph), each opened by a line starting
    "Group" whose `duo_...` names, up to the sentence's full stop (on that
    line or a later one), are its members; then why it stays one, in free
    text, and its two-way pairs, one line "- `duo_a` and `duo_b`: why" a
    pair, two members that call one another.

Inside a declared group any member may call any other, but only through
the calls it makes today: each call up the order inside a group (user,
definer, symbol) is recorded in a list beside this script
(layers_group_calls.txt), and a call inside a group that the list lacks
fails, so that a group can only shrink; a call the list names and the build
no longer makes fails too (take its line out), so that the list stays true.
--record writes the list anew from the build (then checks as usual): the
change to the list is what a review reads.  Outside, a call up
the order fails.  A set of libraries that reach one another and is no
declared group fails with its members and the calls that close it: the calls
up the order among them (those that join declared groups, where it holds
some), each with its symbols and the object that makes it.  So does a
declared group whose members no longer all reach one another (so that the
list stays true), a two-way pair not declared in its group, and a declared
pair that no longer calls one another both ways.

    check_layers.py [--readme FILE] [--calls FILE] [--record] [--graph] BUILD_DIR
        BUILD_DIR: a built tree; its libduo_*.a outside tests/ are read.
        --readme:  the README with the section (default: this clone's).
        --calls:   the list of calls inside the groups (default: this
                   clone's scripts/layers_group_calls.txt).
        --record:  write that list from the build before the check.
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
MEMBER = re.compile(r"\[([^\]]+)\]:$")


def read_archive(path, nm="nm"):
    """(defined strongly, defined weakly, {used undefined: [objects]}) of one archive."""
    out = subprocess.run([nm, "-P", path], capture_output=True, text=True, check=True).stdout
    return parse_nm(out)


def parse_nm(text):
    strong, weak, undef = set(), set(), {}
    obj = "?"
    for line in text.splitlines():
        if line.endswith(":"):
            m = MEMBER.search(line)  # a member's header "lib.a[obj.o]:"
            obj = m.group(1) if m else "?"
            continue
        fields = line.split()
        if len(fields) < 2:
            continue
        name, kind = fields[0], fields[1]
        if kind == "U":
            undef.setdefault(name, set()).add(obj)
        elif kind in STRONG:
            strong.add(name)
        elif kind in WEAK:
            weak.add(name)
    return strong, weak, {s: sorted(o) for s, o in undef.items() if s not in strong and s not in weak}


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
    """{(user, definer): {symbol: [objects of the user]}} from
    {library: (strong, weak, {undefined: [objects]})}."""
    strong_at, weak_at = {}, {}
    for lib, (strong, weak, _) in symbols.items():
        for s in strong:
            strong_at.setdefault(s, []).append(lib)
        for s in weak:
            weak_at.setdefault(s, []).append(lib)
    edges = {}
    for lib, (_, _, undef) in symbols.items():
        for s, objs in undef.items():
            for other in strong_at.get(s) or weak_at.get(s) or ():
                if other != lib:
                    edges.setdefault((lib, other), {})[s] = objs
    return edges


NAME = re.compile(r"`(duo_\w+)`")
PAIR = re.compile(r"^- `(duo_\w+)` and `(duo_\w+)`:")
MARKS = ("<!-- layers: order -->", "<!-- layers: groups -->", "<!-- layers: end -->")


class Group:
    def __init__(self, line):
        self.line, self.members, self.pairs, self.open = line, [], [], True

    def name(self):
        return "{" + ", ".join(sorted(self.members)) + "}"


def read_readme(readme):
    """([(line, library)] lowest first, [Group]) of the README's section."""
    order, groups, part = [], [], None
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
                if line.startswith("Group"):
                    groups.append(Group(n))
                    line = line.split(":", 1)[-1]
                if groups and groups[-1].open:
                    head, stop, _ = line.partition(".")
                    groups[-1].members += NAME.findall(head)
                    groups[-1].open = not stop
                    continue
                m = PAIR.match(line)
                if m:
                    if not groups:
                        raise SystemExit(f"{readme}:{n}: a pair before any group")
                    groups[-1].pairs.append((n, m.group(1), m.group(2)))
    if part != 2:
        raise SystemExit(f"{readme}: no complete section {' ... '.join(MARKS)}")
    return order, groups


def demangle(names):
    if not names:
        return []
    try:
        p = subprocess.run(["c++filt"], input="\n".join(names), capture_output=True, text=True, check=True)
        return p.stdout.splitlines()
    except (OSError, subprocess.CalledProcessError):
        return list(names)


def examples(syms, n=3):
    syms = sorted(syms)
    shown = demangle(syms[:n])
    more = f" and {len(syms) - n} more" if len(syms) > n else ""
    return "; ".join(shown) + more


def calls(a, b, syms, n=4):
    """Lines naming the calls of a to b: each object and the symbols it uses."""
    by_obj = {}
    for s, objs in syms.items():
        for o in objs:
            by_obj.setdefault(o, []).append(s)
    lines = []
    for o in sorted(by_obj)[:n]:
        lines.append(f"    {a} [{o}] -> {b}: {examples(by_obj[o])}")
    if len(by_obj) > n:
        lines.append(f"    ... and {len(by_obj) - n} more objects of {a}")
    return lines


def strongly_connected(libs, edges):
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


def check(libs, edges, order, groups, readme="README.md"):
    """The failures (strings): libs the libraries built, edges {(user, definer): {symbol: objects}}."""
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

    group_of = {}
    for g in groups:
        if len(set(g.members)) < 2:
            errors.append(f"{readme}:{g.line}: a group names fewer than two libraries")
        for lib in g.members:
            if lib in group_of and group_of[lib] is not g:
                errors.append(f"{readme}:{g.line}: `{lib}` is in two groups (line {group_of[lib].line} too)")
            group_of.setdefault(lib, g)
    up = {(a, b): s for (a, b), s in edges.items()
          if a in level and b in level and level[b] > level[a]}

    found = strongly_connected(libs, edges)
    comp_of = {lib: i for i, comp in enumerate(found) for lib in comp}
    declared_sets = {frozenset(g.members): g for g in groups}
    for comp in found:
        if frozenset(comp) in declared_sets:
            continue
        def across(k):
            return not (k[0] in group_of and group_of.get(k[1]) is group_of[k[0]])
        inside = {(a, b): s for (a, b), s in sorted(up.items()) if a in comp and b in comp}
        joining = {k: s for k, s in inside.items() if across(k)}
        # A member outside every group may sit in the order where each of its
        # calls goes down, the loop closing inside a declared group: then its
        # calls into and out of the loop are the ones that make it.
        linking = {(a, b): s for (a, b), s in sorted(edges.items()) if a in comp and b in comp and across((a, b))}
        if joining and joining != inside:
            shown, how = joining, "the calls up the order that close it (between declared groups or outside them)"
        elif linking and len(linking) < len([k for k in edges if k[0] in comp and k[1] in comp]):
            shown, how = linking, "the calls that tie it together across declared groups (none goes up the order)"
        else:
            shown, how = inside, "the calls up the order that close it"
        lines = [f"{len(comp)} libraries reach one another and are no declared group of {readme}: "
                 f"{', '.join(comp)}; {how}:"]
        for (a, b), s in shown.items():
            lines += calls(a, b, s)
        errors.append("\n".join(lines))
    for g in groups:
        members = set(g.members)
        if frozenset(members) in declared_sets and declared_sets[frozenset(members)] is not g:
            errors.append(f"{readme}:{g.line}: the group {g.name()} is declared twice")
        comps = {comp_of.get(lib) for lib in members}
        if len(comps) == 1 and None not in comps and set(found[comps.pop()]) >= members:
            continue  # the group, or a part of a larger one, reported above
        now = sorted({", ".join(found[comp_of[lib]]) for lib in members if lib in comp_of})
        errors.append(f"{readme}:{g.line}: the group {g.name()} no longer reaches one another: "
                      f"take it out or declare what is left"
                      + (f" ({'; '.join(now)})" if now else " (none of them is in a group now)"))

    for (a, b), syms in sorted(up.items()):
        if a in comp_of and comp_of.get(b) == comp_of[a]:
            continue  # inside a group: judged above
        errors.append(f"{a} calls {b}, which is above it in the order of {readme}: {examples(syms)}")

    declared = {}
    for g in groups:
        for n, a, b in g.pairs:
            key = frozenset((a, b))
            if key in declared:
                errors.append(f"{readme}:{n}: `{a}` and `{b}` are declared twice (line {declared[key][0]} too)")
                continue
            declared[key] = (n, g)
            if a not in g.members or b not in g.members:
                errors.append(f"{readme}:{n}: the pair `{a}` and `{b}` is not inside its group {g.name()}")
    for (a, b), syms in sorted(edges.items()):
        if a < b and (b, a) in edges and frozenset((a, b)) not in declared:
            errors.append(f"{a} and {b} call one another, and the pair is not declared in their group of "
                          f"{readme}: {examples(syms)}; back: {examples(edges[(b, a)])}")
    for key, (n, _) in declared.items():
        a, b = sorted(key)
        missing = [f"{x} no longer calls {y}" for x, y in ((a, b), (b, a)) if (x, y) not in edges]
        if missing:
            errors.append(f"{readme}:{n}: `{a}` and `{b}` are declared to call one another, but "
                          f"{' and '.join(missing)}: take the pair out of the list")
    return errors


def group_calls(edges, order, groups):
    """{(user, definer, demangled symbol)} of the calls up the order inside the declared groups."""
    level = {lib: i for i, (_, lib) in enumerate(order)}
    group_of = {lib: g for g in groups for lib in g.members}
    keys = [(a, b, s) for (a, b), syms in edges.items() for s in syms
            if a in group_of and group_of.get(b) is group_of[a] and level.get(b, -1) > level.get(a, -1)]
    names = demangle([s for _, _, s in keys])
    return {(a, b, name) for (a, b, _), name in zip(keys, names)}


CALLS_HEAD = """# The calls up the order inside the declared groups of the root README's
# "Library dependencies": user -> definer: symbol, one a line.  A group may
# lose calls, never gain one: scripts/check_layers.py fails on a call missing
# here, and on a line here whose call is gone.  `check_layers.py --record`
# writes the list anew from a build.
"""


def read_calls(path):
    calls = set()
    with open(path) as f:
        for line in f:
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            users, _, symbol = line.partition(": ")
            a, _, b = users.partition(" -> ")
            calls.add((a, b, symbol))
    return calls


def write_calls(path, calls):
    with open(path, "w") as f:
        f.write(CALLS_HEAD)
        for a, b, s in sorted(calls):
            f.write(f"{a} -> {b}: {s}\n")


def check_group_calls(made, recorded, path):
    """The failures: calls inside a group the list lacks, and lines of the list no call makes."""
    errors = []
    new = sorted(made - recorded)
    if new:
        lines = [f"{len(new)} new call(s) inside a declared group, which may only lose calls "
                 f"(cut the call through a seam, or add it to {path} with --record and say why):"]
        lines += [f"    {a} -> {b}: {s}" for a, b, s in new]
        errors.append("\n".join(lines))
    gone = sorted(recorded - made)
    if gone:
        lines = [f"{len(gone)} call(s) of {path} no longer made: take their lines out (--record)"]
        lines += [f"    {a} -> {b}: {s}" for a, b, s in gone]
        errors.append("\n".join(lines))
    return errors


def main(argv=None):
    here = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("build")
    ap.add_argument("--readme", default=os.path.join(here, "README.md"))
    ap.add_argument("--calls", default=os.path.join(here, "scripts", "layers_group_calls.txt"))
    ap.add_argument("--record", action="store_true")
    ap.add_argument("--graph", action="store_true")
    ap.add_argument("--nm", default=os.environ.get("NM", "nm"))
    args = ap.parse_args(argv)

    found = find_archives(args.build)
    if not found:
        raise SystemExit(f"{args.build}: no libduo_*.a (is the tree built?)")
    edges = dependencies({lib: read_archive(path, args.nm) for lib, path in found.items()})
    order, groups = read_readme(args.readme)
    two_way = sorted((a, b) for a, b in edges if a < b and (b, a) in edges)
    found_groups = strongly_connected(found, edges)

    if args.graph:
        for (a, b), syms in sorted(edges.items()):
            print(f"{a} -> {b}: {len(syms)} symbols, e.g. {examples(syms, 2)}")
        print(f"\n{len(two_way)} two-way pairs:")
        for a, b in two_way:
            print(f"  {a} <-> {b}")
        print("\ngroups of libraries that reach one another:")
        for g in found_groups:
            print(f"  {len(g)}: {' '.join(g)}")
        print()

    errors = check(found, edges, order, groups, os.path.relpath(args.readme))
    made = group_calls(edges, order, groups)
    if args.record:
        write_calls(args.calls, made)
    recorded = read_calls(args.calls) if os.path.exists(args.calls) else set()
    errors += check_group_calls(made, recorded, os.path.relpath(args.calls))
    if args.graph:
        print(f"{len(made)} calls up the order inside the declared groups\n")
    for e in errors:
        print(f"layering: {e}")
    if errors:
        print(f"layering check FAILED: {len(errors)} problem(s) in {len(found)} libraries")
        return 1
    sizes = ", ".join(str(len(g)) for g in found_groups) or "none"
    print(f"layering check passed: {len(found)} libraries, {len(edges)} dependencies, "
          f"{len(two_way)} of them two-way pairs, all declared; {len(found_groups)} declared groups "
          f"of libraries that reach one another (sizes {sizes}), {len(made)} calls inside them, all recorded")
    return 0


if __name__ == "__main__":
    sys.exit(main())
