"""The 622X heads' detector law for the host layer's simulated heads.

Data files:
  table.tsv  field/value: name (prefix of the generated names),
             full_scale_dbm (the power of the 47-bit scale's full scale)
  v2p.tsv    type (a or d), segment (0 to 4), points (65 numbers): the
             normalised power at the detector values i x 2^(33 + 2 segment)

Checks that each type has its five segments of 65 points, each starting at
0 and rising, and that point i of a segment repeats point 4i of the one
below.  Writes sim622x_table.h and sim622x_table.cpp.
"""
import sys

from gentab import table_header

SEGMENTS, POINTS = 5, 65


def points(t, row):
    where = f"{t.path}:{row['_line']}"
    try:
        values = [int(v) for v in row["points"].split()]
    except ValueError:
        sys.exit(f"{where}: points must be whole numbers")
    if len(values) != POINTS:
        sys.exit(f"{where}: {len(values)} points, {POINTS} wanted")
    if values[0] != 0 or any(b <= a for a, b in zip(values, values[1:])) or values[-1] > 0xFFFFFFFF:
        sys.exit(f"{where}: a segment starts at 0 and rises, at most to 2^32 - 1")
    return values


def law(t, kind):
    rows = [r for r in t.rows if r["type"] == kind]
    if sorted(int(r["segment"]) for r in rows) != list(range(SEGMENTS)):
        sys.exit(f"{t.path}: type {kind} needs segments 0 to {SEGMENTS - 1} once each")
    table = [None] * SEGMENTS
    for r in rows:
        table[int(r["segment"])] = points(t, r)
    for s in range(1, SEGMENTS):
        if table[s][:17] != table[s - 1][::4]:
            sys.exit(f"{t.path}: type {kind} segment {s} does not repeat every fourth point of segment {s - 1}")
    return table


def generate(tables, out):
    header = table_header(tables, "sim622x", ("name", "full_scale_dbm"))
    name, full_scale = header["name"], float(header["full_scale_dbm"])
    v2p = {t.name: t for t in tables}.get("v2p")
    if v2p is None:
        sys.exit("sim622x: data file v2p.tsv missing")
    laws = {kind: law(v2p, kind) for kind in ("a", "d")}
    h = ["#pragma once\n\n#include <cstdint>\n\n",
         "// The 622X heads' law: the normalised power at the detector values of each\n"
         "// segment, and the power of the 47-bit scale's full scale.\n",
         f"inline constexpr int {name}Segments = {SEGMENTS}, {name}Points = {POINTS};\n",
         f"inline constexpr double {name}FullScaleDbm = {full_scale!r};\n"]
    c = ['#include "platform/sim622x_table.h"\n']
    for kind, table in laws.items():
        array = f"{name}{kind.upper()}Type"
        h.append(f"extern const uint32_t {array}[{SEGMENTS}][{POINTS}];\n")
        c.append(f"\nconst uint32_t {array}[{SEGMENTS}][{POINTS}] = {{\n")
        for seg in table:
            c.append("    {" + ", ".join(str(v) for v in seg) + "},\n")
        c.append("};\n")
    out.write("sim622x_table.h", "".join(h))
    out.write("sim622x_table.cpp", "".join(c))
