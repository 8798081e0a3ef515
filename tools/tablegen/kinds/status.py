"""Status table: the registers, bits and happening rows of the SCPI status
reporter (inst_shr).

Data files (by name):
  table.tsv       field, value: moduleRevision, stringMaxSize,
                  stringBufferSize, queueSize, statusRegister, eventRegister
  registers.tsv   no, name, parent, parent_bit, ptr, ntr, enable
  bits.tsv        name, register, bit
  happenings.tsv  code, name, action (event | cond_set | cond_clr | error), bit, error, text

Writes status_haps.h (every happening code of the data: the framework's
negative ones and the instrument's own), status_table.h (the REG_ and BIT_
globals, inst_shr) and status_table.cpp.
"""
import sys

from gentab import QZL_REVISION, c_string, table_header

HEADER = ("moduleRevision", "stringMaxSize", "stringBufferSize", "queueSize", "statusRegister", "eventRegister")

ACTION_TYPES = {"event": 0, "cond_set": 1, "cond_clr": 2, "error": 3}


def fail(table, row, msg):
    sys.exit(f"{table.path}:{row['_line']}: {msg}")


def by_name(tables):
    found = {t.name: t for t in tables}
    for need in ("registers", "bits", "happenings"):
        if need not in found:
            sys.exit(f"status: data file {need}.tsv missing")
    return found["registers"], found["bits"], found["happenings"]


def generate(tables, out):
    regt, bitt, hapt = by_name(tables)
    header = table_header(tables, "status", HEADER)
    STATUS_REGISTER, EVENT_REGISTER = header["statusRegister"], header["eventRegister"]

    regs = sorted(regt.rows, key=lambda r: int(r["no"]))
    reg_index = {}
    for i, r in enumerate(regs):
        if int(r["no"]) != i:
            fail(regt, r, f"register numbers must run 0..n-1 (found {r['no']} at {i})")
        reg_index[r["name"]] = i
    for r in regs:
        if r["parent"] and r["parent"] not in reg_index:
            fail(regt, r, f"unknown parent {r['parent']}")
    for name in (STATUS_REGISTER, EVENT_REGISTER):
        if name not in reg_index:
            sys.exit(f"status: register {name} missing")

    bits = bitt.rows
    bit_index = {}
    for i, b in enumerate(bits):
        if b["register"] not in reg_index:
            fail(bitt, b, f"unknown register {b['register']}")
        if not 0 <= int(b["bit"]) <= 15:
            fail(bitt, b, "bit out of 0..15")
        bit_index[b["name"]] = i

    haps = sorted(hapt.rows, key=lambda h: int(h["code"]))
    codes = [int(h["code"]) for h in haps]
    if len(set(codes)) != len(codes):
        sys.exit(f"{hapt.path}: happening codes must be unique")
    reg_actions, err_actions, rows = [], [], []
    for h in haps:
        kind = h["action"]
        if kind not in ACTION_TYPES:
            fail(hapt, h, f"unknown action {kind}")
        if kind == "error":
            rows.append((int(h["code"]), h["name"], f"&errActions[{len(err_actions)}]"))
            err_actions.append((int(h["error"]), h["text"], h["name"]))
        else:
            if h["bit"] not in bit_index:
                fail(hapt, h, f"unknown bit {h['bit']}")
            rows.append((int(h["code"]), h["name"], f"&regActions[{len(reg_actions)}]"))
            reg_actions.append((ACTION_TYPES[kind], bit_index[h["bit"]], h["name"]))

    # ---- header
    hh = ["#pragma once\n",
          '#include "qzl/core/scpi_status.h"\n',
          "// The status table every SCPI status reporter is opened on.",
          "extern const HrScpi_InfoData* const inst_shr;\n",
          "// Status registers."]
    hh += [f"extern const HrScpi_Register {r['name']};" for r in regs]
    hh += ["", "// Published status bits."]
    hh += [f"extern const HrScpi_BitElement* const {b['name']};" for b in bits]
    hh += ["", f"inline constexpr Qzl_UInt16 SHR_NUM_HAPPENINGS = {len(rows)};",
           f"inline constexpr Qzl_UInt16 SHR_NUM_REGISTERS = {len(regs)};", ""]
    out.write("status_table.h", "\n".join(hh))

    # ---- the happening codes (included by qzl/core/qzl_types.h)
    errors = {h["name"]: h for h in haps if h["action"] == "error"}
    hc = ["// Every happening code the status table maps: the framework's (negative)",
          "// and the instrument's own (positive), with the SCPI error each reports.",
          "#pragma once\n",
          '#include "qzl/core/qzl_types.h"\n']
    for code, name, _ in rows:
        e = errors.get(name)
        note = f"  // {e['error']} \"{e['text']}\"" if e else ""
        hc.append(f"inline constexpr Qzl_Happening {name} = {code};{note}")
    hc.append("")
    out.write("status_haps.h", "\n".join(hc))

    # ---- source
    cc = ['#include "src/vrex_tabs/status_table.h"\n',
          "static Qzl_Int32 _gEtReV_(const HrScpi_InfoData* table) { return table->_moduleRevNumber_; }",
          "static Qzl_Happening _cOnTrOlDs_(const HrScpi_InfoData*, Qzl_Int32, void*, void*) { return hap_fail; }\n",
          f"static const HrScpi_RegElement regs[{len(regs)}] = {{"]
    for r in regs:
        parent = f"&regs[{reg_index[r['parent']]}]" if r["parent"] else "nullptr"
        pbit = r["parent_bit"] or "0"
        cc.append(f"    {{{r['ptr']}, {r['ntr']}, {parent}, {pbit}, {r['no']}, {r['enable']}}},  // {r['name']}")
    cc.append("};")
    cc += [f"const HrScpi_Register {r['name']} = &regs[{i}];" for i, r in enumerate(regs)]
    cc.append(f"static const HrScpi_RegElement* const regList[{len(regs)}] = {{")
    cc += [f"    &regs[{i}]," for i in range(len(regs))]
    cc.append("};\n")

    cc.append(f"static const HrScpi_BitElement bits[{len(bits)}] = {{")
    cc += [f"    {{{b['bit']}, &regs[{reg_index[b['register']]}]}},  // {b['name']}" for b in bits]
    cc.append("};")
    cc += [f"const HrScpi_BitElement* const {b['name']} = &bits[{i}];" for i, b in enumerate(bits)]
    cc.append("")

    cc.append(f"static const HrScpi_RegAction regActions[{len(reg_actions)}] = {{")
    cc += [f"    {{{{nullptr, {t}}}, &bits[{b}]}},  // {n}" for t, b, n in reg_actions]
    cc.append("};")
    cc.append(f"static const HrScpi_ErrorAction errActions[{len(err_actions)}] = {{")
    cc += [f"    {{{{nullptr, 3}}, {e}, {c_string(t)}}},  // {n}" for e, t, n in err_actions]
    cc.append("};\n")

    cc.append(f"static const HrScpi_HapElement rows[{len(rows)}] = {{")
    cc += [f"    {{{code}, {act}}},  // {name}" for code, name, act in rows]
    cc.append("};")
    cc.append(f"static const HrScpi_HapElement* const hapList[{len(rows)}] = {{")
    cc += [f"    &rows[{i}]," for i in range(len(rows))]
    cc.append("};\n")

    cc += ["static const HrScpi_InfoData table = {",
           "    .getRev = _gEtReV_,",
           "    .control = _cOnTrOlDs_,",
           "    .close = nullptr, .registerFunction = nullptr, .getFunction = nullptr, .knit = nullptr,",
           "    ._pOlYsPaRe1_ = nullptr, ._pOlYsPaRe2_ = nullptr, ._pOlYsPaRe3_ = nullptr, ._pOlYsPaRe4_ = nullptr,",
           "    ._mOdUlEsPaRe1_ = nullptr, ._mOdUlEsPaRe2_ = nullptr, ._mOdUlEsPaRe3_ = nullptr,",
           "    ._mOdUlEsPaRe4_ = nullptr, ._mOdUlEsPaRe5_ = nullptr, ._mOdUlEsPaRe6_ = nullptr,",
           "    ._mOdUlEsPaRe7_ = nullptr, ._mOdUlEsPaRe8_ = nullptr,",
           "    .verbose = nullptr, .verbosePar = nullptr, .error = nullptr, .errorPar = nullptr, .memMgr = nullptr,",
           f"    .num_of_happenings = {len(rows)},",
           "    .hapList = hapList,",
           f"    .stringMaxSize = {int(header['stringMaxSize'])},",
           f"    .stringBufferSize = {int(header['stringBufferSize'])},",
           f"    .queue_size = {int(header['queueSize'])},",
           f"    .num_registers = {len(regs)},",
           "    .initRegList = regList,",
           f"    .statusRegister = &regs[{reg_index[STATUS_REGISTER]}],",
           f"    .eventRegister = &regs[{reg_index[EVENT_REGISTER]}],",
           "    .queueStatus = 1,",
           f"    ._moduleRevNumber_ = {int(header['moduleRevision'])},",
           f"    ._qzlRevNumber_ = {QZL_REVISION},",
           "    .knitRevFun = nullptr, .knitRevPar = nullptr, ._sPaReDaTa = {},",
           "};",
           "const HrScpi_InfoData* const inst_shr = &table;", ""]
    out.write("status_table.cpp", "\n".join(cc))
