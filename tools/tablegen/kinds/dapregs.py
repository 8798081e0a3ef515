"""Register map of an acquisition board (DAPRegisterMap).

Data files:
  registers.tsv  name, bar, offset, access (RW/RO/WO), init, buffer (yes: one
                 per acquisition buffer, at offset + 0x20 x buffer)
  fields.tsv     member, register, start, width (32 at 0: whole word),
                 latch ("-": none; %d: the buffer number), late (yes: named
                 after the temperature sensor driver is made)

Refused: a register or member named twice (per scope: board or buffer), a
latch name given twice once the buffers are counted out, a field outside the
32 bits of its register, a field of an unknown register.
"""
import sys

BUFFERS = 2
STRIDE = 0x20
ACCESS = {"RW": 0, "RO": 1, "WO": 2}


def fail(table, row, text):
    sys.exit(f"{table.path}:{row['_line']}: {text}")


def generate(tables, out):
    t = {x.name: x for x in tables}
    for need in ("registers", "fields"):
        if need not in t:
            sys.exit(f"dapregs: data file {need}.tsv missing")
    regs_t, fields_t = t["registers"], t["fields"]

    regs = {False: [], True: []}
    index = {False: {}, True: {}}
    for r in regs_t.rows:
        buf = r["buffer"] == "yes"
        if r["name"] in index[buf]:
            fail(regs_t, r, f"register {r['name']} named twice")
        if r["access"] not in ACCESS:
            fail(regs_t, r, f"access {r['access']} is not RW, RO or WO")
        if r["bar"] not in ("0", "1"):
            fail(regs_t, r, "bar must be 0 or 1")
        index[buf][r["name"]] = len(regs[buf])
        regs[buf].append(r)

    fields = {False: [], True: []}
    members = {False: set(), True: set()}
    latches = {}
    for f in fields_t.rows:
        buf = "%d" in f["latch"]
        name = f["register"]
        if buf and name not in index[True]:
            fail(fields_t, f, f"buffer field {f['member']} of {name}, not a buffer register")
        if not buf and name not in index[False]:
            if name in index[True] and f["latch"] == "-":
                buf = True
            else:
                fail(fields_t, f, f"field {f['member']} of unknown register {name}")
        try:
            start, width = int(f["start"]), int(f["width"])
        except ValueError:
            fail(fields_t, f, "start and width must be numbers")
        if width < 1 or start < 0 or start + width > 32:
            fail(fields_t, f, f"field {f['member']} (bits {start}..{start + width - 1}) outside 32 bits")
        if f["member"] in members[buf]:
            fail(fields_t, f, f"member {f['member']} named twice")
        members[buf].add(f["member"])
        if f["latch"] != "-":
            for n in ([f["latch"] % i for i in range(BUFFERS)] if buf else [f["latch"]]):
                if n in latches:
                    fail(fields_t, f, f"latch name '{n}' given twice (first at line {latches[n]})")
                latches[n] = f["_line"]
        fields[buf].append(f)

    def struct(name, rows):
        lines = [f"struct {name} {{\n"]
        lines += [f"    AddressHandle* {f['member']} = nullptr;\n" for f in rows]
        return lines

    h = ["#pragma once\n\n#include <cstdint>\n\nclass AddressHandle;\n\n"]
    h.append("// The handles of one acquisition buffer's fields.\n")
    h += struct("DAPAcqBuffHandles", fields[True])
    h.append("};\n\n// The handles of the board's named fields, by member name.\n")
    h += struct("DAPRegisterMap", fields[False])
    h.append(f"    DAPAcqBuffHandles acqBuff[{BUFFERS}];\n}};\n\n")
    h.append("namespace dapregs {\n\n")
    h.append("struct Register {\n    const char* name;\n    uint8_t bar;\n    uint32_t offset;\n"
             "    uint8_t access;   // Address::Access\n    uint32_t init;\n};\n")
    h.append("struct Field {\n    uint16_t reg;\n    uint8_t start;\n    uint8_t width;   // 32: the whole word\n"
             "    const char* latch;   // null: not registered\n    bool late;\n};\n\n")
    h.append(f"constexpr int kRegisters = {len(regs[False])};\nconstexpr int kFields = {len(fields[False])};\n")
    h.append(f"constexpr int kBuffRegisters = {len(regs[True])};\nconstexpr int kBuffFields = {len(fields[True])};\n")
    h.append(f"constexpr int kBuffers = {BUFFERS};\nconstexpr uint32_t kBuffStride = 0x{STRIDE:X};\n")
    h.append(f"constexpr int kLatchNames = {len(latches)};\n\n")
    h.append("extern const Register registers[kRegisters];\nextern const Field fields[kFields];\n")
    h.append("extern AddressHandle* DAPRegisterMap::* const fieldMembers[kFields];\n")
    h.append("extern const Register buffRegisters[kBuffRegisters];\nextern const Field buffFields[kBuffFields];\n")
    h.append("extern AddressHandle* DAPAcqBuffHandles::* const buffFieldMembers[kBuffFields];\n\n")
    h.append("}  // namespace dapregs\n")
    out.write("dapregs_table.h", "".join(h))

    def reg_rows(rows):
        return "".join(f"    {{\"{r['name']}\", {r['bar']}, {r['offset']}, {ACCESS[r['access']]}, {r['init']}}},\n"
                       for r in rows)

    def field_rows(rows, buf):
        out_rows = []
        for f in rows:
            latch = "nullptr" if f["latch"] == "-" else '"' + f["latch"].replace('"', '\\"') + '"'
            late = "true" if f["late"] == "yes" else "false"
            out_rows.append(f"    {{{index[buf][f['register']]}, {f['start']}, {f['width']}, {latch}, {late}}},\n")
        return "".join(out_rows)

    c = ['#include "src/hardware/dapregs_table.h"\n\nnamespace dapregs {\n\n']
    c.append("const Register registers[kRegisters] = {\n" + reg_rows(regs[False]) + "};\n\n")
    c.append("const Field fields[kFields] = {\n" + field_rows(fields[False], False) + "};\n\n")
    c.append("AddressHandle* DAPRegisterMap::* const fieldMembers[kFields] = {\n"
             + "".join(f"    &DAPRegisterMap::{f['member']},\n" for f in fields[False]) + "};\n\n")
    c.append("const Register buffRegisters[kBuffRegisters] = {\n" + reg_rows(regs[True]) + "};\n\n")
    c.append("const Field buffFields[kBuffFields] = {\n" + field_rows(fields[True], True) + "};\n\n")
    c.append("AddressHandle* DAPAcqBuffHandles::* const buffFieldMembers[kBuffFields] = {\n"
             + "".join(f"    &DAPAcqBuffHandles::{f['member']},\n" for f in fields[True]) + "};\n\n")
    c.append("}  // namespace dapregs\n")
    out.write("dapregs_table.cpp", "".join(c))
