"""State table of the instrument-state vector (inst_istate).

Data files:
  table.tsv      field/value: name, moduleRevision
  handles.tsv    index, name: memory-handle names
  groups.tsv     index, name, handle, bytes, signal: storage groups
  regions.tsv    name, groups: REG_<name> regions (group names in list order)
  variables.tsv  id, group, name, type, dims, default: the state variables

Writes istate_table.h (IST_ descriptors, REG_ regions, GROUP_ groups, the
table) and istate_table.cpp (default records as structs whose layout is
checked at compile time against the layout computed here).
"""
import re
import shlex
import struct
import sys

import gentab
from gentab import QZL_REVISION

# type -> (type code, element size, C type, accessor kind)
TYPES = {
    "i8": (0, 1, "Qzl_Int8", "Int8"),
    "i16": (1, 2, "Qzl_Int16", "Int16"),
    "i32": (2, 4, "Qzl_Int32", "Int32"),
    "i64": (3, 8, "Qzl_Int64", "Memcpy"),
    "u8": (4, 1, "Qzl_UInt8", "Int8"),
    "u16": (5, 2, "Qzl_UInt16", "Int16"),
    "u32": (6, 4, "Qzl_UInt32", "Int32"),
    "f32": (9, 4, "Qzl_Float32", "Float32"),
    "f64": (10, 8, "Qzl_Float64", "Float64"),
    "b": (13, 1, "Qzl_Boolean", "Boolean"),
    "e": (14, 4, "Qzl_GenericEnum", "GEnum"),
}
STRING_CODE = 15

INT_RANGES = {
    "i8": (-2**7, 2**7 - 1), "i16": (-2**15, 2**15 - 1), "i32": (-2**31, 2**31 - 1),
    "i64": (-2**63, 2**63 - 1), "u8": (0, 2**8 - 1), "u16": (0, 2**16 - 1),
    "u32": (0, 2**32 - 1), "b": (0, 1), "e": (-2**31, 2**31 - 1),
}


def fail(row, msg):
    sys.exit(f"istate: line {row.get('_line', '?')}: {msg}")


class Var:
    def __init__(self, row):
        self.row = row
        self.id = int(row["id"])
        self.group = row["group"]
        self.name = row["name"]
        t = row["type"]
        if t.startswith("s") and t[1:].isdigit():
            self.is_string = True
            self.code, self.size, self.ctype, self.kind = STRING_CODE, int(t[1:]), "char", "Strncpy"
            self.align = 1
        elif t in TYPES:
            self.is_string = False
            self.code, self.size, self.ctype, self.kind = TYPES[t]
            self.align = min(self.size, 8)
        else:
            fail(row, f"unknown type {t}")
        self.type = t
        self.dims = [int(x) for x in row["dims"].split("x")] if row["dims"] else []
        self.count = 1
        for d in self.dims:
            self.count *= d
        self.values = self.parse_default(row["default"])

    def parse_default(self, text):
        if self.is_string:
            values = shlex.split(text, posix=True) if text.strip() != '""' else [""]
            if text.count('"') < 2:
                fail(self.row, "string defaults are quoted")
            for v in values:
                if len(v.encode()) >= self.size:
                    fail(self.row, f"default {v!r} does not fit {self.size} characters")
        else:
            values = text.split()
            for v in values:
                if self.type.startswith("f"):
                    float(v)
                else:
                    lo, hi = INT_RANGES[self.type]
                    if not re.fullmatch(r"-?\d+", v) or not lo <= int(v) <= hi:
                        fail(self.row, f"default {v} is not a {self.type}")
        if len(values) == 1:
            values = values * self.count
        if len(values) != self.count:
            fail(self.row, f"{len(values)} defaults for {self.count} elements")
        return values

    def c_value(self, v):
        if self.is_string:
            return c_string(v)
        if self.type == "i64":
            n = int(v) & (2**64 - 1)
            msh = n >> 32
            if msh >= 2**31:
                msh -= 2**32
            return f"{{{msh}, {n & 0xFFFFFFFF}u}}"
        if self.type == "f32":
            return f"{float(v)!r}f"
        if self.type == "f64":
            return repr(float(v))
        if self.type == "u32":
            return f"{v}u"
        if self.type in ("i32", "e") and int(v) == -2**31:
            return "(-2147483647 - 1)"
        return v

    def member(self):
        align = "alignas(8) " if self.type == "i64" else ""
        if self.is_string:
            arr = f"[{self.count}][{self.size}]" if self.dims else f"[{self.size}]"
        else:
            arr = f"[{self.count}]" if self.dims else ""
        return f"    {align}{self.ctype} {self.name}{arr};"

    def initializer(self):
        vals = [self.c_value(v) for v in self.values]
        if self.dims:
            return "{" + ", ".join(vals) + "}"
        return vals[0]


def c_string(s):
    """A C string literal for s; '?' escaped too (no trigraphs)."""
    return gentab.c_string(s, '"\\?')


def layout(vars_):
    """Offsets of the variables and the group size (natural alignment, at most 8)."""
    off = 0
    largest = 1
    for v in vars_:
        off = (off + v.align - 1) // v.align * v.align
        v.offset = off
        off += v.size * v.count
        largest = max(largest, v.align)
    return (off + largest - 1) // largest * largest


def dim_info(dims):
    strides = []
    s = 1
    for d in reversed(dims):
        strides.insert(0, s)
        s *= d
    return strides


def by_name(tables):
    return {t.name: t for t in tables}


def generate(tables, out):
    t = by_name(tables)
    for need in ("table", "handles", "groups", "regions", "variables"):
        if need not in t:
            sys.exit(f"istate: missing {need}.tsv")
    header = {r["field"]: r["value"] for r in t["table"].rows}
    table_name = header["name"]
    module_rev = int(header["moduleRevision"])
    qzl_rev = QZL_REVISION
    handles = sorted(t["handles"].rows, key=lambda r: int(r["index"]))
    groups = sorted(t["groups"].rows, key=lambda r: int(r["index"]))
    for i, g in enumerate(groups):
        if int(g["index"]) != i:
            fail(g, "group indices must run 0, 1, 2 ...")
        if not 0 <= int(g["handle"]) < len(handles):
            fail(g, "unknown handle index")
    gnames = [g["name"] for g in groups]
    variables = [Var(r) for r in t["variables"].rows]
    names = set()
    for i, v in enumerate(variables):
        if v.id != i:
            fail(v.row, f"identifier {v.id} out of order (expected {i})")
        if v.name in names:
            fail(v.row, f"duplicate name {v.name}")
        names.add(v.name)
        if v.group not in gnames:
            fail(v.row, f"unknown group {v.group}")
    members = {g: [v for v in variables if v.group == g] for g in gnames}
    # identifier order must follow group order
    order = [v.group for v in variables]
    if order != sorted(order, key=gnames.index):
        sys.exit("istate: variables must be listed group by group in group order")
    sizes = {}
    for g in groups:
        size = layout(members[g["name"]])
        if size != int(g["bytes"]):
            fail(g, f"group {g['name']} lays out to {size} bytes, not {g['bytes']}")
        sizes[g["name"]] = size
    regions = t["regions"].rows
    for r in regions:
        for gn in r["groups"].split():
            if gn not in gnames:
                fail(r, f"unknown group {gn}")

    dims_used = sorted({tuple(v.dims) for v in variables if v.dims})

    def dims_name(d):
        return "isvDims_" + "x".join(str(x) for x in d)

    # ---- header --------------------------------------------------------------------
    h = []
    h.append("#pragma once\n")
    h.append('#include "qzl/core/istate.h"\n\n')
    h.append(f"// The state table: {len(variables)} state variables in {len(groups)} groups.\n")
    h.append(f"extern const Is_Info {table_name};\n")
    h.append(f"inline constexpr Is_IdNumber ISV_NUM_ISIDS = {len(variables)};\n")
    h.append(f"inline constexpr Qzl_UInt16 ISV_NUM_GROUPS = {len(groups)};\n\n")
    h.append("Qzl_Int32 _gEtReV_(const Is_Info* table);\n")
    h.append("Qzl_Happening _cOnTrOlDs_(const Is_Info* table, Qzl_Int32 op, void* in, void* out);\n\n")
    h.append("// Storage groups.\n")
    for g in gnames:
        h.append(f"extern const Is_GroupData GROUP_{g};\n")
    h.append("\n// Regions.\n")
    for r in regions:
        h.append(f"extern const Is_RegionData* const REG_{r['name']};\n")
    h.append("\n// State-variable descriptors.\n")
    for v in variables:
        h.append(f"extern const Is_IdStruct* const IST_{v.name};\n")
    out.write("istate_table.h", "".join(h))

    # ---- source ----------------------------------------------------------------------
    c = []
    c.append('#include "src/vrex_tabs/istate_table.h"\n\n#include <cstddef>\n\n')
    c.append('// Table records name only the fields they fill; the rest stay null.\n'
             '#pragma GCC diagnostic ignored "-Wmissing-field-initializers"\n\n')
    c.append(f"Qzl_Int32 _gEtReV_(const Is_Info* table) {{ return table->_moduleRevNumber_; }}\n")
    c.append("Qzl_Happening _cOnTrOlDs_(const Is_Info*, Qzl_Int32, void*, void*) { return hap_fail; }\n\n")
    for g in groups:
        gn = g["name"]
        c.append(f"// ---- group {g['index']}: {gn} ----\n")
        c.append(f"struct Is_Group_{gn} {{\n")
        for v in members[gn]:
            c.append(v.member() + "\n")
        c.append("};\n")
        c.append(f"static_assert(sizeof(Is_Group_{gn}) == {sizes[gn]});\n")
        for v in members[gn]:
            c.append(f"static_assert(offsetof(Is_Group_{gn}, {v.name}) == {v.offset});\n")
        c.append(f"static const Is_Group_{gn} TYPE_GROUP_{gn} = {{\n")
        for v in members[gn]:
            c.append(f"    .{v.name} = {v.initializer()},\n")
        c.append("};\n")
        signal = g["signal"] or "nullptr"
        c.append(f"const Is_GroupData GROUP_{gn} = {{{g['handle']}, {g['index']}, {sizes[gn]}, "
                 f"&TYPE_GROUP_{gn}, {signal}}};\n\n")

    c.append("// ---- dimensions ----\n")
    for d in dims_used:
        strides = dim_info(list(d))
        entries = ", ".join(f"{{{s}, {m}}}" for s, m in zip(strides, d))
        c.append(f"static const Is_DimInfo {dims_name(d)} = {{{len(d)}, {{{entries}}}}};\n")

    c.append("\n// ---- descriptors ----\n")
    for v in variables:
        dims = f"&{dims_name(tuple(v.dims))}" if v.dims else "nullptr"
        c.append(f"static const Is_IdStructAPI isd_{v.name} = {{{{ISV_API_SPACE, {v.code}, {v.id}, "
                 f"offsetof(Is_Group_{v.group}, {v.name}), {v.size}, &GROUP_{v.group}, {dims}}}, "
                 f"isv_stdGvalue{v.kind}, isv_stdSvalue{v.kind}}};\n")
        c.append(f"const Is_IdStruct* const IST_{v.name} = &isd_{v.name};\n")

    c.append("\nstatic const Is_IdStruct* const isvIsidTable[] = {\n")
    for v in variables:
        c.append(f"    &isd_{v.name},\n")
    c.append("};\n")
    c.append(f"static const Is_IsidGroup isvIsids = {{{len(variables)}, isvIsidTable, nullptr}};\n\n")

    c.append("// ---- regions ----\n")
    for r in regions:
        gl = r["groups"].split()
        c.append(f"static const Is_GroupData* const regionGroups_{r['name']}[] = {{"
                 + "".join(f"&GROUP_{x}, " for x in gl) + "nullptr};\n")
        c.append(f"static const Is_RegionData region_{r['name']} = {{{len(gl)}, regionGroups_{r['name']}, nullptr}};\n")
        c.append(f"const Is_RegionData* const REG_{r['name']} = &region_{r['name']};\n")
    c.append("static const Is_GroupData* const allGroupsList[] = {"
             + "".join(f"&GROUP_{x}, " for x in gnames) + "nullptr};\n")
    c.append(f"static const Is_RegionData allGroups = {{{len(gnames)}, allGroupsList, nullptr}};\n\n")

    c.append("static const char* const isvHandleNames[] = {"
             + "".join(c_string(r["name"]) + ", " for r in handles) + "nullptr};\n\n")
    c.append(f"const Is_Info {table_name} = {{\n")
    c.append("    .getRev = _gEtReV_,\n    .control = _cOnTrOlDs_,\n")
    c.append("    .isidGroups = &isvIsids,\n")
    c.append(f"    .maxHandles = {len(handles)},\n    .maxGroups = {len(groups)},\n")
    c.append("    .handleNames = isvHandleNames,\n    .allGroups = &allGroups,\n")
    c.append(f"    ._moduleRevNumber_ = {module_rev},\n    ._qzlRevNumber_ = {qzl_rev},\n")
    c.append("};\n")
    out.write("istate_table.cpp", "".join(c))
