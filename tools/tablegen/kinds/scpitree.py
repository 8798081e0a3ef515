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
                   moduleRevision, qzlRevision
  commands.tsv   header, form (command | query), fcode, params, responses
                 header: keywords joined by ':'; upper case is the short form,
                 lower case the rest of the long form; #1-4 a numeric suffix
                 range, #* any suffix; =N a fixed sub-opcode value that the
                 keyword passes without a suffix (BW:LOW=1); [...] a default
                 keyword (it may be left out); "*IDN" a common command, "_TRG"
                 the hidden trigger entry.
                 params: comma list of parameter types, "?type" optional,
                 "type*N" N positions.  responses: comma list of response types.
  params.tsv     name, slot (comma list of Se_Parm records; the largest sizes the
                 slot), decimal, string, character, block, nondecimal,
                 expression (build routines), suffix, enum (table names)
  responses.tsv  name, format, slot, suffix, enum
  suffixes.tsv   table, spelling, sud, eng: the rows of one table in order,
                 element 0 first (its spelling may be empty); eng is a power of
                 ten, "prefix" (-128), or 126 / 127 for element 0
  enums.tsv      table, mnemonic (short form in capitals, rest lower case), value
"""
import os
import re
import sys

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
        m = re.fullmatch(r"([A-Z_][A-Z0-9_]*)([a-z0-9]*)", text)
        if not m:
            raise ValueError(f"bad keyword {text}")
        self.short = m.group(1)
        self.long = (m.group(1) + m.group(2)).upper()
        self.key = self.long


class Node:
    def __init__(self, name, sub):
        self.name = name
        self.sub = sub
        self.level = None  # Level below
        self.shared = None  # the node whose next level, info and fcode this one shares
        self.forms = {}  # "command"/"query" -> row
        self.fcode = None


class Level:
    def __init__(self):
        self.keywords = {}  # key -> (Keyword, [nodes])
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
    mod_rev = int(info.get("moduleRevision", "311"))
    qzl_rev = int(info.get("qzlRevision", "404"))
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
    for r in by["responses"].rows:
        if not r["format"].strip():
            fail(by["responses"], r, f"response type {r['name']} has no formatter")
    # A query whose handler has no slot for its response fails at run time.
    faults = check_query_responses(os.path.join(os.path.dirname(by["commands"].path), ".."))
    if faults:
        sys.exit("scpitree: " + "\nscpitree: ".join(faults))

    # ---- trees
    main_root = Level()
    common_root = Level()
    fcode_ids = {}
    for r in by["commands"].rows:
        header = r["header"]
        form = r["form"]
        if form not in ("command", "query"):
            fail(by["commands"], r, "form: command or query")
        if header.startswith("*") or header.startswith("_"):
            kws = [header.lstrip("*")]
            level = common_root
        else:
            kws = split_header(header)
            level = main_root
        node = None
        try:
            parsed = [Keyword(k) for k in kws]
        except ValueError as e:
            fail(by["commands"], r, str(e))
        for i, kw in enumerate(parsed):
            if node is not None:
                if node.level is None:
                    node.level = Level()
                level = node.level
            if kw.key not in level.keywords:
                if kw.suffix is None:
                    nodes = [Node(kw.long, -1 if kw.fixed is None else kw.fixed)]
                elif kw.suffix == "*":
                    nodes = [Node(kw.long, -2)]
                else:
                    lo, hi = kw.suffix
                    nodes = [Node(kw.long + str(v), v) for v in range(lo, hi + 1)]
                for n in nodes[1:]:
                    n.shared = nodes[0]
                level.keywords[kw.key] = (kw, nodes)
            kw0, nodes = level.keywords[kw.key]
            if kw.default:
                level.default = kw.key
            node = nodes[0]
        if form in node.forms:
            fail(by["commands"], r, f"{header} {form} defined twice")
        node.forms[form] = r
        fc = r["fcode"]
        if node.fcode not in (None, fc):
            fail(by["commands"], r, f"{header}: one function code per header")
        node.fcode = fc
        fcode_ids.setdefault(fc, len(fcode_ids))

    # ---- numbering: main levels bottom up, the root highest, then the common level
    levels = []

    def number(level):
        for kw, nodes in level.keywords.values():
            if nodes[0].level is not None:
                number(nodes[0].level)
        level.number = len(levels)
        levels.append(level)

    number(main_root)
    common_root.number = len(levels)
    levels.append(common_root)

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
            sud = f"&{r['sud']}" if r["sud"] else "nullptr"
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

    for name, r in params.items():
        routines = ", ".join(r[k] if r[k] else "nullptr" for k in KINDS)
        sizes = ", ".join(f"sizeof({s.strip()})" for s in r["slot"].split(","))
        c.append(f"const Scpi_BuildArray build_{ident(name)} = {{{routines}}};")
        for opt in (0, 1):
            c.append(f"const Scpi_Param par_{ident(name)}_{opt} = {{slotSize({{{sizes}}}), {opt}, -1, nullptr, "
                     f"{ref('sfx', r['suffix'])}, {ref('enum', r['enum'])}, &build_{ident(name)}, nullptr}};")
    for name, r in responses.items():
        sizes = ", ".join(f"sizeof({s.strip()})" for s in r["slot"].split(","))
        c.append(f"const Scpi_Response resp_{ident(name)} = {{{r['format']}, slotSize({{{sizes}}}), "
                 f"{ref('enum', r['enum'])}, {ref('sfx', r['suffix'])}, -1, nullptr, 0}};")
    c.append("const Scpi_Response respEnd = {};")
    c.append("")

    # ---- nodes
    counter = [0]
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

    def emit_level(level, is_common):
        entries = []
        for kw, nodes in level.keywords.values():
            for n in nodes:
                emit_node(n, is_common)
            base = nodes[0]
            if kw.suffix is None:
                rest = kw.long[len(kw.short):]
                entries.append((kw.short + "\0" + rest, base, kw))
            elif kw.suffix == "*":
                entries.append((kw.short + "*\0", base, kw))
                if kw.long != kw.short:
                    entries.append((kw.long + "*\0", base, kw))
            else:
                spellings = [kw.short] + ([kw.long] if kw.long != kw.short else [])
                lo, hi = kw.suffix
                for sp in spellings:
                    entries.append((sp + "\0", nodes[0], kw))
                    for v, n in zip(range(lo, hi + 1), nodes):
                        entries.append((sp + str(v) + "\0", n, kw))
        entries.sort(key=lambda e: e[0].replace("\0", "").encode())
        default = -1
        if level.default is not None:
            for i, (name, node, kw) in enumerate(entries):
                if kw.key == level.default and name.split("\0")[0] == kw.short:
                    default = i
                    break
        lname = f"level{level.number}"
        c.append(f"extern const Scpi_TreeStruct {lname};")
        c.append(f"const Scpi_TreeEntry {lname}_entries[] = {{"
                 + ", ".join(f"{{&{node_name(n)}, {c_str(name)}}}" for name, n, _ in entries) + "};")
        c.append(f"const Scpi_TreeStruct {lname} = {{{level.number}, {len(entries)}, {default}, -1, "
                 f"{lname}_entries}};")
        c.append("")

    node_names = {}

    def node_name(n):
        if id(n) not in node_names:
            counter[0] += 1
            node_names[id(n)] = f"node{counter[0]}"
        return node_names[id(n)]

    emitted = set()

    def emit_node(n, is_common):
        base = n.shared or n
        if id(base) not in emitted:
            emitted.add(id(base))
            if base.level is not None:
                emit_level(base.level, is_common)
            cmd = base.forms.get("command")
            qry = base.forms.get("query")
            resp = "nullptr"
            if qry is not None and qry["responses"].strip():
                rs = [f"resp_{ident(x.strip())}" for x in qry["responses"].split(",") if x.strip()]
                for x in rs:
                    if x[5:] not in [ident(k) for k in responses]:
                        sys.exit(f"scpitree: unknown response type {x[5:]}")
                c.append(f"const Scpi_Response {node_name(base)}_resp[] = {{{', '.join(rs)}, respEnd}};")
                resp = f"{node_name(base)}_resp"
            c.append(f"const Scpi_InfoNode {node_name(base)}_info = {{{{{{{1 if cmd else 0}, {param_list(cmd)}}}, "
                     f"{{{1 if qry else 0}, {param_list(qry)}}}}}, {resp}}};")
        fcod = f"&FCOD_{base.fcode}" if base.fcode else "nullptr"
        below = f"&level{base.level.number}" if base.level is not None else "nullptr"
        c.append(f"const Scpi_TreeNodeStruct {node_name(n)} = {{{below}, &{node_name(base)}_info, {n.sub}, "
                 f"{fcod}, nullptr}};")

    # Emit every node's info first so that levels refer to defined nodes.
    def declare(level):
        for kw, nodes in level.keywords.values():
            for n in nodes:
                c.append(f"extern const Scpi_TreeNodeStruct {node_name(n)};")
                if n.level is not None:
                    declare(n.level)

    declare(main_root)
    declare(common_root)
    emit_level(main_root, False)
    emit_level(common_root, True)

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
