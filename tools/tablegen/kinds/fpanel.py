"""Front-panel control table (Fp2_ControlInfo): hard keys, key-action chains,
menus and softkeys, active functions with their units, suffixes, formats,
enumerations and sub-operations, special functions, discipline descriptors,
the softkey-menu and active-function table headers, the pointer cells and
the two dispatchers.

Data files (by name; every one but table.tsv may be left out when empty):
  table.tsv        field, value:
                     name           the control table's cell (inst_fpanel)
                     moduleRevision the table's revision (320)
                     namespace      C++ namespace of everything written (may be empty)
                     includes       headers declaring the names the records take
                                    from elsewhere (messages, the engine's
                                    descriptors), space separated
                     actionIncludes headers declaring the function codes and
                                    scaling units the actions name, space
                                    separated
                     handleNames    the handle names, space separated
                     menuHandles    user-handle number of each menu handle
                     initialMenu    the menu shown on an empty stack
                     maxSoftkeys, bufferSize, menuStackDepth
                     allEnhanceOn, allEnhanceOff, memEnhanceOn, memEnhanceOff
                                    (\\e is the escape character)
                     numberOfPools, poolSize, maxSubops, afStackDepth,
                     termkeyMenuHandleNum, asciiFlag (0/1), cursorEditRPGA
  hardkeys.tsv     code, name, help, pressed: code a number or a character
                   in single quotes; name (may be empty) becomes a constant
                   of the header's key enumeration; help and pressed chains
  chains.tsv       name, actions: chains that others name with @name
  menus.tsv        name, title, top, ntop, keys: keys is the row of softkey
                   names, '-' for an empty position
  softkeys.tsv     name, style, label, pressed, help, selected, isSelect:
                   style HEADER_ONLY, BLANK, LAB_PRES, LAB_PRES_HELP or
                   LAB_PRES_HELP_SEL; a chain the style lacks must stay empty
  afs.tsv          name, type, fcode, discipline, title, subops, scpiLog,
                   priority, rpga, top, ntop, stepsize, units, cursors,
                   suffixStore, enum:
                     type GENERIC, NUMERIC (stepsize, units), ENUM (enum) or
                     ENUM_TERM (enum, units); cursors: the cursor store of
                     each suffix of the units, in their order (empty: no
                     digit cursor); suffixStore: the store of the remembered
                     units (empty: none); rpga empty is 0, 'none' no knob
                     step mode
  sfuns.tsv        name, fcode, scpiLog, subops
  units.tsv        name, sud, suffixes, tkeys, termKeyMenu: suffixes a list
                   of SUFF_ names; tkeys a list of code:power:SUFF_name
  suffixes.tsv     name, sud, termKeyMenu, afFormat, softkeyFormat,
                   cursorMin, cursorMax, cursorInit, base, linked:
                   cursor powers '-' for none; linked a list of
                   store:SUFF_a,SUFF_b
  formats.tsv      name, format, digits, leftPower, rightPower, engMult,
                   leftPad, rightPad: format a message; powers a number or
                   '-' (none); pads one character in single quotes
  enums.tsv        enum, item, display, value: the items of each enumeration
                   in order; item names are unique
  stores.tsv       name, kind, init: kind cursor or suffix; the index is the
                   row's place among its kind; init the first value (a
                   power, or a SUFF_ name)
  bodies.tsv       name, kind, area: every menu-action body the table may
                   name, EXEC or EXEC_RET, and the menu area whose source
                   file defines it (a short name, e.g. unit_term).  With
                   this file every function a chain, label field or
                   sub-operation names must be one of its bodies, of the
                   kind its use needs.  Without it the functions are
                   declared and defined elsewhere.
  disciplines.tsv  name, open, externalFormat, getCommonValue,
                   setCommonValue, getSpecifiedType, setSpecifiedType,
                   internalFormat, increment; open 'engine' (the other
                   operations empty) names a descriptor of the engine's
                   own (qzl/fpanel/disc_descriptors.cpp): its DISC_ cell is
                   referenced, declared by an included header, and
                   neither declared nor defined here

Chains.  A chain cell holds actions separated by ';', head first; '-' or
an empty cell is the null chain, and a last item '@name' continues with
the named chain (a shared tail).  An action is its kind and its operands,
separated by blanks; a lone name is an EXEC of that function:
  AF a | AF_ASSIGN_ENUM a item | AF_ASSIGN_NUM a value | AF_DECREMENT a |
  AF_INCREMENT a | AF_TOGGLE a | BRANCH cond @true|- @false|- (last) |
  DISC_KEYCODE type code | DISC_RPG | DISC_STEP direction | EXEC fn |
  HELP_CONTINUOUS | HELP_MCAT mess | HELP_SINGLE |
  LABEL_1_OF_N_ENUM mess|- display font currentColor normalColor a item |
  LABEL_AF mess display font activeColor inactiveColor a |
  LABEL_SIMPLE mess display font color | LABEL_SIMPLE_NFCD mess |
  LABEL_UNDERLINE_ENUM mess display font color a "separator" |
  MENU menu handle | MENU_KEY position handle | MENU_KEY_HELP position handle |
  POP_AF | POP_MENU handle | SFUN sfun | STEP_SIZE | TERMINATE power suff|- |
  EXEC_RET fn | CONST_IMM value
A label field is a number (a constant) or the name of a value-returning
function (the action's fieldTypes bit is set for it).  The DISC_KEYCODE
type is EZR_KEY, DESIGNER_KEY, ASCII_KEY, APPARENT_ASCII_KEY or EZR_TKEY.
Equal chains and tails are written once.

Names.  A menu, softkey, active function, special function, units,
suffix, format, enumeration item, store, discipline or chain that names a
record the data does not define stops the generator with the file and
line.  Messages, function codes (FCOD_), scaling units and functions come
from elsewhere: the functions are declared with the actions, with the
dispatchers' signatures, the rest from the included headers, and a name
that is not there stops the compiler or the linker.  A softkey, format or named chain that nothing reaches is refused.

Actions.  The records sit low in the library order, with the data every
layer reads; the functions, function codes and scaling units they name
live high above (the menu-action bodies, the evaluator's and the units
engine's tables).  So the records name them by id: an index, from 1, into
the lists of the table's actions (Fp2_Actions, written apart), in the order
the records first name them.  The application hands the actions to the
table once at start-up (fp2_installActions), before the engine opens it.

Writes fpanel_table.h (the cells, the list of every menu's cell, the key
names) and fpanel_table.cpp (the records), and fpanel_actions.h (the
actions and the functions they call) and fpanel_actions.cpp (the lists).
"""
import re
import shlex
import sys

from gentab import QZL_REVISION, c_string, table_header

KINDS = ["AF", "AF_ASSIGN_ENUM", "AF_ASSIGN_NUM", "AF_DECREMENT", "AF_INCREMENT", "AF_TOGGLE", "BRANCH",
         "DISC_KEYCODE", "DISC_RPG", "DISC_STEP", "EXEC", "HELP_CONTINUOUS", "HELP_MCAT", "HELP_SINGLE",
         "LABEL_1_OF_N_ENUM", "LABEL_AF", "LABEL_SIMPLE", "LABEL_SIMPLE_NFCD", "LABEL_UNDERLINE_ENUM", "MENU",
         "MENU_KEY", "MENU_KEY_HELP", "POP_AF", "POP_MENU", "SFUN", "STEP_SIZE", "TERMINATE", "EXEC_RET",
         "CONST_IMM"]
KEYCODE_TYPES = ["EZR_KEY", "DESIGNER_KEY", "ASCII_KEY", "APPARENT_ASCII_KEY", "EZR_TKEY"]
STYLES = {"HEADER_ONLY": (), "BLANK": (), "LAB_PRES": ("label", "pressed"),
          "LAB_PRES_HELP": ("label", "pressed", "help"),
          "LAB_PRES_HELP_SEL": ("label", "pressed", "help", "selected", "isSelect")}
SOFTKEY_CHAINS = ("label", "pressed", "help", "selected", "isSelect")
AF_TYPES = {"GENERIC": ("FP2_GENERIC_AF", "Fp2_AF", ()),
            "NUMERIC": ("FP2_NUMERIC_AF", "Fp2_AFNumeric", ("stepsize", "units")),
            "ENUM": ("FP2_ENUM_AF", "Fp2_AFEnum", ("enum",)),
            "ENUM_TERM": ("FP2_ENUM_AF_TERM", "Fp2_AFEnumTerm", ("enum", "units"))}
AF_OPTIONAL = ("stepsize", "units", "enum")
DISC_SLOTS = ("open", "externalFormat", "getCommonValue", "setCommonValue", "getSpecifiedType",
              "setSpecifiedType", "internalFormat", "increment")
NO_RPGA = -987654320
BODY_KINDS = ("EXEC", "EXEC_RET")
AREA = re.compile(r"[a-z][a-z0-9_]*$")
IDENT = re.compile(r"[A-Za-z_][A-Za-z0-9_]*$")
EXEC_SIG = "(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*)"
RETVAL_SIG = "(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, std::ptrdiff_t*, void*, void*, void*)"


class Where:
    """A place in the data, for the messages that stop the generator."""

    def __init__(self, table, row):
        self.path = table.path
        self.line = row["_line"]

    def fail(self, msg):
        sys.exit(f"{self.path}:{self.line}: {msg}")


def c_ident(name):
    return re.sub(r"[^A-Za-z0-9_]", "_", name)


def integer(where, text, what):
    try:
        return int(text, 0)
    except ValueError:
        where.fail(f"{what} {text!r} is no number")


def char_value(where, text, what):
    """A number, or one character in single quotes."""
    if len(text) == 3 and text[0] == "'" and text[2] == "'":
        return ord(text[1])
    return integer(where, text, what)


def c_char(code):
    c = chr(code)
    if c in "'\\":
        return "'\\" + c + "'"
    return f"'{c}'" if 0x20 <= code < 0x7F else str(code)


def words(text):
    return text.split() if text.strip() not in ("", "-") else []


class Gen:
    def __init__(self, tables):
        self.t = {t.name: t for t in tables}
        self.header = table_header(tables, "fpanel", ("name", "moduleRevision", "handleNames", "menuHandles",
                                                        "initialMenu"))
        self.body = []            # record definitions in dependency order
        self.exec_fns = {}        # function name -> its first place, in the order of the ids
        self.retval_fns = {}
        self.fcodes = {}          # function code -> its first place, in the order of the ids
        self.suds = {}            # scaling unit -> its first place, in the order of the ids
        self.used = set()         # records reached
        self.chain_records = {}   # structural key -> record name
        self.named_chains = {}    # name -> (where, text)
        self.chain_heads = {}     # name -> record name or None
        self.in_progress = set()
        self.counter = 0
        self.selectors = set()    # EXEC_RET bodies named in sub-operation lists

    # ---- data ----------------------------------------------------------------------------
    def rows(self, name):
        t = self.t.get(name)
        return [] if t is None else [(Where(t, r), r) for r in t.rows]

    def define(self, kind, name, where, registry):
        if not IDENT.match(name):
            where.fail(f"{kind} name {name!r} is no identifier")
        if name in registry:
            where.fail(f"{kind} {name} twice")

    def index(self, name, kind):
        out = {}
        for where, r in self.rows(name):
            self.define(kind, r["name"], where, out)
            out[r["name"]] = (where, r)
        return out

    def load(self):
        self.stores = {}
        self.store_index = {"cursor": [], "suffix": []}
        for where, r in self.rows("stores"):
            self.define("store", r["name"], where, self.stores)
            if r["kind"] not in self.store_index:
                where.fail(f"store kind {r['kind']!r}: cursor or suffix")
            self.stores[r["name"]] = (where, r, len(self.store_index[r["kind"]]))
            self.store_index[r["kind"]].append(r["name"])
        self.formats = self.index("formats", "format")
        self.suffixes = self.index("suffixes", "suffix")
        self.units = self.index("units", "units")
        self.menus = self.index("menus", "menu")
        self.softkeys = self.index("softkeys", "softkey")
        self.afs = self.index("afs", "active function")
        self.sfuns = self.index("sfuns", "special function")
        self.discs = self.index("disciplines", "discipline")
        self.items = {}
        self.enums = {}
        for where, r in self.rows("enums"):
            self.define("enumeration item", r["item"], where, self.items)
            if not IDENT.match(r["enum"]):
                where.fail(f"enumeration name {r['enum']!r} is no identifier")
            self.items[r["item"]] = (where, r)
            self.enums.setdefault(r["enum"], []).append(r["item"])
        for where, r in self.rows("chains"):
            self.define("chain", r["name"], where, self.named_chains)
            self.named_chains[r["name"]] = (where, r["actions"])
        self.bodies = None if "bodies" not in self.t else {}
        for where, r in self.rows("bodies"):
            self.define("body", r["name"], where, self.bodies)
            if r["kind"] not in BODY_KINDS:
                where.fail(f"body kind {r['kind']!r}: EXEC or EXEC_RET")
            if not AREA.match(r["area"]):
                where.fail(f"area {r['area']!r}: a short lower-case name")
            self.bodies[r["name"]] = (where, r)

    # ---- references ----------------------------------------------------------------------
    def ref(self, where, registry, name, kind):
        if name not in registry:
            where.fail(f"{kind} {name} is defined nowhere")
        self.used.add((kind, name))
        return name

    def menu_cell(self, where, name):
        return f"&{self.ref(where, self.menus, name, 'menu')}"

    def af_cell(self, where, name):
        return f"&{self.ref(where, self.afs, name, 'active function')}"

    def suffix_cell(self, where, name):
        return f"&{self.ref(where, self.suffixes, name, 'suffix')}"

    def store_ref(self, where, name, kind):
        if name not in self.stores or self.stores[name][1]["kind"] != kind:
            where.fail(f"{kind} store {name} is defined nowhere")
        return f"&{name}"

    def message(self, where, name):
        if not IDENT.match(name):
            where.fail(f"message {name!r} is no identifier")
        return f"&{name}"

    def function(self, where, name, registry):
        if not IDENT.match(name):
            where.fail(f"function {name!r} is no identifier")
        if self.bodies is not None:
            kind = "EXEC" if registry is self.exec_fns else "EXEC_RET"
            if name not in self.bodies:
                where.fail(f"body {name} is defined nowhere")
            if self.bodies[name][1]["kind"] != kind:
                where.fail(f"{name} is an {self.bodies[name][1]['kind']} body, named here as {kind}")
        registry.setdefault(name, where)
        return self.action_id(name)

    @staticmethod
    def action_id(name):
        """The constant of the records' source that holds the id of an action."""
        return f"id_{name}"

    def item_ref(self, where, name):
        if name not in self.items:
            where.fail(f"enumeration item {name} is defined nowhere")
        self.used.add(("item", name))
        return f"&item_{name}"

    def new_name(self, prefix):
        self.counter += 1
        return f"{prefix}{self.counter}"

    # ---- chains --------------------------------------------------------------------------
    def chain(self, where, text):
        """The address of the chain's head record, or None for the null chain."""
        items = [s.strip() for s in text.split(";")] if text.strip() not in ("", "-") else []
        tail = None
        if items and items[-1].startswith("@"):
            tail = self.named(where, items.pop()[1:])
        for i, item in enumerate(items):
            if item.startswith("@"):
                where.fail(f"@{item[1:]}: a named chain ends a chain")
            if item.split()[0] == "BRANCH" and (i != len(items) - 1 or tail is not None):
                where.fail("a BRANCH ends its chain: what follows it belongs in its branches")
        for item in reversed(items):
            tail = self.action(where, item, tail)
        return tail

    def named(self, where, name):
        if name not in self.named_chains:
            where.fail(f"chain @{name} is defined nowhere")
        self.used.add(("chain", name))
        if name in self.chain_heads:
            return self.chain_heads[name]
        if name in self.in_progress:
            where.fail(f"chain @{name} leads back to itself")
        self.in_progress.add(name)
        w, text = self.named_chains[name]
        head = self.chain(w, text)
        self.in_progress.discard(name)
        self.chain_heads[name] = head
        return head

    def label_fields(self, where, values, bits):
        """The fields of a label: a constant, or a function (its bit set)."""
        field_types = 0
        out = []
        for value, bit in zip(values, bits):
            if IDENT.match(value):
                field_types |= bit
                out.append(f"static_cast<std::ptrdiff_t>({self.function(where, value, self.retval_fns)})")
            else:
                out.append(str(integer(where, value, "label field")))
        return field_types, out

    def action(self, where, text, nxt):
        try:
            tokens = shlex.split(text, posix=True)
        except ValueError as e:
            where.fail(f"{text!r}: {e}")
        kind, ops = tokens[0], tokens[1:]
        if kind not in KINDS:
            if len(tokens) == 1 and IDENT.match(kind):
                kind, ops = "EXEC", [kind]
            else:
                where.fail(f"unknown key-action kind {kind!r}")
        counts = {"AF": 1, "AF_ASSIGN_ENUM": 2, "AF_ASSIGN_NUM": 2, "AF_DECREMENT": 1, "AF_INCREMENT": 1,
                  "AF_TOGGLE": 1, "BRANCH": 3, "DISC_KEYCODE": 2, "DISC_RPG": 0, "DISC_STEP": 1, "EXEC": 1,
                  "HELP_CONTINUOUS": 0, "HELP_MCAT": 1, "HELP_SINGLE": 0, "LABEL_1_OF_N_ENUM": 7,
                  "LABEL_AF": 6, "LABEL_SIMPLE": 4, "LABEL_SIMPLE_NFCD": 1, "LABEL_UNDERLINE_ENUM": 6,
                  "MENU": 2, "MENU_KEY": 2, "MENU_KEY_HELP": 2, "POP_AF": 0, "POP_MENU": 1, "SFUN": 1,
                  "STEP_SIZE": 0, "TERMINATE": 2, "EXEC_RET": 1, "CONST_IMM": 1}
        if len(ops) != counts[kind]:
            where.fail(f"{kind} takes {counts[kind]} operands, not {len(ops)}: {text!r}")
        head = f"{nxt or 'nullptr'}, FP2_KEY_{kind}"
        rec, fields = self.action_fields(where, kind, ops)
        key = (rec, head, tuple(fields))
        if key in self.chain_records:
            return self.chain_records[key]
        name = self.new_name("ka")
        if rec == "Fp2_KeyAction":
            self.body.append(f"const Fp2_KeyAction {name}{{{head}}};")
            ptr = f"&{name}"
        else:
            self.body.append(f"const {rec} {name}{{{', '.join(['{' + head + '}'] + fields)}}};")
            ptr = f"&{name}.head"
        self.chain_records[key] = ptr
        return ptr

    def branch_target(self, where, text):
        if text == "-":
            return "nullptr"
        if not text.startswith("@"):
            where.fail(f"a BRANCH goes to @chain or -, not {text!r}")
        return self.named(where, text[1:]) or "nullptr"

    def action_fields(self, where, kind, ops):
        af = lambda i: self.af_cell(where, ops[i])  # noqa: E731
        if kind in ("AF", "AF_DECREMENT", "AF_INCREMENT", "AF_TOGGLE"):
            return "Fp2_KeyActionAF", [af(0)]
        if kind == "AF_ASSIGN_ENUM":
            return "Fp2_KeyActionAFAssignEnum", [af(0), self.item_ref(where, ops[1])]
        if kind == "AF_ASSIGN_NUM":
            try:
                value = float(ops[1])
            except ValueError:
                where.fail(f"AF_ASSIGN_NUM value {ops[1]!r} is no number")
            return "Fp2_KeyActionAFAssignNum", [af(0), repr(value)]
        if kind == "BRANCH":
            cond = self.function(where, ops[0], self.retval_fns)
            return "Fp2_KeyActionBranch", [cond, self.branch_target(where, ops[1]), self.branch_target(where, ops[2])]
        if kind == "DISC_KEYCODE":
            if ops[0] not in KEYCODE_TYPES:
                where.fail(f"key-code type {ops[0]!r}")
            return "Fp2_KeyActionDiscKeyCode", [f"FP2_{ops[0]}", str(char_value(where, ops[1], "key code"))]
        if kind == "DISC_STEP":
            return "Fp2_KeyActionDiscStep", [str(integer(where, ops[0], "direction"))]
        if kind == "EXEC":
            return "Fp2_KeyActionExec", [self.function(where, ops[0], self.exec_fns)]
        if kind == "EXEC_RET":
            return "Fp2_KeyActionExecRet", [self.function(where, ops[0], self.retval_fns)]
        if kind == "HELP_MCAT":
            return "Fp2_KeyActionHelpMcat", [self.message(where, ops[0])]
        if kind in ("DISC_RPG", "HELP_CONTINUOUS", "HELP_SINGLE", "POP_AF", "STEP_SIZE"):
            return "Fp2_KeyAction", []
        if kind == "LABEL_1_OF_N_ENUM":
            mess = "FP2_NO_MESSAGE" if ops[0] == "-" else self.message(where, ops[0])
            ft, (display, font, current, normal) = self.label_fields(where, ops[1:5], (1, 2, 8, 4))
            return "Fp2_KeyActionLabel1ofN", [mess, str(ft), display, font, current, normal, af(5),
                                              self.item_ref(where, ops[6])]
        if kind == "LABEL_AF":
            ft, fields = self.label_fields(where, ops[1:5], (1, 2, 4, 8))
            return "Fp2_KeyActionLabelAF", [self.message(where, ops[0]), str(ft)] + fields + [af(5)]
        if kind == "LABEL_SIMPLE":
            ft, fields = self.label_fields(where, ops[1:4], (1, 2, 4))
            return "Fp2_KeyActionLabelSimple", [self.message(where, ops[0]), str(ft)] + fields
        if kind == "LABEL_SIMPLE_NFCD":
            return "Fp2_KeyActionLabelSimpleNoFCD", [self.message(where, ops[0])]
        if kind == "LABEL_UNDERLINE_ENUM":
            ft, fields = self.label_fields(where, ops[1:4], (1, 2, 4))
            return "Fp2_KeyActionLabelUnderline", ([self.message(where, ops[0]), str(ft)] + fields +
                                                   [af(4), c_string(ops[5])])
        if kind == "MENU":
            return "Fp2_KeyActionMenu", [self.menu_cell(where, ops[0]), str(self.handle(where, ops[1]))]
        if kind in ("MENU_KEY", "MENU_KEY_HELP"):
            return "Fp2_KeyActionMenuKey", [str(integer(where, ops[0], "key position")),
                                            str(self.handle(where, ops[1]))]
        if kind == "POP_MENU":
            return "Fp2_KeyActionPopMenu", [str(self.handle(where, ops[0]))]
        if kind == "SFUN":
            return "Fp2_KeyActionSfun", [f"&{self.ref(where, self.sfuns, ops[0], 'special function')}"]
        if kind == "TERMINATE":
            suffix = "nullptr" if ops[1] == "-" else self.suffix_cell(where, ops[1])
            return "Fp2_KeyActionTerminate", [str(integer(where, ops[0], "power")), suffix]
        if kind == "CONST_IMM":
            return "Fp2_KeyActionConstImm", [str(integer(where, ops[0], "value"))]
        raise AssertionError(kind)

    def handle(self, where, text):
        n = integer(where, text, "user handle")
        if n < -1 or n >= self.num_user_handles:
            where.fail(f"user handle {n}: -1 (the calling menu) to {self.num_user_handles - 1}")
        return n

    def chain_ptr(self, where, text):
        return self.chain(where, text) or "nullptr"

    # ---- records -------------------------------------------------------------------------
    def subops(self, where, text):
        """The chain of sub-operation records and their count."""
        specs = words(text)
        nxt = "nullptr"
        for spec in reversed(specs):
            kind, _, value = spec.partition(":")
            num, afc, fn = "0", "nullptr", "Fp2_RetValId::none"
            if kind == "num":
                num = str(integer(where, value, "sub-operation"))
                t = "FP2_NUM_SUBOP"
            elif kind == "af":
                afc = self.af_cell(where, value)
                t = "FP2_AF_SUBOP"
            elif kind == "exec":
                fn = self.function(where, value, self.retval_fns)
                self.selectors.add(value)
                t = "FP2_EXEC_SUBOP"
            else:
                where.fail(f"sub-operation {spec!r}: num:N, af:AFUN_x or exec:function")
            name = self.new_name("subop")
            self.body.append(f"const Fp2_Subopcode {name}{{{nxt}, {t}, {num}, {afc}, {fn}}};")
            nxt = f"&{name}"
        if len(specs) > self.max_subops:
            where.fail(f"{len(specs)} sub-operations, the table allows {self.max_subops}")
        return nxt, len(specs)

    def store_definitions(self):
        return [f"const Fp2_CurrInfo {name} = {index};" for name, (_, _, index) in self.stores.items()]

    def emit_formats(self):
        for name, (where, r) in self.formats.items():
            def power(col):
                return "FP2_POWER_NONE" if r[col] in ("", "-") else str(integer(where, r[col], col))

            def pad(col):
                return c_char(char_value(where, r[col] or "' '", col))
            self.body.append(f"const Fp2_Format format_{name}{{{self.message(where, r['format'])}, "
                             f"{integer(where, r['digits'] or '0', 'digits')}, {power('leftPower')}, "
                             f"{power('rightPower')}, {power('engMult')}, {pad('leftPad')}, {pad('rightPad')}}};")

    def format_ref(self, where, name):
        if name in ("", "-"):
            return "nullptr"
        self.ref(where, self.formats, name, "format")
        return f"&format_{name}"

    def emit_items(self):
        for item, (where, r) in self.items.items():
            self.body.append(f"const Fp2_EnumItem item_{item}{{{self.message(where, r['display'])}, "
                             f"{integer(where, r['value'], 'enumeration value')}}};")
        for enum, items in self.enums.items():
            self.body.append(f"const Fp2_EnumItem* const items_{enum}[] = {{"
                             + ", ".join(f"&item_{i}" for i in items) + "};")
            self.body.append(f"const Fp2_Enum enum_{enum}{{{len(items)}, items_{enum}}};")

    def enum_ref(self, where, name):
        if name not in self.enums:
            where.fail(f"enumeration {name} is defined nowhere")
        self.used.add(("enum", name))
        for i in self.enums[name]:
            self.used.add(("item", i))
        return f"&enum_{name}"

    def sud(self, where, name):
        if name in ("", "-"):
            return "Fp2_UnitsId::none"
        if not IDENT.match(name):
            where.fail(f"scaling unit {name!r} is no identifier")
        self.suds.setdefault(name, where)
        return self.action_id(name)

    def menu_or_null(self, where, name):
        return "nullptr" if name in ("", "-") else self.menu_cell(where, name)

    def emit_suffixes(self):
        for name, (where, r) in self.suffixes.items():
            linked = "nullptr"
            groups = words(r["linked"])
            if groups:
                entries = []
                for g in groups:
                    store, _, suffs = g.partition(":")
                    cells = [self.suffix_cell(where, s) for s in suffs.split(",") if s]
                    if not cells:
                        where.fail(f"linked suffixes {g!r}: store:SUFF_a,SUFF_b")
                    lname = self.new_name("linkedList")
                    self.body.append(f"const Fp2_SuffCell {lname}[] = {{{', '.join(cells)}, nullptr}};")
                    entries.append(f"{{{self.store_ref(where, store, 'suffix')}, {lname}}}")
                linked = self.new_name("linked")
                self.body.append(f"const Fp2_LinkedSuff {linked}[] = {{{', '.join(entries)}, {{nullptr, nullptr}}}};")

            def cursor(col):
                return "FP2_NO_CURSOR" if r[col] in ("", "-") else str(integer(where, r[col], col))
            self.body.append(
                f"const Fp2_SuffixData suffix_{name}{{{self.sud(where, r['sud'])}, "
                f"{self.menu_or_null(where, r['termKeyMenu'])}, {self.format_ref(where, r['afFormat'])}, "
                f"{self.format_ref(where, r['softkeyFormat'])}, {cursor('cursorMin')}, {cursor('cursorMax')}, "
                f"{cursor('cursorInit')}, {integer(where, r['base'] or '10', 'base')}, {linked}}};")

    def emit_units(self):
        for name, (where, r) in self.units.items():
            suffs = [self.suffix_cell(where, s) for s in words(r["suffixes"])]
            tkeys = []
            for spec in words(r["tkeys"]):
                parts = spec.split(":")
                if len(parts) != 3:
                    where.fail(f"terminator key {spec!r}: code:power:SUFF_name")
                tkeys.append(f"{{{char_value(where, parts[0], 'key code')}, {integer(where, parts[1], 'power')}, "
                             f"{self.suffix_cell(where, parts[2])}}}")
            sl = tk = "nullptr"
            if suffs:
                sl = f"suffList_{name}"
                self.body.append(f"const Fp2_SuffCell {sl}[] = {{{', '.join(suffs)}}};")
            if tkeys:
                tk = f"tkeys_{name}"
                self.body.append(f"const Fp2_UnitsTKeyItem {tk}[] = {{{', '.join(tkeys)}}};")
            self.body.append(f"const Fp2_UnitsCommon units_{name}{{{self.sud(where, r['sud'])}, {sl}, {len(suffs)}, "
                             f"{tk}, {len(tkeys)}, {self.menu_or_null(where, r['termKeyMenu'])}}};")
        self.af_units = {}

    def af_units_ref(self, where, r):
        """The Fp2_Units record of an AF: its units, cursor stores and suffix store."""
        name = self.ref(where, self.units, r["units"], "units")
        cursors = words(r["cursors"])
        nsuff = len(words(self.units[name][1]["suffixes"]))
        if cursors and len(cursors) != nsuff:
            where.fail(f"{len(cursors)} cursor stores for the {nsuff} suffixes of {name}")
        key = (name, tuple(cursors), r["suffixStore"])
        if key in self.af_units:
            return self.af_units[key]
        rec = self.new_name("afUnits")
        cl = "nullptr"
        if cursors:
            cl = f"{rec}_cursors"
            cells = ["nullptr" if c == "-" else self.store_ref(where, c, "cursor") for c in cursors]
            self.body.append(f"const Fp2_CurrInfo* const {cl}[] = {{{', '.join(cells)}}};")
        store = "nullptr" if r["suffixStore"] in ("", "-") else self.store_ref(where, r["suffixStore"], "suffix")
        self.body.append(f"const Fp2_Units {rec}{{&units_{name}, {cl}, {store}}};")
        self.af_units[key] = f"&{rec}"
        return f"&{rec}"

    def engine_disc(self, name):
        return self.discs[name][1].get("open", "") == "engine"

    def emit_disciplines(self):
        for name, (where, r) in self.discs.items():
            if self.engine_disc(name):
                for s in DISC_SLOTS[1:]:
                    if r.get(s, "") not in ("", "-"):
                        where.fail(f"the engine's descriptor {name} takes no {s}")
                continue
            slots = []
            for s in DISC_SLOTS:
                v = r.get(s, "")
                if not v or v == "-":
                    slots.append("nullptr")
                elif not IDENT.match(v):
                    where.fail(f"{s} {v!r} is no identifier")
                else:
                    slots.append(v)
            self.body.append(f"const Fp2_DisciplineData disc_{name}{{{', '.join(slots)}}};")

    def fcode(self, where, name):
        if not IDENT.match(name):
            where.fail(f"function code {name!r} is no identifier")
        self.fcodes.setdefault(name, where)
        return self.action_id(name)

    def emit_sfuns(self):
        for name, (where, r) in self.sfuns.items():
            subop, count = self.subops(where, r["subops"])
            log = c_string(r["scpiLog"]) if r["scpiLog"] else "nullptr"
            fcode = self.fcode(where, r["fcode"]) if r["fcode"] else "Fp2_FcodId::none"
            self.body.append(f"const Fp2_SfunData sfun_{name}{{{fcode}, {log}, {subop}, "
                             f"{count}}};")

    def emit_afs(self):
        for name, (where, r) in self.afs.items():
            if r["type"] not in AF_TYPES:
                where.fail(f"active-function type {r['type']!r}: " + ", ".join(AF_TYPES))
            enum_name, struct, extra = AF_TYPES[r["type"]]
            for col in AF_OPTIONAL:
                if r.get(col) and col not in extra:
                    where.fail(f"a {r['type']} active function has no {col}")
            for col in ("cursors", "suffixStore"):
                if r.get(col) and "units" not in extra:
                    where.fail(f"a {r['type']} active function has no units for its {col}")
            subop, count = self.subops(where, r["subops"])
            rpga = {"": 0, "none": NO_RPGA}.get(r["rpga"])
            if rpga is None:
                rpga = integer(where, r["rpga"], "rpga")
            disc = "nullptr"
            if r["discipline"]:
                disc = f"&{self.ref(where, self.discs, r['discipline'], 'discipline')}"
            log = c_string(r["scpiLog"]) if r["scpiLog"] else "nullptr"
            title = self.message(where, r["title"]) if r["title"] else "nullptr"
            fcode = self.fcode(where, r["fcode"]) if r["fcode"] else "Fp2_FcodId::none"
            head = (f"{{{fcode}, {disc}, {title}, {subop}, {log}, {integer(where, r['priority'] or '0', 'priority')}, "
                    f"{count}, {rpga}, nullptr, {enum_name}, {self.chain_ptr(where, r['top'])}, "
                    f"{self.chain_ptr(where, r['ntop'])}}}")
            fields = [head]
            if "stepsize" in extra:
                fields.append("nullptr" if r["stepsize"] in ("", "-") else self.af_cell(where, r["stepsize"]))
            if "enum" in extra:
                if not r["enum"]:
                    where.fail(f"a {r['type']} active function names its enumeration")
                fields.append(self.enum_ref(where, r["enum"]))
            if "units" in extra:
                fields.append("nullptr" if r["units"] in ("", "-") else self.af_units_ref(where, r))
            if struct == "Fp2_AF":
                fields = [head[1:-1]]
            self.body.append(f"const {struct} af_{name}{{{', '.join(fields)}}};")

    def emit_softkeys(self):
        for name, (where, r) in self.softkeys.items():
            if r["style"] not in STYLES:
                where.fail(f"softkey style {r['style']!r}: " + ", ".join(STYLES))
            has = STYLES[r["style"]]
            chains = []
            for col in SOFTKEY_CHAINS:
                if r.get(col) and col not in has:
                    where.fail(f"a {r['style']} softkey has no {col} chain")
                chains.append(self.chain_ptr(where, r.get(col, "")) if col in has else "nullptr")
            self.body.append(f"const Fp2_Softkey softkey_{name}{{FP2_SKEY_{r['style']}, {', '.join(chains)}}};")

    def emit_menus(self):
        self.body.append(f"std::ptrdiff_t cargo[{max(len(self.menus), 1)}];")
        for i, (name, (where, r)) in enumerate(self.menus.items()):
            keys = words(r["keys"]) if r["keys"].strip() != "" else []
            cells = ["nullptr" if k == "-" else f"&{self.ref(where, self.softkeys, k, 'softkey')}" for k in keys]
            if len(keys) > self.max_softkeys:
                where.fail(f"{len(keys)} keys, the menus show {self.max_softkeys}")
            row = "nullptr"
            if cells:
                row = f"keys_{name}"
                self.body.append(f"const Fp2_SoftkeyCell {row}[] = {{{', '.join(cells)}}};")
            self.body.append(f"const Fp2_MenuData menu_{name}{{{self.chain_ptr(where, r['title'])}, {len(keys)}, "
                             f"{row}, &cargo[{i}], {self.chain_ptr(where, r['top'])}, "
                             f"{self.chain_ptr(where, r['ntop'])}, nullptr, nullptr}};")

    def emit_hardkeys(self):
        keys = []
        names = []
        for where, r in self.rows("hardkeys"):
            code = char_value(where, r["code"], "key code")
            if keys and code <= keys[-1][0]:
                where.fail(f"key code {code} after {keys[-1][0]}: the hard keys ascend")
            keys.append((code, self.chain_ptr(where, r.get("help", "")), self.chain_ptr(where, r["pressed"])))
            if r.get("name"):
                if not IDENT.match(r["name"]):
                    where.fail(f"key name {r['name']!r} is no identifier")
                names.append((r["name"], code))
        if keys:
            self.body.append("const Fp2_Hardkey hardkeys[] = {")
            self.body += [f"    {{{code}, {help_}, {pressed}}}," for code, help_, pressed in keys]
            self.body.append("};")
        return keys, names

    # ---- the whole ---------------------------------------------------------------------
    def generate(self, out):
        h = self.header
        self.load()
        self.handle_names = h["handleNames"].split()
        self.num_user_handles = max(len(self.handle_names) - 6, 0)
        self.max_softkeys = int(h.get("maxSoftkeys", "28"))
        self.max_subops = int(h.get("maxSubops", "10"))
        menu_handles = [int(x) for x in h["menuHandles"].split()]
        initial = h["initialMenu"]
        if initial not in self.menus:
            sys.exit(f"fpanel: initialMenu {initial} is defined nowhere")
        self.used.add(("menu", initial))

        self.emit_formats()
        self.emit_items()
        self.emit_suffixes()
        self.emit_units()
        self.emit_disciplines()
        self.emit_sfuns()
        self.emit_afs()
        self.emit_softkeys()
        self.emit_menus()
        keys, key_names = self.emit_hardkeys()
        self.check_reached()
        self.write(out, keys, key_names, menu_handles, initial)

    def check_reached(self):
        """Every softkey, format and named chain is reached from the table
        (menus, active functions and suffixes may be named by code alone)."""
        for kind, registry in (("softkey", self.softkeys), ("format", self.formats)):
            for name, (where, _) in registry.items():
                if (kind, name) not in self.used:
                    where.fail(f"{kind} {name} is reached from nothing")
        for name, (where, _) in self.named_chains.items():
            if ("chain", name) not in self.used:
                where.fail(f"chain @{name} is reached from nothing")

    def write(self, out, keys, key_names, menu_handles, initial):
        h = self.header
        ns = h.get("namespace", "")
        rel = out.outdir.replace("\\", "/").split("/generated/", 1)[-1]
        open_ns, close_ns = (f"namespace {ns} {{\n", f"}}  // namespace {ns}\n") if ns else ("", "")
        includes = h.get("includes", "").split()
        action_includes = h.get("actionIncludes", "").split()

        hh = ["#pragma once\n", "#include <cstddef>\n", '#include "qzl/fpanel/fp2.h"']
        hh += [f'#include "{i}"' for i in includes]
        hh += ["", open_ns + "// The control table.", f"extern const Fp2_ControlInfo* const {h['name']};"]
        if key_names:
            hh += ["", "// The hard keys' codes.", "enum Fp2_TableKey : Qzl_Int16 {"]
            hh += [f"    {n} = {c_char(c) if 0x20 <= c < 0x7F else c}," for n, c in key_names]
            hh.append("};")
        hh += ["", "// Every menu of the table, in the order of the data.",
               f"inline constexpr int FPANEL_NUM_MENUS = {len(self.menus)};",
               "extern const Fp2_MenuCell fpanelMenuList[FPANEL_NUM_MENUS];"]
        hh += ["", "// The pointer cells."]
        hh += [f"extern const Fp2_MenuData* const {n};" for n in self.menus]
        hh += [f"extern const Fp2_AF* const {n};" for n in self.afs]
        hh += [f"extern const Fp2_SuffixData* const {n};" for n in self.suffixes]
        hh += [f"extern const Fp2_Softkey* const {n};" for n in self.softkeys]
        hh += [f"extern const Fp2_DisciplineData* const {n};" for n in self.discs if not self.engine_disc(n)]
        hh += [f"extern const Fp2_SfunData* const {n};" for n in self.sfuns]
        hh += [f"extern const Fp2_CurrInfo {n};" for n in self.stores]
        hh += ["", "// The table's dispatchers.",
               "void a_dispatch_0(Fp2_Handle fp, Fp2_MenuHandle menu, Fp2_ExecFunction function);",
               "std::ptrdiff_t b_dispatch_0(Fp2_Handle fp, Fp2_MenuHandle menu, Fp2_RetValFunction function);",
               ""]
        if ns:
            hh.append(close_ns)
        out.write("fpanel_table.h", "\n".join(hh))

        def esc(s):
            return c_string(s.replace("\\e", "\x1b"))
        users = "void* const* u = fp->userHandles;" if self.num_user_handles else "(void)fp->userHandles;"
        cc = [f'#include "{rel}/fpanel_table.h"\n', '#include "qzl/fpanel/fpformat.h"\n', open_ns]
        cc += ["void a_dispatch_0(Fp2_Handle fp, Fp2_MenuHandle menu, Fp2_ExecFunction function) {",
               f"    {users}",
               f"    function(fp, fp->afHandle, menu, {self.user(0)}, {self.user(1)}, {self.user(2)});",
               "}",
               "std::ptrdiff_t b_dispatch_0(Fp2_Handle fp, Fp2_MenuHandle menu, Fp2_RetValFunction function) {",
               "    std::ptrdiff_t result = 0;",
               f"    {users}",
               f"    function(fp, fp->afHandle, menu, &result, {self.user(0)}, {self.user(1)}, {self.user(2)});",
               "    return result;",
               "}\n"]
        cc += self.store_definitions()
        cc += ["", "namespace {\n"]
        cc += self.id_definitions()
        cc += ["",
               "template <typename Table>",
               "Qzl_Int32 _gEtReV_(const Table* table) { return table->_moduleRevNumber_; }",
               "template <typename Table>",
               "Qzl_Happening _cOnTrOlDs_(const Table*, Qzl_Int32, void*, void*) { return hap_fail; }\n"]
        cc += self.body
        rev = int(h["moduleRevision"])
        cc += ["", f"const char* const handleNames[] = {{{', '.join(c_string(n) for n in self.handle_names)}}};",
               f"const Qzl_Int16 menuHandleNumbers[] = {{{', '.join(map(str, menu_handles))}}};"]
        cursors = self.store_index["cursor"]
        suffs = self.store_index["suffix"]
        init_c = [str(integer(self.stores[c][0], self.stores[c][1]["init"] or "0", "init")) for c in cursors]
        init_s = [self.suffix_cell(self.stores[s][0], self.stores[s][1]["init"]) for s in suffs]
        if cursors:
            cc.append(f"const Qzl_Int8 currCursorInit[] = {{{', '.join(init_c)}}};")
        if suffs:
            cc.append(f"const Fp2_SuffCell currSuffInit[] = {{{', '.join(init_s)}}};")
        cc.append(f"const Fp2_CurrInfo* const cursorStores[] = {{{''.join(f'&{c}, ' for c in cursors)}nullptr}};")
        cc.append(f"const Fp2_CurrInfo* const suffixStores[] = {{{''.join(f'&{s}, ' for s in suffs)}nullptr}};")
        if self.afs:
            cc.append(f"const Fp2_AfunCell afunList[] = {{{', '.join('&' + n for n in self.afs)}}};")
        cc += ["",
               "Fp2_MenuInfo makeMenuInfo() {",
               "    Fp2_MenuInfo i{};",
               "    i.getRev = _gEtReV_<Fp2_MenuInfo>;",
               "    i.control = _cOnTrOlDs_<Fp2_MenuInfo>;",
               f"    i.initialMenu = &{initial};",
               f"    i.maxSoftkeys = {self.max_softkeys};",
               f"    i.bufferSize = {int(h.get('bufferSize', '80'))};",
               f"    i.stackDepth = {int(h.get('menuStackDepth', '15'))};",
               f"    i.allEnhanceOn = {esc(h.get('allEnhanceOn', ''))};",
               f"    i.allEnhanceOff = {esc(h.get('allEnhanceOff', ''))};",
               f"    i.memEnhanceOn = {esc(h.get('memEnhanceOn', ''))};",
               f"    i.memEnhanceOff = {esc(h.get('memEnhanceOff', ''))};",
               f"    i._moduleRevNumber_ = {rev};",
               f"    i._qzlRevNumber_ = {QZL_REVISION};",
               "    return i;",
               "}",
               "const Fp2_MenuInfo menuInfo = makeMenuInfo();",
               f"const Fp2_MenuInfo* const menuInfos[] = {{{', '.join('&menuInfo' for _ in menu_handles)}}};",
               "",
               "Fp2_ActiveInfo makeActiveInfo() {",
               "    Fp2_ActiveInfo i{};",
               "    i.getRev = _gEtReV_<Fp2_ActiveInfo>;",
               "    i.control = _cOnTrOlDs_<Fp2_ActiveInfo>;",
               f"    i.numberOfPools = {int(h.get('numberOfPools', '3'))};",
               f"    i.poolSize = {int(h.get('poolSize', '1000'))};",
               f"    i.maxSubops = {self.max_subops};",
               f"    i.stackDepth = {int(h.get('afStackDepth', '4'))};",
               f"    i.numCurrCursors = {len(cursors)};",
               "    i.sizeofCurrCursor = 1;",
               f"    i.currCursorInit = {'currCursorInit' if cursors else 'nullptr'};",
               f"    i.numCurrSuffs = {len(suffs)};",
               "    i.sizeofCurrSuff = 4;",
               f"    i.currSuffInit = {'currSuffInit' if suffs else 'nullptr'};",
               f"    i.termkeyMenuHandleNum = {int(h.get('termkeyMenuHandleNum', '0'))};",
               f"    i.asciiFlag = {int(h.get('asciiFlag', '0'))};",
               f"    i.cursorEditRPGA = {int(h.get('cursorEditRPGA', '-987654321'))};",
               f"    i.numAfuns = {len(self.afs)};",
               f"    i.afunList = {'afunList' if self.afs else 'nullptr'};",
               "    i.cursorStores = cursorStores;",
               "    i.suffixStores = suffixStores;",
               f"    i._moduleRevNumber_ = {rev};",
               f"    i._qzlRevNumber_ = {QZL_REVISION};",
               "    return i;",
               "}",
               "const Fp2_ActiveInfo activeInfo = makeActiveInfo();",
               "",
               "Fp2_ControlInfo makeControlInfo() {",
               "    Fp2_ControlInfo i{};",
               "    i.getRev = _gEtReV_<Fp2_ControlInfo>;",
               "    i.control = _cOnTrOlDs_<Fp2_ControlInfo>;",
               "    i.handleNames = handleNames;",
               f"    i.numHandles = {len(self.handle_names)};",
               "    i.callExec = a_dispatch_0;",
               "    i.callRetValExec = b_dispatch_0;",
               f"    i.hardkeys = {'hardkeys' if keys else 'nullptr'};",
               f"    i.numHardkeys = {len(keys)};",
               "    i.menuHandleNumbers = menuHandleNumbers;",
               f"    i.numMenuHandles = {len(menu_handles)};",
               "    i.activeInfo = &activeInfo;",
               "    i.menuInfo = menuInfos;",
               f"    i.actionCounts = {self.action_counts()};",
               "    i.actions = &installedActions;",
               f"    i._moduleRevNumber_ = {rev};",
               f"    i._qzlRevNumber_ = {QZL_REVISION};",
               "    return i;",
               "}",
               "const Fp2_ControlInfo controlInfo = makeControlInfo();",
               "",
               "}  // namespace",
               "",
               f"const Fp2_ControlInfo* const {h['name']} = &controlInfo;"]
        cc += [f"const Fp2_MenuData* const {n} = &menu_{n};" for n in self.menus]
        cc.append(f"const Fp2_MenuCell fpanelMenuList[FPANEL_NUM_MENUS] = {{{', '.join('&' + n for n in self.menus)}}};")
        cc += [f"const Fp2_AF* const {n} = &af_{n}.header;" if self.afs[n][1]["type"] != "GENERIC"
               else f"const Fp2_AF* const {n} = &af_{n};" for n in self.afs]
        cc += [f"const Fp2_SuffixData* const {n} = &suffix_{n};" for n in self.suffixes]
        cc += [f"const Fp2_Softkey* const {n} = &softkey_{n};" for n in self.softkeys]
        cc += [f"const Fp2_DisciplineData* const {n} = &disc_{n};" for n in self.discs if not self.engine_disc(n)]
        cc += [f"const Fp2_SfunData* const {n} = &sfun_{n};" for n in self.sfuns]
        cc.append("")
        if ns:
            cc.append(close_ns)
        out.write("fpanel_table.cpp", "\n".join(cc))
        self.write_actions(out, rel, open_ns, close_ns, action_includes)

    def id_definitions(self):
        """The ids of the actions, under the names of what they stand for, and
        the cell the application's actions are installed in."""
        lines = ["// The cell of the table's installed actions: written once at start-up,",
                 "// before any task opens the table (fp2_installActions), then only read.",
                 "const Fp2_Actions* installedActions = nullptr;", "",
                 "// The ids of what the records name from above them (fpanel_actions.h)."]
        for kind, registry in self.id_kinds():
            lines += [f"constexpr {kind} {self.action_id(n)}{{{i}}};" for i, n in enumerate(registry, 1)]
        return lines

    def id_kinds(self):
        return (("Fp2_ExecId", self.exec_fns), ("Fp2_RetValId", self.retval_fns), ("Fp2_FcodId", self.fcodes),
                ("Fp2_UnitsId", self.suds))

    def action_counts(self):
        return "{" + ", ".join(str(len(registry) + 1) for _, registry in self.id_kinds()) + "}"

    def write_actions(self, out, rel, open_ns, close_ns, includes):
        table = self.header["name"]
        name = f"{table}_actions"
        hh = ["#pragma once\n", '#include "qzl/fpanel/fp2.h"']
        hh += [f'#include "{i}"' for i in includes]
        hh += ["", open_ns + f"// What the ids of {table}'s records stand for; the application hands it",
               f"// to the table at start-up: fp2_installActions({table}, &{name}).",
               f"extern const Fp2_Actions {name};", "", "// The functions the table's actions call."]
        if self.bodies is None:
            hh += [f"void {n}{EXEC_SIG};" for n in sorted(self.exec_fns)]
            hh += [f"void {n}{RETVAL_SIG};" for n in sorted(self.retval_fns)]
        else:
            hh += ["// Every menu-action body, the table's or not, in the order of the data."]
            hh += [f"void {n}{EXEC_SIG if r['kind'] == 'EXEC' else RETVAL_SIG};"
                   for n, (_, r) in self.bodies.items()]
        hh.append("")
        if close_ns:
            hh.append(close_ns)
        out.write("fpanel_actions.h", "\n".join(hh))

        def entries(items, address=False):
            return "".join(f"\n    {'&' if address else ''}{n}," for n in items)
        cc = [f'#include "{rel}/fpanel_actions.h"\n', open_ns + "namespace {\n",
              "// Each list indexed by id; entry 0 is the id none.",
              f"const Fp2_ExecFunction exec[] = {{nullptr,{entries(self.exec_fns)}}};",
              f"const Fp2_RetValFunction retVal[] = {{nullptr,{entries(self.retval_fns)}}};",
              f"const Fp2_FcodCell fcodes[] = {{nullptr,{entries(self.fcodes, True)}}};",
              f"const Fp2_UnitsCell units[] = {{nullptr,{entries(self.suds, True)}}};",
              "", "}  // namespace", "",
              f"const Fp2_Actions {name}{{exec, retVal, fcodes, units, {self.action_counts()}}};", ""]
        if close_ns:
            cc.append(close_ns)
        out.write("fpanel_actions.cpp", "\n".join(cc))

    def user(self, i):
        return f"u[{i}]" if i < self.num_user_handles else "nullptr"


def generate(tables, out):
    Gen(tables).generate(out)
