"""Scaling-unit descriptors of the units engine (sud_*) and its table inst_scum.

Data files (data/sud/):
  typecodes.tsv    code, type, slot: the translation array shared by every descriptor
  typearrays.tsv   name, rep, types: the type-cast arrays (14 slots each)
  descriptors.tsv  name, typeArray, rscale, pscale, moff, moffIsids, unitTo,
                   unitFrom, unitIsids, owner
  table.tsv        key, value: table name and revisions

The state variables (IST_...) come from the state vector's generated table.
Unit routines of the command handlers (owner "handler") are bound as table.tsv's
handlerBinding says: "strong" (the program must link them), or "weak" while
the handlers are not part of every program: a routine that is not linked
leaves its descriptor without that unit step.
"""
import sys

from gentab import QZL_REVISION

SLOTS = ["i8", "i16", "i32", "i64", "u8", "u16", "u32", "u64", "u128", "f32", "f64", "bcd", "c32", "c64"]
CAST_NAME = {"i8": "I8", "i16": "I16", "i32": "I32", "i64": "I64", "u8": "U8", "u16": "U16", "u32": "U32",
             "u64": "U64", "u128": "U128", "f32": "F32", "f64": "F64", "bcd": "Bcd", "c32": "C32", "c64": "C64"}
UNIT_SIG = "(Scum_Handle*, void*, const void*, const Scum_UnitStruct*, Scum_ScaleType)"


def fail(table, row, msg):
    sys.exit(f"{table.path}:{row['_line']}: {msg}")


def split_list(cell):
    return [x.strip() for x in cell.split(",") if x.strip()]


def generate(tables, out):
    by_name = {t.name: t for t in tables}
    for need in ("typecodes", "typearrays", "descriptors", "table"):
        if need not in by_name:
            sys.exit(f"sud: data file {need}.tsv missing")
    codes, arrays, descs = by_name["typecodes"], by_name["typearrays"], by_name["descriptors"]
    info = {r["key"]: r["value"] for r in by_name["table"].rows}

    translate = {}
    for r in codes.rows:
        slot = int(r["slot"])
        if slot != 255 and not 0 <= slot < len(SLOTS):
            fail(codes, r, f"slot {slot} out of range")
        translate[int(r["code"])] = slot
    max_array = max(translate) + 1
    translate_cells = [str(translate.get(c, 255)) for c in range(max_array)]

    array_names = set()
    h = ["#pragma once", "", '#include "qzl/core/scum.h"', "",
         f"// The units engine's generated table ({info['table']} points to it).",
         f"extern const Scum_InfoData* const {info['table']};", "",
         "// Scaling-unit descriptors."]
    c = [f'#include "src/vrex_tabs/sud_table.h"', "", '#include "qzl/core/casts.h"',
         '#include "qzl/core/safe_arith.h"', '#include "qzl/core/units.h"',
         '#include "src/vrex_tabs/istate_table.h"', "",
         "#define SUD_WEAK __attribute__((weak))", ""]

    handler_routines = []
    for r in descs.rows:
        if r["owner"] == "handler":
            for k in ("unitTo", "unitFrom"):
                if r[k] and r[k] not in handler_routines:
                    handler_routines.append(r[k])
    binding = info.get("handlerBinding", "strong")
    if binding not in ("weak", "strong"):
        sys.exit(f"sud: handlerBinding {binding}: weak or strong")
    c.append("// Unit routines of the command handlers.")
    c += [f"Qzl_Happening {n}{UNIT_SIG}{' SUD_WEAK' if binding == 'weak' else ''};" for n in handler_routines]

    c += ["", "namespace {", "",
          "Qzl_Int32 _gEtReV_(const Scum_InfoData* table) { return table->_moduleRevNumber_; }",
          "Qzl_Happening _cOnTrOlDs_(const Scum_InfoData*, Qzl_Int32, void*, void*) { return hap_fail; }", "",
          f"const Scum_InfoData scum_tab = {{_gEtReV_, _cOnTrOlDs_, nullptr, nullptr, nullptr, nullptr,",
          "    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,",
          f"    {int(info['moduleRevision'])}, {QZL_REVISION}, nullptr, nullptr, {{}}}};", "",
          f"const Qzl_UInt8 translateArray[{max_array}] = {{{', '.join(translate_cells)}}};",
          f"const Scum_TypeXlateStruct xlate = {{{max_array}, translateArray}};", ""]

    for r in arrays.rows:
        rep = r["rep"]
        types = split_list(r["types"])
        for t in types + [rep]:
            if t not in SLOTS:
                fail(arrays, r, f"unknown type {t}")
        cells = []
        for s in SLOTS:
            if s in types:
                cells.append(f"{{scum_cast{CAST_NAME[s]}To{CAST_NAME[rep]}, scum_cast{CAST_NAME[rep]}To{CAST_NAME[s]}}}")
            else:
                cells.append("{nullptr, nullptr}")
        array_names.add(r["name"])
        c.append(f"const Scum_TypeStruct td_{r['name']}[SCUM_TD_SLOTS] = {{")
        c += [f"    {x}," for x in cells]
        c.append("};")
    c.append("")

    seen = set()
    for r in descs.rows:
        n = r["name"]
        if not n.startswith("sud_"):
            fail(descs, r, "descriptor names begin with sud_")
        if n in seen:
            fail(descs, r, f"duplicate descriptor {n}")
        seen.add(n)
        if r["typeArray"] not in array_names:
            fail(descs, r, f"unknown type array {r['typeArray']}")
        mod = ud = "nullptr"
        if r["moff"]:
            mi = split_list(r["moffIsids"])
            ref = "nullptr"
            if mi:
                c.append(f"const Scum_IsidRef moffIsids_{n}[] = {{{', '.join('&' + i for i in mi)}}};")
                ref = f"moffIsids_{n}"
            c.append(f"const Scum_MultOffsetStruct mod_{n} = {{{r['moff']}, {ref}, {len(mi)}}};")
            mod = f"&mod_{n}"
        if r["unitTo"] or r["unitFrom"]:
            ui = split_list(r["unitIsids"])
            ref = "nullptr"
            if ui:
                c.append(f"const Scum_IsidRef unitIsids_{n}[] = {{{', '.join('&' + i for i in ui)}}};")
                ref = f"unitIsids_{n}"
            to = r["unitTo"] or "nullptr"
            frm = r["unitFrom"] or "nullptr"
            c.append(f"const Scum_UnitStruct ud_{n} = {{{to}, {frm}, {ref}, {len(ui)}}};")
            ud = f"&ud_{n}"
        c.append(f"const Scum_ScalingUnitStruct desc_{n} = {{&xlate, td_{r['typeArray']}, {mod}, {ud}, "
                 f"{int(r['rscale'])}, {int(r['pscale'])}}};")
        c.append("")
        h.append(f"extern const Scum_ScalingUnitStruct* const {n};")

    c += ["}  // namespace", "", f"const Scum_InfoData* const {info['table']} = &scum_tab;", ""]
    c += [f"const Scum_ScalingUnitStruct* const {r['name']} = &desc_{r['name']};" for r in descs.rows]
    c.append("")
    h.append("")
    out.write("sud_table.h", "\n".join(h))
    out.write("sud_table.cpp", "\n".join(c))
