"""Message catalogue (inst_mcat): one block of messages with their texts.

Data files (by name):
  table.tsv         field, value: moduleRevision, defaultLanguage
  languages.tsv     code, name            every language code, 0 included
  messages.tsv      id, name, text        one row a message, ids 0..n-1 in order;
                                          the text is english, the default language
  translations.tsv  name, language, text  texts in further languages

Texts: \\n is a line feed, \\\\ a backslash, \\xHH one byte (display glyphs);
any other backslash stays as it is (the display's font escapes are
backslash, f, digit).  A message without a name is called
MESS_M_inst_mcat_<id>.

Writes mcat_table.h (the MESS_ messages, inst_mcat) and mcat_table.cpp.
"""
import sys

from gentab import QZL_REVISION, table_header

NO_TEXT = 255  # the text index of a message without a text in a language


def fail(table, row, msg):
    sys.exit(f"{table.path}:{row['_line']}: {msg}")


def decode(text):
    """The bytes of a data-file text."""
    out = bytearray()
    i = 0
    while i < len(text):
        c = text[i]
        if c == "\\" and i + 1 < len(text):
            n = text[i + 1]
            if n == "n":
                out.append(10)
                i += 2
                continue
            if n == "\\":
                out.append(92)
                i += 2
                continue
            if n == "x" and i + 4 <= len(text) and all(h in "0123456789abcdefABCDEF" for h in text[i + 2:i + 4]):
                out.append(int(text[i + 2:i + 4], 16))
                i += 4
                continue
        out += c.encode("ascii")
        i += 1
    return bytes(out)


def c_bytes(b):
    """A C string literal holding exactly the bytes b."""
    out = ['"']
    for ch in b:
        if ch in (0x22, 0x5C):
            out.append("\\" + chr(ch))
        elif 0x20 <= ch < 0x7F:
            out.append(chr(ch))
        else:
            out.append(f"\\{ch:03o}")
    out.append('"')
    return "".join(out)


def by_name(tables):
    found = {t.name: t for t in tables}
    for need in ("languages", "messages", "translations"):
        if need not in found:
            sys.exit(f"mcat: data file {need}.tsv missing")
    return found["languages"], found["messages"], found["translations"]


def generate(tables, out):
    langt, msgt, trt = by_name(tables)
    header = table_header(tables, "mcat", ("moduleRevision", "defaultLanguage"))
    DEFAULT_LANGUAGE = header["defaultLanguage"]

    codes = {}
    for i, r in enumerate(langt.rows):
        if int(r["code"]) != i:
            fail(langt, r, f"language codes must run 0..n-1 (found {r['code']} at {i})")
        codes[r["name"]] = i
    num_languages = len(codes)
    if DEFAULT_LANGUAGE not in codes:
        sys.exit(f"mcat: language {DEFAULT_LANGUAGE} missing")
    default = codes[DEFAULT_LANGUAGE]

    messages = []
    index = {}
    for i, r in enumerate(msgt.rows):
        if int(r["id"]) != i:
            fail(msgt, r, f"message ids must run 0..n-1 (found {r['id']} at {i})")
        name = r["name"] or f"MESS_M_inst_mcat_{i}"
        if name in index:
            fail(msgt, r, f"message {name} twice")
        index[name] = i
        messages.append({"name": name, "texts": [(default, decode(r["text"]))]})

    for r in trt.rows:
        if r["name"] not in index:
            fail(trt, r, f"unknown message {r['name']}")
        if r["language"] not in codes or codes[r["language"]] == 0:
            fail(trt, r, f"unknown language {r['language']}")
        m = messages[index[r["name"]]]
        code = codes[r["language"]]
        if any(c == code for c, _ in m["texts"]):
            fail(trt, r, f"{r['name']} has a {r['language']} text already")
        m["texts"].append((code, decode(r["text"])))

    # One translation array per distinct set of languages.
    arrays = {}
    for m in messages:
        langs = tuple(c for c, _ in m["texts"])
        if langs not in arrays:
            arrays[langs] = len(arrays)
        m["array"] = arrays[langs]

    # ---- header
    hh = ["#pragma once\n",
          '#include "qzl/core/mcat.h"\n',
          "// The message catalogue every catalogue module is opened on.",
          "extern const Mcat_Info* const inst_mcat;\n",
          f"inline constexpr Qzl_UInt16 MCAT_NUM_MESSAGES = {len(messages)};",
          f"inline constexpr Qzl_UInt8 MCAT_NUM_LANGUAGES = {num_languages};\n",
          "// The messages (constant addresses, usable in other constant tables).",
          f"extern const Mcat_MessageNode inst_mcat_nodes[{len(messages)}];"]
    hh += [f"inline constexpr Mcat_Message {m['name']} = &inst_mcat_nodes[{i}];" for i, m in enumerate(messages)]
    hh.append("")
    out.write("mcat_table.h", "\n".join(hh))

    # ---- source
    cc = ['#include "src/vrex_tabs/mcat_table.h"\n',
          "static Qzl_Int32 _gEtReV_(const Mcat_Info* table) { return table->_moduleRevNumber_; }",
          "static Qzl_Happening _cOnTrOlDs_(const Mcat_Info*, Qzl_Int32, void*, void*) { return hap_fail; }\n"]
    for langs, n in arrays.items():
        ary = [NO_TEXT] * num_languages
        ary[0] = default
        for pos, code in enumerate(langs):
            ary[code] = pos
        cc.append(f"static const Qzl_UInt8 langs{n}[{num_languages}] = {{{', '.join(map(str, ary))}}};")
    cc.append("")
    for i, m in enumerate(messages):
        texts = ", ".join(c_bytes(t) for _, t in m["texts"])
        cc.append(f"static const char* const text{i}[] = {{{texts}}};")
    cc.append("")
    cc.append(f"const Mcat_MessageNode inst_mcat_nodes[{len(messages)}] = {{")
    for i, m in enumerate(messages):
        cc.append(f"    {{langs{m['array']}, {i}, text{i}}},  // {m['name']}")
    cc.append("};")
    cc.append(f"static const Mcat_MessageNode* const nodeList[{len(messages)}] = {{")
    cc += [f"    &inst_mcat_nodes[{i}]," for i in range(len(messages))]
    cc.append("};")
    cc.append(f"static const Mcat_Header block = {{{len(messages)}, nodeList, nullptr}};\n")

    cc += ["static const Mcat_Info table = {",
           "    .getRev = _gEtReV_,",
           "    .control = _cOnTrOlDs_,",
           "    .close = nullptr, .registerFunction = nullptr, .getFunction = nullptr, .knit = nullptr,",
           "    ._pOlYsPaRe1_ = nullptr, ._pOlYsPaRe2_ = nullptr, ._pOlYsPaRe3_ = nullptr, ._pOlYsPaRe4_ = nullptr,",
           "    ._mOdUlEsPaRe1_ = nullptr, ._mOdUlEsPaRe2_ = nullptr, ._mOdUlEsPaRe3_ = nullptr,",
           "    ._mOdUlEsPaRe4_ = nullptr, ._mOdUlEsPaRe5_ = nullptr, ._mOdUlEsPaRe6_ = nullptr,",
           "    ._mOdUlEsPaRe7_ = nullptr, ._mOdUlEsPaRe8_ = nullptr,",
           "    .ptpOpen = nullptr, .ptpOpenPar = nullptr, .ptp1 = nullptr,",
           "    .verbose = nullptr, .verbosePar = nullptr, .error = nullptr, .errorPar = nullptr, .memMgr = nullptr,",
           f"    .numLanguages = {num_languages},",
           f"    .numMessages = {len(messages)},",
           "    .messageHeader = &block,",
           f"    ._moduleRevNumber_ = {int(header['moduleRevision'])},",
           f"    ._qzlRevNumber_ = {QZL_REVISION},",
           "    .knitRevFun = nullptr, .knitRevPar = nullptr, ._sPaReDaTa = {},",
           "};",
           "const Mcat_Info* const inst_mcat = &table;", ""]
    out.write("mcat_table.cpp", "\n".join(cc))
