"""Binding stubs of the command set (se_stub) and their checks.

Data file:
  stubs.tsv    stub, role, handler, returns, params, ready, family
Checked against the function-code table's data (../semeval/fcodes.tsv): every
stub it names is a row here.

Writes stubs_table.h (the stub declarations and the declarations of the
handlers) and stubs_table.cpp (one stub per row).  Every stub's handler is
built ("ready" yes; a row that is not is refused); a stub gathers its
handler's arguments by the handler's parameter names:

  subop                 the request's sub-operation values
  fop                   the request
  parNdata              value of parameter N (a pointer type: its address);
                        char*: the text; zero or null when the request has
                        no parameter N
  parNtype              the data type of parameter N, SE_DATA_DEFAULT when absent
  respNdata             address of the value of response slot N (char**: of
                        the text pointer)
  handle_<name>         the evaluator's handle-list entry of that name
  ist_<v>               IST_<v> element 0
  istIndexed_<v>        IST_<v> at the element the request's suffixes select
  name=parN / =respN / =parrecN / =ist:<v>   the same for other names

Every stub names its handler's parameters; the generator checks them
against each header row that calls the stub (check_stub_rows).

One state value is read with safeReadAtomic, two or more with safeRead under
one lock.  An element that the suffixes do not select (a suffix below 1 or
above the dimension) is not read: the stub answers
HAP_HEADER_SUFFIX_OUT_OF_RANGE without calling the handler.

Step and end-of-message stubs are written by hand.
"""
import os
import re
import sys

HANDLES = {"istate": 1, "rlock": 2, "memmgr": 3, "hapreporter": 4, "scpiHr": 6, "scpi": 7,
           "latchManager": 11, "resultsCoord": 12, "hwManager": 13, "lanManager": 14}
ALIAS_HANDLES = {"hwMgr": 13}

# C type -> (Se_Parm member, state type code)
VALUE = {
    "Qzl_Boolean": ("boolean", 13), "Qzl_GenericEnum": ("enumeration", 14),
    "Qzl_Int8": ("i8", 0), "Qzl_UInt8": ("u8", 4), "Qzl_Int16": ("i16", 1), "Qzl_UInt16": ("u16", 5),
    "Qzl_Int32": ("i32", 2), "Qzl_UInt32": ("u32", 6), "Qzl_Int64": ("i64", 3),
    "Qzl_Float32": ("f32", 9), "Qzl_Float64": ("f64", 10), "Qzl_Block": ("block", None),
    "char": ("string", None),
}
ISTATE_TYPES = {"i8": 0, "i16": 1, "i32": 2, "i64": 3, "u8": 4, "u16": 5, "u32": 6, "f32": 9, "f64": 10,
                "b": 13, "e": 14}
ROLES = ("query", "command", "sethook", "step", "eom")
# The routine of a set engine whose stored value needs nothing further.
EMPTY_CENGINE = "__VrexEmptyCengine__"


def fail(table, row, msg):
    sys.exit(f"{table.path}:{row.get('_line', '?')}: {msg}")


def by_name(tables):
    found = {t.name: t for t in tables}
    if "stubs" not in found:
        sys.exit("stubs: data file stubs.tsv missing")
    return found["stubs"]


def sibling_rows(stub_table, kind, name):
    """Rows of another kind's data file, as dictionaries."""
    return _rows(os.path.join(os.path.dirname(stub_table.path), "..", kind, name))


def istate_types(stub_table):
    """Declared type codes of the state variables (from the state table's data)."""
    return {row["name"]: (ISTATE_TYPES.get(row["type"], 15), row.get("dims", ""))
            for row in sibling_rows(stub_table, "istate", "variables.tsv")}


class Param:
    def __init__(self, text):
        m = re.match(r"^([\w:]+)\s*(\**)\s*(\w+)(?:=(\S+))?$", text.strip())
        if not m:
            raise ValueError(f"bad parameter {text!r}")
        self.base, self.stars, self.name, self.source = m.group(1), m.group(2), m.group(3), m.group(4)
        if self.base in ("Is_Handle",) and self.stars:
            self.stars = self.stars[:-1]  # Is_Handle is already a pointer
        self.ctype = self.base + self.stars
        src = self.source or self.name
        self.kind, self.arg = self.classify(src)

    def classify(self, src):
        if src == "subop":
            return "subop", None
        if src == "fop":
            return "fop", None
        m = re.match(r"^par(\d+)(?:data)?$", src)
        if m:
            return "par", int(m.group(1))
        m = re.match(r"^par(\d+)type$", src)
        if m:
            return "type", int(m.group(1))
        m = re.match(r"^parrec(\d+)$", src) or re.match(r"^par(\d+)raw_\w+$", src)
        if m:
            return "parrec", int(m.group(1))
        if src == "respdata":
            return "resp", 1
        m = re.match(r"^resp(\d+)(?:data)?$", src)
        if m:
            return "resp", int(m.group(1))
        if src.startswith("handle_") or src in ALIAS_HANDLES:
            name = src[len("handle_"):] if src.startswith("handle_") else src
            index = HANDLES.get(name, ALIAS_HANDLES.get(name))
            if index is None:
                raise ValueError(f"unknown handle {name}")
            return "handle", index
        if src.startswith("istIndexed_"):
            return "istIndexed", src[len("istIndexed_"):]
        if src.startswith("ist_"):
            return "ist", src[len("ist_"):]
        if src.startswith("ist:"):
            return "ist", src[4:]
        if src == "set_data" or src == "value":
            return "step", None
        raise ValueError(f"parameter {src!r} follows no rule; give it a source (=parN, =respN, =ist:v)")


def parse_params(text):
    if text.strip() == "":
        return []
    return [Param(p) for p in text.split(";")]


def response_slots_needed(row):
    """Highest response slot a built query handler writes (0: none)."""
    if row["ready"] != "yes" or row["params"].strip() == "":
        return 0
    needed = 0
    for p in parse_params(row["params"]):
        if p.kind == "resp":
            needed = max(needed, p.arg)
    return needed


def check_query_responses(data_dir):
    """Every query of the command set whose handler writes response slot N
    names at least N response types (each with its formatter), and every
    query answered by the evaluator's own state query names one: the
    evaluator gives a query one slot per response type, and a handler
    without its slot can only fail (-310).  Returns the faults as texts."""
    needed_files = [os.path.join(data_dir, *f) for f in (("scpitree", "commands.tsv"), ("scpitree", "responses.tsv"),
                                                          ("semeval", "fcodes.tsv"), ("stubs", "stubs.tsv"))]
    if not all(os.path.exists(f) for f in needed_files):
        return []  # a command set without evaluator and stub tables
    commands = _rows(os.path.join(data_dir, "scpitree", "commands.tsv"))
    responses = {r["name"] for r in _rows(os.path.join(data_dir, "scpitree", "responses.tsv"))}
    fcodes = {r["name"]: r for r in _rows(os.path.join(data_dir, "semeval", "fcodes.tsv"))}
    stubs = {r["stub"]: r for r in _rows(os.path.join(data_dir, "stubs", "stubs.tsv"))}
    faults = []
    for r in commands:
        if r["form"] != "query":
            continue
        given = [x.strip() for x in r["responses"].split(",") if x.strip()]
        for x in given:
            if x not in responses:
                faults.append(f"query {r['header']}?: response type {x} is not in responses.tsv")
        f = fcodes.get(r["fcode"])
        if f is None:
            continue
        if f["query"] == "query":
            needed = 1
        elif f["query"] == "stub" and f["queryStub"] in stubs:
            try:
                needed = response_slots_needed(stubs[f["queryStub"]])
            except ValueError:
                continue  # reported by the stub generation itself
        else:
            needed = 0
        if len(given) < needed:
            faults.append(f"query {r['header']}?: its handler writes response {needed}, "
                          f"commands.tsv names {len(given)} response type(s)")
    return faults


SLOT_TYPES = {"Se_ParmOpQzl_Boolean": {"b"}, "Se_ParmOpEnum": {"e"}, "Se_ParmValueQzl_Float64": {"f64"},
              "Se_ParmValueQzl_Float32": {"f32"}, "Se_ParmValueQzl_Int8": {"i8"}, "Se_ParmValueQzl_Int16": {"i16"},
              "Se_ParmValueQzl_Int32": {"i32"}, "Se_ParmValueQzl_UInt8": {"u8"}, "Se_ParmValueQzl_UInt16": {"u16"},
              "Se_ParmValueQzl_UInt32": {"u32"}, "Se_ParmOpString": {"s"}, "Se_ParmOpExpr": {"s", "x"},
              "Se_ParmOpCharacter": {"c"}}


def check_set_parameters(data_dir):
    """Every set engine stores its one parameter in a state variable of the
    parameter's type: the variable exists, its declared type is the
    parameter record's, and every command header of the function code takes
    exactly one position whose value slot has that type.  Returns the faults."""
    files = {k: os.path.join(data_dir, *v) for k, v in {
        "commands": ("scpitree", "commands.tsv"), "params": ("scpitree", "params.tsv"),
        "fcodes": ("semeval", "fcodes.tsv"), "parameters": ("semeval", "parameters.tsv"),
        "variables": ("istate", "variables.tsv")}.items()}
    if not all(os.path.exists(f) for f in files.values()):
        return []
    variables = {r["name"]: r for r in _rows(files["variables"])}
    params = {r["name"]: r for r in _rows(files["params"])}
    setters = {r["name"] for r in _rows(files["fcodes"]) if r["command"] == "set"}
    stored = {}
    faults = []
    for r in _rows(files["parameters"]):
        v = variables.get(r["isid"])
        if v is None:
            faults.append(f"function code {r['fcode']}: state variable {r['isid']} is not in the state table")
            continue
        declared = "s" if v["type"].startswith("s") else v["type"]
        if declared != r["type"]:
            faults.append(f"function code {r['fcode']}: {r['isid']} is {declared}, the parameter {r['type']}")
        stored[r["fcode"]] = r["type"]
    for f in setters - set(stored):
        faults.append(f"function code {f}: a set engine without its parameter")
    for r in _rows(files["commands"]):
        if r["form"] != "command" or r["fcode"] not in stored:
            continue
        positions = [x.strip() for x in r["params"].split(",") if x.strip()]
        if len(positions) != 1 or "*" in positions[0]:
            faults.append(f"{r['header']}: a set engine takes exactly one parameter, the row names {len(positions)}")
            continue
        kind = params.get(positions[0].lstrip("?"))
        if kind is None:
            continue
        slot = kind["slot"].split(",")[0].strip()
        if stored[r["fcode"]] not in SLOT_TYPES.get(slot, set()):
            faults.append(f"{r['header']}: the parameter ({slot}) does not fit the state variable's type "
                          f"{stored[r['fcode']]}")
    return faults


RESP_C = {"Se_ParmOpQzl_Boolean": "Qzl_Boolean", "Se_ParmOpEnum": "Qzl_GenericEnum", "Se_ParmOpString": "char*",
          "Se_ParmOpExpr": "char*", "Se_ParmOpBlock": "Qzl_Block", "Se_ParmValueQzl_Float64": "Qzl_Float64",
          "Se_ParmValueQzl_Float32": "Qzl_Float32", "Se_ParmValueQzl_Int8": "Qzl_Int8", "Se_ParmValueQzl_UInt8": "Qzl_UInt8",
          "Se_ParmValueQzl_Int16": "Qzl_Int16", "Se_ParmValueQzl_UInt16": "Qzl_UInt16",
          "Se_ParmValueQzl_Int32": "Qzl_Int32", "Se_ParmValueQzl_UInt32": "Qzl_UInt32",
          "Se_ParmValueQzl_Int64": "Qzl_Int64"}


def _positions(cell):
    out = []
    for p in (x.strip() for x in cell.split(",")):
        if not p:
            continue
        p = p.lstrip("?")
        n = 1
        if "*" in p:
            p, n = p.split("*")
            n = int(n)
        out += [p] * n
    return out


def _kind(kinds, name):
    """A kind by name, or the "{n}" family it belongs to."""
    if name in kinds:
        return kinds[name]
    for m in re.finditer(r"\d+", name):
        family = kinds.get(name[:m.start()] + "{n}" + name[m.end():])
        if family:
            return family
    return None


def check_stub_rows(data_dir):
    """Every stub whose parameter list is settled against each header row that
    calls it: a parameter it takes (value, type or record) is a position of
    the row and its value has the position's type; a response slot it fills
    is a response of the row with the slot's type, and the row answers no
    more items than the handler fills; a handler that neither takes the
    request nor is a set hook reads every position (a query whose parameter
    list the command set states may leave a position unread: an optional
    MIN or MAX without effect, or a block that its builder consumes).
    Returns the faults."""
    files = {k: os.path.join(data_dir, *v) for k, v in {
        "commands": ("scpitree", "commands.tsv"), "params": ("scpitree", "params.tsv"),
        "responses": ("scpitree", "responses.tsv"), "fcodes": ("semeval", "fcodes.tsv"),
        "stubs": ("stubs", "stubs.tsv")}.items()}
    if not all(os.path.exists(f) for f in files.values()):
        return []
    params = {r["name"]: r for r in _rows(files["params"])}
    responses = {r["name"]: r for r in _rows(files["responses"])}
    stubs = {r["stub"]: r for r in _rows(files["stubs"])}
    callers = {}
    for f in _rows(files["fcodes"]):
        for col, form in (("commandStub", "command"), ("queryStub", "query")):
            if f[col] in stubs:
                callers.setdefault(f[col], []).append((f["name"], form))
    rows = {}
    for r in _rows(files["commands"]):
        rows.setdefault((r["fcode"], r["form"]), []).append(r)
    faults = []
    for name, st in stubs.items():
        ps = parse_params(st["params"])
        takes_fop = any(p.kind == "fop" for p in ps)
        pars = {}
        resps = {}
        for p in ps:
            if p.kind in ("par", "type", "parrec"):
                pars.setdefault(p.arg, []).append(p)
            elif p.kind == "resp":
                resps[p.arg] = p
        for fc, form in callers.get(name, []):
            for r in rows.get((fc, form), []):
                where = f"{name} for {r['header']}{'?' if form == 'query' else ''}"
                pos = _positions(r["params"])
                for n, plist in pars.items():
                    if n > len(pos):
                        faults.append(f"{where}: parameter {n} is not a position of the header")
                        continue
                    kind = _kind(params, pos[n - 1])
                    if kind is None:
                        continue
                    slot = kind["slot"].split(",")[0].strip()
                    for p in plist:
                        if p.kind != "par":
                            continue
                        want = RESP_C.get(slot)
                        got = p.base + ("*" if p.base == "char" else "")
                        if want == "Qzl_Block" and p.stars:
                            continue
                        if want is not None and got != want:
                            faults.append(f"{where}: {p.name} is {p.ctype}, position {n} gives {want}")
                reads_all = st["role"] == "command" or (st["role"] == "query" and st.get("source") != "told")
                if reads_all and not takes_fop and len(pos) > max(pars, default=0):
                    faults.append(f"{where}: the header has {len(pos)} positions, the handler reads {max(pars, default=0)}")
                if form == "query":
                    given = [x.strip() for x in r["responses"].split(",") if x.strip()]
                    if len(given) != max(resps, default=0):
                        faults.append(f"{where}: the header answers {len(given)} items, the handler fills "
                                      f"{max(resps, default=0)}")
                        continue
                    for n, p in resps.items():
                        kind = _kind(responses, given[n - 1])
                        if kind is None:
                            continue
                        want = RESP_C.get(kind["slot"].split(",")[0].strip())
                        got = p.base + ("*" if p.base == "char" and p.stars == "**" else "")
                        if want is not None and got != want:
                            faults.append(f"{where}: {p.name} is {p.ctype}, response {n} gives {want}")
    return faults


def _rows(path):
    """Rows of a data file, as dictionaries (missing trailing cells empty)."""
    rows = []
    with open(path, encoding="utf-8") as f:
        cols = None
        for line in f:
            line = line.rstrip("\n")
            if not line.strip() or line.startswith("#"):
                continue
            cells = line.split("\t")
            if cols is None:
                cols = cells
                continue
            rows.append(dict(zip(cols, cells + [""] * (len(cols) - len(cells)))))
    return rows


def stub_body(row, params, ist_types, table):
    """C++ body of a stub whose handler is built."""
    lines = []
    states = [p for p in params if p.kind in ("ist", "istIndexed")]
    needs_out = any(p.kind == "resp" for p in params)
    if needs_out:
        lines.append("    if (out == nullptr) return hap_fail;")
    for i, p in enumerate(states):
        var = p.arg
        if var not in ist_types:
            fail(table, row, f"state variable {var} is not in the state table")
        code, dims = ist_types[var]
        member = VALUE.get(p.base)
        if member is None or member[1] is None or p.stars:
            fail(table, row, f"state value {p.name} needs a value type")
        if member[1] != code:
            fail(table, row, f"{p.name}: type code {member[1]} differs from the declared {code}")
        p.local = f"v{i}"
        lines.append(f"    {p.base} v{i} = {{}};")
    locked = len(states) >= 2
    if locked:
        lines.append("    is->lock(is);")
    for p in states:
        element = "0"
        if p.kind == "istIndexed":
            lines.append(f"    Is_Index e_{p.local} = is->calcFlatSubopIndex(is, IST_{p.arg}, fop->subopcodes);")
            unlock = "is->unlock(is); " if locked else ""
            lines.append(f"    if (e_{p.local} < 0) {{ {unlock}return HAP_HEADER_SUFFIX_OUT_OF_RANGE; }}")
            element = f"e_{p.local}"
        read = "safeRead" if locked else "safeReadAtomic"
        code = VALUE[p.base][1]
        lines.append(f"    is->{read}(is, IST_{p.arg}, &{p.local}, {element}, {code});")
    if locked:
        lines.append("    is->unlock(is);")
    args = []
    for p in params:
        if p.kind == "subop":
            args.append("const_cast<Qzl_IntAlignStruct*>(fop->subopcodes)")
        elif p.kind == "fop":
            args.append("const_cast<Se_Fop*>(fop)")
        elif p.kind in ("ist", "istIndexed"):
            args.append(p.local)
        elif p.kind == "type":
            n = p.arg
            args.append(f"(fop->nparms > {n - 1} ? fop->parmPtr[{n - 1}]->dataType : SE_DATA_DEFAULT)")
        elif p.kind == "parrec":
            n = p.arg
            args.append(f"(fop->nparms > {n - 1} ? reinterpret_cast<{p.ctype}>(fop->parmPtr[{n - 1}]) : nullptr)")
        elif p.kind == "handle":
            args.append(f"static_cast<{p.ctype}>(handles[{p.arg}])")
        elif p.kind in ("par", "resp"):
            n = p.arg
            member = VALUE.get(p.base)
            if member is None:
                fail(table, row, f"{p.name}: no value field for {p.ctype}")
            field = f"se_parm(fop->parmPtr[{n - 1}])->{member[0]}.value" if p.kind == "par" \
                else f"out[{n - 1}]->{member[0]}.value"
            if p.kind == "resp":
                if not p.stars:
                    fail(table, row, f"{p.name}: a response slot is passed by address")
                args.append(f"&{field}")
                continue
            # A defaulted parameter (DEF, or one left out before a later
            # one) is only its data type: it has no value to read.
            given = f"fop->nparms > {n - 1} && fop->parmPtr[{n - 1}]->dataType != SE_DATA_DEFAULT"
            by_address = p.stars and not (p.base == "char" and p.stars == "*")
            if by_address:
                args.append(f"({given} ? &{field} : nullptr)")
            elif p.base == "char":
                args.append(f"({given} ? {field} : nullptr)")
            else:
                args.append(f"({given} ? {field} : {p.base}{{}})")
        else:
            fail(table, row, f"{p.name}: not a stub argument")
    call = f"{row['handler']}({', '.join(args)})"
    if row["returns"] == "void":
        lines.append(f"    {call};")
        lines.append("    return hap_OK;")
    else:
        lines.append(f"    return {call};")
    return lines


STUB_HEAD = "Qzl_Happening {}(Is_Handle is, void** handles, const Se_Fop* fop, Se_Parm** out)"


def generate(tables, out):
    stubs = by_name(tables)
    ist_types = istate_types(stubs)
    seen = {}
    for r in stubs.rows:
        if not re.match(r"^W_\w+$", r["stub"]) or not re.match(r"^\w+$", r["handler"]):
            fail(stubs, r, "stub and handler names are identifiers")
        if r["stub"] in seen:
            fail(stubs, r, f"stub {r['stub']} twice")
        if r["role"] not in ROLES:
            fail(stubs, r, f"unknown role {r['role']}")
        if r["ready"] != "yes":
            fail(stubs, r, "every stub's handler is built: ready is yes")
        seen[r["stub"]] = r

    # every stub of the function-code table is a row here
    for r in sibling_rows(stubs, "semeval", "fcodes.tsv"):
        for col in ("commandStub", "queryStub"):
            if r.get(col) == EMPTY_CENGINE:
                continue
            elif r.get(col) and r[col] not in seen:
                sys.exit(f"stubs: function code {r['name']}: {col} {r[col]} is not in stubs.tsv")

    for r in stubs.rows:
        if r["role"] in ("step", "eom"):
            continue
        if r["params"].strip() == "?":
            fail(stubs, r, "a stub needs its handler's parameter list")
        try:
            parse_params(r["params"])
        except ValueError as e:
            fail(stubs, r, str(e))

    data_dir = os.path.join(os.path.dirname(stubs.path), "..")
    faults = check_query_responses(data_dir) + check_set_parameters(data_dir) + check_stub_rows(data_dir)
    if faults:
        sys.exit("stubs: " + "\nstubs: ".join(faults))

    decl = []
    body = []
    for r in stubs.rows:
        name = r["stub"]
        if r["role"] == "step":
            decl.append(f"Qzl_Happening {name}(Se_SetPdb* sd);")
            continue
        decl.append(STUB_HEAD.format(name) + ";")
        if r["role"] == "eom":
            continue
        try:
            params = parse_params(r["params"])
        except ValueError as e:
            fail(stubs, r, str(e))
        ret = "void" if r["returns"] == "void" else "Qzl_Happening"
        decl_params = ", ".join(f"{p.ctype} {p.name}" for p in params)
        decl.insert(0, f"{ret} {r['handler']}({decl_params});")
        text = stub_body(r, params, ist_types, stubs)
        body.append(STUB_HEAD.format(name) + " {\n    (void)is; (void)handles; (void)fop; (void)out;\n"
                    + "\n".join(text) + "\n}\n")

    h = ["#pragma once\n",
         '#include "qzl/core/semeval.h"',
         '#include "qzl/core/istate.h"\n',
         "struct HrScpiHandle;", "struct Scpi_Handle;", "class HardwareManager;", "class LanManager;",
         "class LatchManager;\n",
         "// The routine of a set engine that needs nothing after the evaluator stored its value.",
         STUB_HEAD.format(EMPTY_CENGINE) + ";\n",
         f"inline constexpr int SE_STUBS = {len(stubs.rows)};\n"]
    h += decl
    out.write("stubs_table.h", "\n".join(h) + "\n")
    c = ['#include "src/vrex_tabs/stubs_table.h"\n',
         '#include "src/vrex_tabs/istate_table.h"',
         '#include "src/vrex_tabs/status_table.h"\n']
    c.append(STUB_HEAD.format(EMPTY_CENGINE) + " {\n    (void)is; (void)handles; (void)fop; (void)out;\n"
             "    return hap_OK;\n}\n")
    c += body
    out.write("stubs_table.cpp", "\n".join(c))
    print(f"stubs: {len(stubs.rows)} binding stubs")
