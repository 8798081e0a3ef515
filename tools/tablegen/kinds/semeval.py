"""Function-code table of the semantic evaluator (Se_Info).

Data files:
  table.tsv       field/value: name, moduleRevision, eomRoutine,
                  fcodeNames (1: emit the name list), the handle positions
                  seHandleId istateHandleId rLockHandleId memHandleId hrHandleId
                  scpiDebugHandleId
  handles.tsv     index, name: the handle-name list (the empty name is written "")
  fcodes.tsv      id, name, command, commandStub, commandLock, query, queryStub,
                  queryLock, coupling, valid
                    command: none | set | stub | unused | backcomp
                    query:   none | query | stub | unused
                    commandStub: the set engine's stub (may be empty) or the stub
                    *Lock: a lock name of the resource-lock table (LOCK_<name>)
                    coupling: coupling functions, space separated
                    valid: 1 sets SE_DO_VALID on the command body
  parameters.tsv  fcode, index, isid, type, attr, limit, upper, lower, min, max,
                  def, step, stepAttr, rpg, rpgAttr, res, valid, setAction,
                  queryAction, stepAction, rpgAction
                    type: i8 i16 i32 u8 u16 u32 f32 f64 e b, s (string),
                          x (expression), c (character data)
                    attr, stepAttr, rpgAttr: attribute byte (0x80 clip, 0x40
                          limErr, 0x20 autoCycle); empty: no record
                    limit: empty (none), limit (se_doLimit), nothing
                    value blocks (upper ... valid): empty for none, else an
                          optional '*' (one value per element) and one of
                          v:VALUES (constants; strings quoted), is:NAME (state
                          variable IST_NAME), fn:ROUTINE, uf:ROUTINE
                    *Action: override of the generated action names

Writes semeval_table.h (the table, FCOD_ constants, their numbers) and
semeval_table.cpp.
"""
import shlex
import sys

import gentab
from gentab import QZL_REVISION

TYPES = {
    # type: (C type of constants, set action, query action, default action)
    "i8": ("Qzl_Int8", "se_anySetI8", "se_queryI8", "se_anySetI8"),
    "i16": ("Qzl_Int16", "se_anySetI16", "se_queryI16", "se_anySetI16"),
    "i32": ("Qzl_Int32", "se_anySetI32", "se_queryI32", "se_anySetI32"),
    "u8": ("Qzl_UInt8", "se_anySetU8", "se_queryU8", "se_anySetU8"),
    "u16": ("Qzl_UInt16", "se_anySetU16", "se_queryU16", "se_anySetU16"),
    "u32": ("Qzl_UInt32", "se_anySetU32", "se_queryU32", "se_anySetU32"),
    "f32": ("Qzl_Float32", "se_anySetF32", "se_queryF32", "se_anySetF32"),
    "f64": ("Qzl_Float64", "se_anySetF64", "se_queryF64", "se_anySetF64"),
    "e": ("Qzl_GenericEnum", "se_anySetEnum", "se_queryEnum", "se_anySetEnum"),
    "b": ("Qzl_Boolean", "se_anySetBool", "se_queryBool", "se_anySetBool"),
    "s": ("const char*", "se_actSetStringPtr", "se_queryStringPtr", "se_actDefStringPtr"),
    "x": ("const char*", "se_actSetExprPtr", "se_queryExprPtr", "se_actDefExprPtr"),
    "c": ("const char*", "se_actSetCharPtr", "se_queryCharPtr", "se_actDefCharPtr"),
}
KNOWN_ACTIONS = {a for t in TYPES.values() for a in t[1:]} | {"se_doLimit", "se_limActionNothing"}
COMMAND_KINDS = {"none": None, "set": 0, "stub": 1, "unused": 2, "backcomp": 4}
QUERY_KINDS = {"none": None, "query": 3, "stub": 1, "unused": 2}


def fail(row, msg):
    sys.exit(f"semeval: line {row.get('_line', '?')}: {msg}")


class Gen:
    def __init__(self):
        self.c = []
        self.n = 0
        self.externs = {}  # name -> declaration

    def uid(self):
        self.n += 1
        return self.n

    def extern(self, name, kind):
        decl = {
            "stub": f"Qzl_Happening {name}(Is_Handle, void**, const Se_Fop*, Se_Parm**);",
            "fn": f"Qzl_Happening {name}(void*, const void*, Is_Handle, Se_SubopIndex);",
            "uf": f"Qzl_Happening {name}(Se_SetPdb*, void*);",
            "action": f"Qzl_Happening {name}(Se_SetPdb*);",
            "query": f"Qzl_Happening {name}(Se_SetPdb*, Se_DataType, Se_Parm*);",
        }[kind]
        if name not in KNOWN_ACTIONS:
            self.externs.setdefault(name, decl)

    def value_block(self, row, cell, ctype):
        """(block name, mask) of a value-block cell, or (None, 0)."""
        cell = cell.strip()
        if not cell:
            return None, 0
        mask = 0
        if cell.startswith("*"):
            mask, cell = 1, cell[1:]
        kind, _, arg = cell.partition(":")
        n = self.uid()
        if kind == "v":
            values = shlex.split(arg, posix=True)
            if not values:
                fail(row, f"no values in {cell!r}")
            if ctype == "const char*":
                vals = ", ".join(c_string(v) for v in values)
            else:
                vals = ", ".join(c_number(v, ctype, row) for v in values)
            decl = "const char* const" if ctype == "const char*" else f"const {ctype}"
            self.c.append(f"static {decl} vbv_{n}[] = {{{vals}}};\n")
            self.c.append(f"static const Se_ValueBlock vb_{n} = {{SE_VALUE, {{.value = vbv_{n}}}}};\n")
        elif kind == "is":
            self.c.append(f"static const Se_ValueBlock vb_{n} = {{SE_ISID, {{.isid = &IST_{arg}}}}};\n")
        elif kind == "fn":
            self.extern(arg, "fn")
            self.c.append(f"static const Se_ValueBlock vb_{n} = {{SE_FUNCTION, {{.function = {arg}}}}};\n")
        elif kind == "uf":
            self.extern(arg, "uf")
            self.c.append(f"static const Se_ValueBlock vb_{n} = {{SE_UFUN_CENGINE, {{.ufun = {arg}}}}};\n")
        else:
            fail(row, f"unknown value block {cell!r}")
        return f"&vb_{n}", mask

    def attributes(self, row, cell):
        cell = cell.strip()
        if not cell:
            return "nullptr"
        v = int(cell, 0)
        if not 0 <= v <= 0xFF or v & 0x1F:
            fail(row, f"bad attribute byte {cell}")
        n = self.uid()
        self.c.append(f"static const Se_Attributes attr_{n} = 0x{v:02X};\n")
        return f"&attr_{n}"

    def parameter(self, row):
        t = row["type"]
        if t not in TYPES:
            fail(row, f"unknown type {t}")
        ctype, set_action, query_action, def_action = TYPES[t]
        set_action = row.get("setAction") or set_action
        query_action = row.get("queryAction") or query_action
        self.extern(set_action, "action")
        self.extern(query_action, "query")
        entries = {}
        n = self.uid()

        # set
        attr = self.attributes(row, row.get("attr", ""))
        self.c.append(f"static const Se_SetInfo set_{n} = {{{set_action}, {attr}}};\n")
        entries["setOp"] = f"&set_{n}"
        entries["queryOp"] = query_action
        # limits
        limit = row.get("limit", "").strip()
        if limit:
            action = {"limit": "se_doLimit", "nothing": "se_limActionNothing"}.get(limit)
            if action is None:
                fail(row, f"unknown limit action {limit}")
            hi, mhi = self.value_block(row, row.get("upper", ""), ctype)
            lo, mlo = self.value_block(row, row.get("lower", ""), ctype)
            if action == "se_doLimit" and (hi is None or lo is None):
                fail(row, "se_doLimit needs upper and lower")
            self.c.append(f"static const Se_LimitInfo lim_{n} = {{{action}, {hi or 'nullptr'}, "
                          f"{lo or 'nullptr'}, {max(mhi, mlo)}}};\n")
            entries["limOp"] = f"&lim_{n}"
        # MIN, MAX, DEF
        for col in ("min", "max", "def"):
            vb, mask = self.value_block(row, row.get(col, ""), ctype)
            if vb:
                self.c.append(f"static const Se_MinMaxDef {col}_{n} = {{{def_action}, {vb}, {mask}}};\n")
                entries[col + "Op"] = f"&{col}_{n}"
        # steps and knob clicks
        for col in ("step", "rpg"):
            vb, mask = self.value_block(row, row.get(col, ""), ctype)
            action = row.get(col + "Action", "").strip()
            if vb or action:
                action = action or set_action
                self.extern(action, "action")
                attr = self.attributes(row, row.get(col + "Attr", ""))
                self.c.append(f"static const Se_StepRpg {col}_{n} = {{{action}, {vb or 'nullptr'}, {attr}, {mask}}};\n")
                entries[col + "Op"] = f"&{col}_{n}"
        # resolution and validation
        vb, mask = self.value_block(row, row.get("res", ""), ctype)
        if vb:
            self.c.append(f"static const Se_ResVal res_{n} = {{{vb}, {mask}}};\n")
            entries["resOp"] = f"&res_{n}"
        vb, mask = self.value_block(row, row.get("valid", ""), "Qzl_Boolean")
        if vb:
            self.c.append(f"static const Se_ResVal valid_{n} = {{{vb}, {mask}}};\n")
            entries["validOp"] = f"&valid_{n}"
        order = ["resOp", "limOp", "setOp", "queryOp", "minOp", "maxOp", "defOp", "stepOp", "rpgOp", "validOp"]
        fields = ", ".join(f".{k} = {entries[k]}" for k in order if k in entries)
        self.c.append(f"static const Se_ParTail tail_{n} = {{{fields}}};\n")
        self.c.append(f"static const Se_ParHead par_{n} = {{&IST_{row['isid']}, &tail_{n}}};\n\n")
        return f"&par_{n}"


def c_number(v, ctype, row):
    try:
        if ctype in ("Qzl_Float32", "Qzl_Float64"):
            text = repr(float(v))
            return text + ("f" if ctype == "Qzl_Float32" else "")
        n = int(v, 0)
    except ValueError:
        fail(row, f"{v!r} is not a number")
    if ctype == "Qzl_Int32" or ctype == "Qzl_GenericEnum":
        return "(-2147483647 - 1)" if n == -2**31 else str(n)
    if ctype == "Qzl_UInt32":
        return f"{n}u"
    return str(n)


def c_string(s):
    """A C string literal for s; '?' escaped too (no trigraphs)."""
    return gentab.c_string(s, '"\\?')


def generate(tables, out):
    t = {x.name: x for x in tables}
    for need in ("table", "handles", "fcodes"):
        if need not in t:
            sys.exit(f"semeval: missing {need}.tsv")
    header = {r["field"]: r["value"] for r in t["table"].rows}
    name = header["name"]
    handles = sorted(t["handles"].rows, key=lambda r: int(r["index"]))
    for i, r in enumerate(handles):
        if int(r["index"]) != i:
            fail(r, "handle indices must run 0, 1, 2 ...")
    hnames = ["" if r["name"] == '""' else r["name"] for r in handles]
    fcodes = sorted(t["fcodes"].rows, key=lambda r: int(r["id"]))
    for i, r in enumerate(fcodes):
        if int(r["id"]) != i:
            fail(r, f"function-code numbers must run 0, 1, 2 ... (expected {i})")
    names = [r["name"] for r in fcodes]
    if len(set(names)) != len(names):
        sys.exit("semeval: duplicate function-code name")
    params = {}
    for r in (t["parameters"].rows if "parameters" in t else []):
        if r["fcode"] not in names:
            fail(r, f"unknown function code {r['fcode']}")
        params.setdefault(r["fcode"], []).append(r)
    for k in params:
        params[k].sort(key=lambda r: int(r["index"]))
        if [int(r["index"]) for r in params[k]] != list(range(len(params[k]))):
            fail(params[k][0], f"parameter indices of {k} must run 0, 1, 2 ...")

    g = Gen()
    uses_locks = False
    for r in fcodes:
        fc = r["name"]
        ckind = COMMAND_KINDS.get(r.get("command", "none") or "none", "bad")
        qkind = QUERY_KINDS.get(r.get("query", "none") or "none", "bad")
        if ckind == "bad" or qkind == "bad":
            fail(r, "unknown engine kind")
        if qkind == 3 and ckind != 0:
            fail(r, "a query engine needs a set-engine command form")
        if params.get(fc) and ckind != 0:
            fail(r, "parameters belong to a set-engine command form")
        g.c.append(f"// ---- {r['id']}: {fc} ----\n")
        bodies = {}
        for form, kind, stub, lock in (("cmd", ckind, r.get("commandStub", ""), r.get("commandLock", "")),
                                       ("qry", qkind, r.get("queryStub", ""), r.get("queryLock", ""))):
            if kind is None:
                continue
            access = kind | (16 if form == "cmd" and r.get("valid", "").strip() == "1" else 0)
            engine = "{}"
            if form == "cmd" and kind == 0:
                heads = [g.parameter(p) for p in params.get(fc, [])]
                plist = "nullptr"
                if heads:
                    g.c.append(f"static const Se_ParHead* const pars_{fc}[] = {{{', '.join(heads)}}};\n")
                    plist = f"pars_{fc}"
                coup = "nullptr"
                cl = r.get("coupling", "").split()
                if cl:
                    for f in cl:
                        g.extern(f, "stub")
                    g.c.append(f"static const Se_CouplingInfoDb coup_{fc}[] = {{{', '.join(cl)}, nullptr}};\n")
                    coup = f"coup_{fc}"
                if stub:
                    g.extern(stub, "stub")
                g.c.append(f"static const Se_SetEngBody setb_{fc} = {{{coup}, {stub or 'nullptr'}, "
                           f"{len(heads)}, {plist}}};\n")
                engine = f"{{.set = &setb_{fc}}}"
            elif kind == 1:
                if not stub:
                    fail(r, f"{form}: a stub form names its stub")
                g.extern(stub, "stub")
                engine = f"{{.stub = {stub}}}"
            locks = lock.split()
            lockref = "nullptr"
            if len(locks) > 1:
                fail(r, "one lock per body")
            if locks:
                uses_locks = True
                g.c.append(f"static const Lock_Info lock_{form}_{fc} = {{1, {{&LOCK_{locks[0]}}}}};\n")
                lockref = f"&lock_{form}_{fc}"
            g.c.append(f"static const Se_EngineBody {form}_{fc} = {{{access}, {engine}, {lockref}}};\n")
            bodies[form] = f"&{form}_{fc}"
        g.c.append(f"const Se_FcodeBodyS _FCOD_{fc} = {{{bodies.get('cmd', 'nullptr')}, "
                   f"{bodies.get('qry', 'nullptr')}, {r['id']}}};\n")
        g.c.append(f"const Se_Fcode FCOD_{fc} = &_FCOD_{fc};\n\n")

    eom = header.get("eomRoutine", "").strip()
    if eom:
        g.extern(eom, "stub")

    # ---- header ----
    h = ["#pragma once\n\n#include \"qzl/core/semeval.h\"\n\n"]
    h.append(f"// The evaluator's function-code table: {len(fcodes)} function codes.\n")
    h.append(f"extern const Se_Info {name};\n\n")
    h.append(f"enum Se_{name}_FcodEnum : Se_FcodeNumber {{\n")
    for r in fcodes:
        h.append(f"    FCODN_{r['name']} = {r['id']},\n")
    h.append("};\n\n")
    for r in fcodes:
        h.append(f"extern const Se_FcodeBodyS _FCOD_{r['name']};\n")
        h.append(f"extern const Se_Fcode FCOD_{r['name']};\n")
    if g.externs:
        h.append("\n// Routines the table refers to (binding stubs, coupling functions, value routines).\n")
        for decl in g.externs.values():
            h.append(decl + "\n")
    out.write("semeval_table.h", "".join(h))

    # ---- source ----
    rel = header.get("include", "src/vrex_tabs/semeval_table.h")
    c = [f'#include "{rel}"\n\n#include "qzl/core/rlock.h"\n#include "src/vrex_tabs/istate_table.h"\n']
    if uses_locks:
        c.append('#include "src/vrex_tabs/rlock_table.h"\n')
    c.append('\n// Table records name only the fields they fill; the rest stay null.\n'
             '#pragma GCC diagnostic ignored "-Wmissing-field-initializers"\n\n')
    c.append("static Qzl_Int32 getRevision(const Se_Info* table) { return table->_moduleRevNumber_; }\n")
    c.append("static Qzl_Happening control(const Se_Info*, Qzl_Int32, void*, void*) { return hap_fail; }\n\n")
    c.extend(g.c)
    c.append("static const Se_Fcode fcodTable[] = {\n")
    for r in fcodes:
        c.append(f"    &_FCOD_{r['name']},\n")
    c.append("};\n")
    names_ref = "nullptr"
    if header.get("fcodeNames", "0").strip() == "1":
        c.append("static const char* const fcodNames[] = {" + ", ".join(c_string(x) for x in names) + "};\n")
        names_ref = "fcodNames"
    c.append(f"static const Se_FcodeGroup fcodGroup = {{0, {len(fcodes)}, {names_ref}, fcodTable, nullptr}};\n\n")
    c.append("static const char* const handleNames[] = {" + ", ".join(c_string(x) for x in hnames) + "};\n\n")
    c.append(f"const Se_Info {name} = {{\n")
    c.append("    .getRev = getRevision,\n    .control = control,\n")
    c.append("    .allGroups = &fcodGroup,\n")
    for field in ("seHandleId", "istateHandleId", "rLockHandleId", "memHandleId", "hrHandleId", "scpiDebugHandleId"):
        c.append(f"    .{field} = {int(header[field])},\n")
    c.append(f"    .eomRoutine = {eom or 'nullptr'},\n")
    c.append("    .se_handleNameTbl = handleNames,\n")
    c.append(f"    .maxHandles = {len(hnames)},\n")
    c.append(f"    ._moduleRevNumber_ = {int(header['moduleRevision'])},\n")
    c.append(f"    ._qzlRevNumber_ = {QZL_REVISION},\n")
    c.append("};\n")
    out.write("semeval_table.cpp", "".join(c))
