"""SCPI keyword trees: the main language and the IEEE 488.2 common-command
language with their levels, nodes, info records, parameter and response
descriptions, mnemonic and unit-suffix tables.

Data files:
  table.tsv      key, value:
                   language   name of the main Scpi_Language pointer (inst_scpi)
                   common     name of the common-language pointer (inst_ieee_common)
                   fcodes     "local": the table defines its own function codes
                              (FCOD_<name>, bodies without engines, numbered in
                              order of appearance); "extern": they come from the
                              header named by fcodeHeader
                   fcodeHeader  header declaring the FCOD_ constants (extern)
                   moduleRevision
                   routineHeader  header declaring the application's own
                              build routines and formatters (optional)
  commands.tsv   header, form (command | query), fcode, params, responses
                 header: keywords joined by ':'; upper case is the short form,
                 lower case the rest of the long form (trailing digits belong
                 to both: BOARd2 is BOAR2 and BOARD2); #1-4 a numeric suffix
                 range, #* any suffix; =N a fixed sub-opcode value that the
                 keyword passes without a suffix (BW:LOW=1); [...] a default
                 keyword (it may be left out); "*IDN" a common command, "*_TRG"
                 the hidden trigger entry.
                 A range belongs to its header: each numbered copy of a keyword
                 has its own node and subtree, holding only the headers whose
                 range names that copy (copies with equal subtrees share the
                 emitted records).  The plain spelling is copy 1; where the
                 keyword is also used without a suffix (TRIGger:SEQuence and
                 TRIGger[1-4]:SOURce), the plain spelling is the copy without
                 suffix, joined by those headers of copy 1 that its default
                 keywords do not reach already.
                 params: comma list of parameter types, "?type" optional,
                 "type*N" N positions.  responses: comma list of response types.
                 A type name with "{n}" depends on the instance: each numbered
                 copy of the header's last numbered keyword gets the type with
                 its number (CALCulate#1-4 with value_window{n}: CALCulate3
                 takes value_window3), and so its own parameter descriptions.
  params.tsv     name, slot (comma list of Se_Parm records; the largest sizes the
                 slot), decimal, string, character, block, nondecimal,
                 expression (build routines), suffix, enum (table names); a
                 name with "{n}" is a family, its suffix table named with "{n}"
  responses.tsv  name, format, slot, suffix, enum (the same families; "{n}"
                 in the formatter's name too)
  suffixes.tsv   table, spelling, sud, eng: the rows of one table in order,
                 element 0 first (its spelling may be empty); eng is a power of
                 ten, "prefix" (-128), or 126 / 127 for element 0
  enums.tsv      table, mnemonic (short form in capitals, rest lower case), value
"""
import os
import re
import sys

from gentab import QZL_REVISION
from kinds.stubs import check_query_responses

KINDS = ["decimal", "string", "character", "block", "nondecimal", "expression"]


def fail(table, row, msg):
    sys.exit(f"{table.path}:{row['_line']}: {msg}")


def c_str(s):
    out = ['"']
    for ch in s:
        if ch == "\0":
            out.append('\\0""')
        elif ch in '"\\':
            out.append("\\" + ch)
        else:
            out.append(ch)
    out.append('"')
    return "".join(out)


def ident(s):
    return re.sub(r"[^A-Za-z0-9_]", "_", s)


class Keyword:
    """One keyword of a header: spelling, default flag, numeric suffix range
    ("*" any value, (lo, hi) a range) or fixed sub-opcode value."""

    def __init__(self, text):
        self.default = text.startswith("[") and text.endswith("]")
        if self.default:
            text = text[1:-1]
        self.suffix = None  # None, "*", or (lo, hi)
        self.fixed = None  # sub-opcode value of a keyword without suffix
        if "=" in text:
            text, value = text.split("=", 1)
            self.fixed = int(value)
        if "#" in text:
            text, spec = text.split("#", 1)
            if spec == "*":
                self.suffix = "*"
            else:
                lo, hi = spec.split("-")
                self.suffix = (int(lo), int(hi))
                if not 1 <= self.suffix[0] <= self.suffix[1]:
                    raise ValueError(f"bad range {spec}")
        m = re.fullmatch(r"([A-Z_][A-Z0-9_]*)(?:([a-z][a-z0-9]*?)([0-9]*))?", text)
        if not m:
            raise ValueError(f"bad keyword {text}")
        digits = m.group(3) or ""
        self.short = m.group(1) + digits
        self.long = text.upper()
        # A short form that is no prefix of the long form (BOAR2 of BOARD2) is a
        # spelling of its own.
        self.separate = not self.long.startswith(self.short)
        self.key = self.long

    def instances(self):
        if self.suffix is None:
            return [None]
        if self.suffix == "*":
            return ["*"]
        return list(range(self.suffix[0], self.suffix[1] + 1))


class Node:
    def __init__(self, sub):
        self.sub = sub
        self.level = None  # Level below
        self.forms = {}  # "command"/"query" -> row
        self.fcode = None


class Slot:
    """A keyword of one level with a node per instance (None: the keyword
    without suffix, "*": any suffix, 1.. a numbered copy)."""

    def __init__(self, kw):
        self.kw = kw
        self.nodes = {}
        self.plain = None  # node of the plain spelling, resolved after insertion


class Level:
    def __init__(self):
        self.slots = {}  # key -> Slot
        self.default = None
        self.number = None


def split_header(h):
    parts = []
    depth = 0
    cur = ""
    for ch in h:
        if ch == "[":
            if depth == 0 and cur:
                parts.append(cur)
                cur = ""
            depth += 1
        elif ch == "]":
            depth -= 1
        if ch == ":" and depth == 0:
            if cur:
                parts.append(cur)
            cur = ""
            continue
        cur += ch
    if cur:
        parts.append(cur)
    out = []
    for p in parts:
        if p.startswith("[:"):
            p = "[" + p[2:]
        out.append(p)
    return out


def generate(tables, out):
    by = {t.name: t for t in tables}
    for need in ("table", "commands", "params", "responses", "suffixes", "enums"):
        if need not in by:
            sys.exit(f"scpitree: data file {need}.tsv missing")
    info = {r["key"]: r["value"] for r in by["table"].rows}
    lang_name = info["language"]
    common_name = info["common"]
    mod_rev = int(info["moduleRevision"])
    qzl_rev = QZL_REVISION
    local_fcodes = info.get("fcodes", "local") == "local"

    # ---- suffix and enum tables
    suffixes = {}
    for r in by["suffixes"].rows:
        suffixes.setdefault(r["table"], []).append(r)
    enums = {}
    for r in by["enums"].rows:
        enums.setdefault(r["table"], []).append(r)
    params = {r["name"]: r for r in by["params"].rows}
    responses = {r["name"]: r for r in by["responses"].rows}

    def instantiate(kinds, name, table, row):
        """The kind `name` (one of a "{n}" family) added to `kinds`."""
        if name in kinds:
            return
        for m in re.finditer(r"\d+", name):
            family = kinds.get(name[:m.start()] + "{n}" + name[m.end():])
            if family:
                kind = dict(family, name=name)
                for field in ("suffix", "format"):
                    if field in kind:
                        kind[field] = kind[field].replace("{n}", m.group(0))
                kinds[name] = kind
                return
        fail(table, row, f"unknown kind {name}")

    def for_instance(row, path):
        """The row as the copy `path` sees it: "{n}" replaced by the instance
        of the header's last numbered keyword."""
        if "{n}" not in row["params"] + row["responses"]:
            return row
        numbered = [inst for _, inst in path if isinstance(inst, int)]
        if not numbered:
            fail(commands, row, "a kind with {n} under a header without numbered copies")
        n = str(numbered[-1])
        r = dict(row, params=row["params"].replace("{n}", n), responses=row["responses"].replace("{n}", n))
        for p in (x.strip().lstrip("?").split("*")[0] for x in r["params"].split(",")):
            if p:
                instantiate(params, p, commands, row)
        for x in (x.strip() for x in r["responses"].split(",")):
            if x:
                instantiate(responses, x, commands, row)
        return r
    for r in by["responses"].rows:
        if not r["format"].strip():
            fail(by["responses"], r, f"response type {r['name']} has no formatter")
    # A query whose handler has no slot for its response fails at run time.
    faults = check_query_responses(os.path.join(os.path.dirname(by["commands"].path), ".."))
    if faults:
        sys.exit("scpitree: " + "\nscpitree: ".join(faults))

    # ---- trees: one node per numbered copy of a keyword, so that a header
    # exists only under the copies its range names
    main_root = Level()
    common_root = Level()
    fcode_ids = {}
    commands = by["commands"]
    for r in commands.rows:
        header = r["header"]
        form = r["form"]
        if form not in ("command", "query"):
            fail(commands, r, "form: command or query")
        if header.startswith(("*", "_")):
            kws, root = [header.lstrip("*")], common_root
        else:
            kws, root = split_header(header), main_root
        try:
            parsed = [Keyword(k) for k in kws]
        except ValueError as e:
            fail(commands, r, str(e))
        paths = [[]]
        for kw in parsed:
            paths = [p + [(kw, inst)] for p in paths for inst in kw.instances()]
        for path in paths:
            level, node = root, None
            for kw, inst in path:
                if node is not None:
                    if node.level is None:
                        node.level = Level()
                    level = node.level
                slot = level.slots.get(kw.key)
                if slot is None:
                    slot = level.slots[kw.key] = Slot(kw)
                elif (slot.kw.short, slot.kw.fixed) != (kw.short, kw.fixed):
                    fail(commands, r, f"{kw.long}: spelled or numbered unlike an earlier header")
                kinds = {"*" if i == "*" else "n" if i is not None else "-" for i in slot.nodes} | \
                    {"*" if inst == "*" else "n" if inst is not None else "-"}
                if "*" in kinds and len(kinds) > 1:
                    fail(commands, r, f"{kw.long}: any suffix and a range at one level")
                if inst not in slot.nodes:
                    sub = {None: -1 if kw.fixed is None else kw.fixed, "*": -2}.get(inst, inst)
                    slot.nodes[inst] = Node(sub)
                if kw.default:
                    if level.default not in (None, kw.key):
                        fail(commands, r, f"{kw.long}: a second default keyword at its level "
                                          f"({level.default})")
                    level.default = kw.key
                node = slot.nodes[inst]
            if form in node.forms:
                first = node.forms[form]
                if first["header"] != header:
                    fail(commands, r, f"{header} {form}: its instance range overlaps that of "
                                      f"{first['header']} (line {first['_line']})")
                fail(commands, r, f"{header} {form} defined twice")
            node.forms[form] = for_instance(r, path)
            fc = r["fcode"]
            if node.fcode not in (None, fc):
                fail(commands, r, f"{header}: one function code per header")
            node.fcode = fc
            fcode_ids.setdefault(fc, len(fcode_ids))

    def plain(slot):
        """Node of a keyword's plain spelling: the copy without suffix, joined
        (when the keyword is numbered too) by those headers of copy 1 that the
        default keywords below it do not reach already; else copy 1."""
        if slot.plain is not None:
            return slot.plain
        bare, first = slot.nodes.get(None), slot.nodes.get(1)
        if bare is None or first is None or first.level is None:
            slot.plain = bare or first or slot.nodes.get("*")
            if bare is not None and first is not None:
                for f, row in first.forms.items():
                    bare.forms.setdefault(f, row)
                if bare.fcode is None:
                    bare.fcode = first.fcode
            return slot.plain
        joined = Node(bare.sub)
        joined.forms = dict(first.forms)
        joined.forms.update(bare.forms)
        joined.fcode = bare.fcode or first.fcode
        joined.level = Level()
        if bare.level is not None:
            joined.level.slots.update(bare.level.slots)
            joined.level.default = bare.level.default
        for key, sl in first.level.slots.items():
            if not reached(joined.level, key):
                joined.level.slots[key] = sl
        if joined.level.default is None:
            joined.level.default = first.level.default
        slot.plain = joined
        return joined

    def reached(level, key):
        seen = set()
        while level is not None and id(level) not in seen:
            seen.add(id(level))
            if key in level.slots:
                return True
            if level.default is None:
                return False
            level = plain(level.slots[level.default]).level
        return False

    # ---- levels and nodes, each emitted once however many copies share it
    level_sig = {}
    node_sig = {}
    levels = []  # unique levels, numbered bottom up (the main root highest)

    def entries_of(level):
        out = []
        # A spelling of its own (AVER2 of AVERage2) cannot stand beside an entry
        # "AVER" NUL "AGE": the binary search needs one order for both.  At such
        # a level every keyword's short and long forms are entries of their own.
        split = any(sl.kw.separate for sl in level.slots.values())
        for key, slot in level.slots.items():
            kw = slot.kw
            base = plain(slot)
            if "*" in slot.nodes:
                out.append((kw.short + "*\0", slot.nodes["*"], key))
                if kw.long != kw.short:
                    out.append((kw.long + "*\0", slot.nodes["*"], key))
                continue
            numbered = sorted(i for i in slot.nodes if i is not None)
            if not numbered:
                if kw.separate or (split and kw.long != kw.short):
                    out.append((kw.short + "\0", base, key))
                    out.append((kw.long + "\0", base, key))
                else:
                    out.append((kw.short + "\0" + kw.long[len(kw.short):], base, key))
                continue
            spellings = [kw.short] + ([kw.long] if kw.long != kw.short else [])
            for sp in spellings:
                if base is not None:
                    out.append((sp + "\0", base, key))
                for v in numbered:
                    out.append((sp + str(v) + "\0", slot.nodes[v], key))
        out.sort(key=lambda e: e[0].replace("\0", "").encode())
        return out

    def sig_level(level):
        if id(level) in level_sig:
            return level_sig[id(level)][0]
        ents = entries_of(level)
        default = -1
        if level.default is not None:
            dnode = plain(level.slots[level.default])
            for i, (name, n, key) in enumerate(ents):
                if key == level.default and n is dnode:
                    default = i
                    break
        sig = (tuple((name, sig_node(n)) for name, n, _ in ents), default)
        level_sig[id(level)] = (sig, ents, default)
        return sig

    def info_sig(n):
        cmd, qry = n.forms.get("command"), n.forms.get("query")
        return (bool(cmd), cmd["params"] if cmd else "", bool(qry), qry["params"] if qry else "",
                qry["responses"] if qry else "")

    def sig_node(n):
        if id(n) not in node_sig:
            below = sig_level(n.level) if n.level is not None else None
            node_sig[id(n)] = (n.sub, info_sig(n), n.fcode, below)
        return node_sig[id(n)]

    sig_level(main_root)
    sig_level(common_root)

    # ---- instance ranges must not overlap within one keyword: every numbered
    # copy is one node, reached by one spelling per copy
    def check_entries(level, seen):
        if id(level) in seen:
            return
        seen.add(id(level))
        names = [e[0] for e in level_sig[id(level)][1]]
        dup = {x for x in names if names.count(x) > 1}
        if dup:
            sys.exit(f"scpitree: spellings {sorted(dup)} twice at one level")
        for _, n, _ in level_sig[id(level)][1]:
            if n.level is not None:
                check_entries(n.level, seen)

    def compare(chars, name):
        """The parser's three-way comparison of a mnemonic with an entry name."""
        i, p, stepped = 0, 0, False
        while True:
            if i == len(chars):
                return 0 if name[p] == "\0" else -1
            if name[p] == "\0":
                if stepped:
                    return 1
                stepped = True
                p += 1
                continue
            if chars[i] != name[p]:
                return 1 if chars[i] > name[p] else -1
            i += 1
            p += 1

    def look_up(ents, chars):
        bottom, top = 0, len(ents) - 1
        while top >= bottom:
            mid = (top + bottom) // 2
            t = compare(chars, ents[mid][0] + "\0")
            if t > 0:
                bottom = mid + 1
            elif t < 0:
                top = mid - 1
            else:
                return ents[mid][1]
        return None

    def check_lookup(level, seen):
        """Every spelling of every entry is found by the parser's search."""
        if id(level) in seen:
            return
        seen.add(id(level))
        ents = level_sig[id(level)][1]
        for name, n, _ in ents:
            short, _, rest = name.partition("\0")
            for sp in {short, short + rest}:
                if look_up(ents, sp) is not n:
                    sys.exit(f"scpitree: the spelling {sp} is not found at its level")
            if n.level is not None:
                check_lookup(n.level, seen)

    check_entries(main_root, set())
    check_lookup(main_root, set())
    check_lookup(common_root, set())
    check_entries(common_root, set())

    h = ["#pragma once", "", '#include "qzl/scpi/scpi_tree.h"', '#include "qzl/core/semeval.h"', "",
         f"extern const Scpi_Language* const {lang_name};",
         f"extern const Scpi_Language* const {common_name};", ""]
    c = ['#include "scpitree_table.h"', "", '#include "qzl/scpi/scpi_conv.h"', "",
         "#pragma GCC diagnostic ignored \"-Wmissing-field-initializers\"",
         "#pragma GCC diagnostic ignored \"-Wunused-const-variable\"", ""]
    if local_fcodes:
        h.append("// Function codes of this table.")
        for fc in fcode_ids:
            h.append(f"extern const Se_Fcode FCOD_{fc};")
        h += [f"inline constexpr int {ident(lang_name)}_numFcodes = {len(fcode_ids)};",
              f"extern const char* const {ident(lang_name)}_fcodeNames[];", ""]
        for fc, i in fcode_ids.items():
            c.append(f"static const Se_FcodeBodyS _FCOD_{fc} = {{nullptr, nullptr, {i}}};")
            c.append(f"const Se_Fcode FCOD_{fc} = &_FCOD_{fc};")
        c.append(f"const char* const {ident(lang_name)}_fcodeNames[] = {{"
                 + ", ".join(c_str(fc) for fc in fcode_ids) + "};")
        c.append("")
    else:
        c.insert(1, f'#include "{info["fcodeHeader"]}"')
    if info.get("routineHeader"):
        c.insert(1, f'#include "{info["routineHeader"]}"')

    c.append("namespace {")
    c.append("")
    c.append("constexpr Qzl_Index16 slotSize(std::initializer_list<size_t> sizes) {")
    c.append("    size_t m = 0;")
    c.append("    for (size_t s : sizes) m = s > m ? s : m;")
    c.append("    return Qzl_Index16(m);")
    c.append("}")
    c.append("")

    for name, rows in suffixes.items():
        cells = []
        for i, r in enumerate(rows):
            sp = r["spelling"]
            text = "nullptr" if not sp else c_str(sp if i == 0 else sp[::-1])
            sud = r["sud"] if r["sud"] else "nullptr"  # a sud_ constant points to its descriptor
            eng = r["eng"]
            eng = "SCPI_ENG_ANY_PREFIX" if eng == "prefix" else str(int(eng or "0"))
            cells.append(f"{{{text}, {sud}, {eng}}}")
        cells.append("{nullptr, nullptr, 0}")
        c.append(f"const Scpi_SuffixElement sfx_{ident(name)}[] = {{{', '.join(cells)}}};")
    if any(r["sud"] for rows in suffixes.values() for r in rows):
        c.insert(3, '#include "src/vrex_tabs/sud_table.h"')

    for name, rows in enums.items():
        names = []
        for r in rows:
            m = r["mnemonic"]
            short = "".join(ch for ch in m if not ch.islower())
            rest = m[len(short):].upper()
            names.append(c_str(short + "\0" + rest))
        c.append(f"const char* const enumText_{ident(name)}[] = {{{', '.join(names)}, nullptr}};")
        c.append(f"const Qzl_Index16 enumValue_{ident(name)}[] = {{{', '.join(str(int(r['value'])) for r in rows)}}};")
        c.append(f"const Scpi_EnumTable enum_{ident(name)} = {{enumText_{ident(name)}, enumValue_{ident(name)}}};")
    c.append("")

    def ref(kind, name):
        if not name:
            return "nullptr"
        if kind == "sfx" and name not in suffixes:
            sys.exit(f"scpitree: unknown suffix table {name}")
        if kind == "enum" and name not in enums:
            sys.exit(f"scpitree: unknown mnemonic table {name}")
        return f"{kind}_{ident(name)}" if kind == "sfx" else f"&{kind}_{ident(name)}"

    for name, r in list(params.items()):
        if "{n}" in name:
            continue
        routines = ", ".join(r[k] if r[k] else "nullptr" for k in KINDS)
        sizes = ", ".join(f"sizeof({s.strip()})" for s in r["slot"].split(","))
        c.append(f"const Scpi_BuildArray build_{ident(name)} = {{{routines}}};")
        for opt in (0, 1):
            c.append(f"const Scpi_Param par_{ident(name)}_{opt} = {{slotSize({{{sizes}}}), {opt}, -1, nullptr, "
                     f"{ref('sfx', r['suffix'])}, {ref('enum', r['enum'])}, &build_{ident(name)}, nullptr}};")
    for name, r in list(responses.items()):
        if "{n}" in name:
            continue
        sizes = ", ".join(f"sizeof({s.strip()})" for s in r["slot"].split(","))
        c.append(f"const Scpi_Response resp_{ident(name)} = {{{r['format']}, slotSize({{{sizes}}}), "
                 f"{ref('enum', r['enum'])}, {ref('sfx', r['suffix'])}, -1, nullptr, 0}};")
    c.append("const Scpi_Response respEnd = {};")
    c.append("")

    # ---- nodes
    lists = {}

    def param_list(row):
        items = []
        for p in (x.strip() for x in (row["params"] if row else "").split(",")):
            if not p:
                continue
            opt = p.startswith("?")
            p = p.lstrip("?")
            count = 1
            if "*" in p:
                p, n = p.split("*")
                count = int(n)
            if p not in params:
                sys.exit(f"scpitree: unknown parameter type {p}")
            items += [f"&par_{ident(p)}_{1 if opt else 0}"] * count
        if not items:
            return "nullptr"
        key = tuple(items)
        if key not in lists:
            lists[key] = f"plist{len(lists)}"
            c.append(f"const Scpi_Param* const {lists[key]}[] = {{{', '.join(items)}, nullptr}};")
        return lists[key]

    level_names = {}  # level signature -> number
    node_names = {}  # node signature -> name
    info_names = {}  # info signature -> name
    tree_code = []
    declared = []

    def emit_info(n):
        key = info_sig(n)
        if key in info_names:
            return info_names[key]
        name = f"info{len(info_names)}"
        info_names[key] = name
        cmd, qry = n.forms.get("command"), n.forms.get("query")
        resp = "nullptr"
        if qry is not None and qry["responses"].strip():
            rs = []
            for x in (x.strip() for x in qry["responses"].split(",")):
                if x and ident(x) not in [ident(k) for k in responses]:
                    sys.exit(f"scpitree: unknown response type {x}")
                if x:
                    rs.append(f"resp_{ident(x)}")
            tree_code.append(f"const Scpi_Response {name}_resp[] = {{{', '.join(rs)}, respEnd}};")
            resp = f"{name}_resp"
        tree_code.append(f"const Scpi_InfoNode {name} = {{{{{{{1 if cmd else 0}, {param_list(cmd)}}}, "
                         f"{{{1 if qry else 0}, {param_list(qry)}}}}}, {resp}}};")
        return name

    def emit_node(n):
        key = node_sig[id(n)]
        if key in node_names:
            return node_names[key]
        below = f"&level{emit_level(n.level)}" if n.level is not None else "nullptr"
        name = f"node{len(node_names)}"
        node_names[key] = name
        info = emit_info(n)
        fcod = f"&FCOD_{n.fcode}" if n.fcode else "nullptr"
        declared.append(f"extern const Scpi_TreeNodeStruct {name};")
        tree_code.append(f"const Scpi_TreeNodeStruct {name} = {{{below}, &{info}, {n.sub}, {fcod}, nullptr}};")
        return name

    def emit_level(level):
        sig, ents, default = level_sig[id(level)]
        if sig in level_names:
            return level_names[sig]
        names = [(name, emit_node(n)) for name, n, _ in ents]
        number = len(level_names)
        level_names[sig] = number
        lname = f"level{number}"
        declared.append(f"extern const Scpi_TreeStruct {lname};")
        tree_code.append(f"const Scpi_TreeEntry {lname}_entries[] = {{"
                         + ", ".join(f"{{&{nn}, {c_str(name)}}}" for name, nn in names) + "};")
        tree_code.append(f"const Scpi_TreeStruct {lname} = {{{number}, {len(names)}, {default}, -1, "
                         f"{lname}_entries}};")
        return number

    main_root.number = emit_level(main_root)
    common_root.number = emit_level(common_root)
    c += declared
    c += tree_code
    c.append("")
    print(f"scpitree: {len(level_names)} levels, {len(node_names)} nodes, {len(info_names)} info records, "
          f"{len(fcode_ids)} function codes reached")

    c += ["Qzl_Int32 languageRev(const Scpi_Language* lang) { return lang->_moduleRevNumber_; }",
          "Qzl_Happening languageControl(const Scpi_Language*, Qzl_Int32, void*, void*) { return hap_fail; }",
          "const Scpi_LangConf langConf = {nullptr};", "",
          f"const Scpi_Language mainLanguage = {{languageRev, languageControl, &level{main_root.number}, 0, nullptr,"
          f" &langConf, nullptr, {common_root.number}, {mod_rev}, {qzl_rev}}};",
          f"const Scpi_Language commonLanguage = {{languageRev, languageControl, &level{common_root.number}, 0,"
          f" nullptr, &langConf, nullptr, {common_root.number + 1}, {mod_rev}, {qzl_rev}}};",
          "", "}  // namespace", "",
          f"const Scpi_Language* const {lang_name} = &mainLanguage;",
          f"const Scpi_Language* const {common_name} = &commonLanguage;", ""]
    c.insert(1, "#include <initializer_list>")
    out.write("scpitree_table.h", "\n".join(h) + "\n")
    out.write("scpitree_table.cpp", "\n".join(c) + "\n")
