"""Web interface data: its settings, the files it serves and the keys of its
virtual front panel.

Data files:
  table.tsv       field, value: maker_url (the maker's web address the LXI
                  identification names)
  panel_keys.tsv  code, label, row, column: the buttons of the virtual front
                  panel; each code must be a key of hardkeys.tsv
  hardkeys.tsv    the front panel's hard-key table (src/vrex_tabs/data/fpanel):
                  its codes are the keys a web client may press
  files/...       the file set, any bytes, each served under its path below
                  files/ ("files/image/lxi.jpg" is "/image/lxi.jpg"); in
                  main.html the line holding /*@PANEL_KEYS@*/ becomes the
                  panel's keys as a script array [code, label, row, column]
  any other       a file the pages send byte for byte under its own name
                  (such as LXIIdentification.xsd); it must be UTF-8 text

Writes webdata_table.h (the settings as constants, the hard-key codes, the
declarations of the file lists) and webdata_table.cpp (each file's bytes
and the file set `FileInfo`, ended by an entry with no name).
"""
import json
import os
import sys

from gentab import c_string, table_header

FILES = os.sep + "files" + os.sep
KEYS_MARK = b"/*@PANEL_KEYS@*/"


def raw_file(path):
    return FILES in path


def key_code(text, where):
    text = text.strip()
    if len(text) == 3 and text[0] == text[2] == "'":
        return ord(text[1])
    try:
        return int(text)
    except ValueError:
        sys.exit(f"{where}: key code {text!r} is neither 'c' nor a number")


def hard_keys(tables):
    found = [t for t in tables if t.name == "hardkeys"]
    if not found:
        sys.exit("webdata: hardkeys.tsv missing")
    t = found[0]
    return sorted({key_code(r["code"], f"{t.path}:{r['_line']}") for r in t.rows})


def panel_keys(tables, codes):
    found = [t for t in tables if t.name == "panel_keys"]
    if not found:
        sys.exit("webdata: panel_keys.tsv missing")
    t = found[0]
    keys = []
    for r in t.rows:
        where = f"{t.path}:{r['_line']}"
        code = key_code(r["code"], where)
        if code not in codes:
            sys.exit(f"{where}: key code {code} is no hard key")
        keys.append([code, r["label"], int(r["row"]), int(r["column"])])
    return keys


def served(t, keys):
    url = "/" + t.path.split(FILES, 1)[1].replace(os.sep, "/")
    with open(t.path, "rb") as f:
        data = f.read()
    if url == "/main.html":
        if KEYS_MARK not in data:
            sys.exit(f"{t.path}: the mark {KEYS_MARK.decode()} is missing")
        data = data.replace(KEYS_MARK, json.dumps(keys).encode("utf-8"))
    return url, data


def byte_array(name, data):
    lines = [f"const unsigned char {name}[{max(len(data), 1)}] = {{\n"]
    for i in range(0, len(data), 20):
        lines.append("    " + ", ".join(f"0x{b:02x}" for b in data[i:i + 20]) + ",\n")
    lines.append("};\n")
    return "".join(lines)


def generate(tables, out):
    header = table_header(tables, "webdata", ["maker_url"])
    codes = hard_keys(tables)
    keys = panel_keys(tables, codes)
    texts = [t for t in tables if t.name not in ("table", "hardkeys", "panel_keys") and not raw_file(t.path)]
    fileset = sorted((served(t, keys) for t in tables if raw_file(t.path)), key=lambda f: f[0])
    h = ['#pragma once\n\n#include "qzl/webserver/http_registry.h"\n\n']
    h.append(f"inline constexpr char WEB_MAKER_URL[] = {c_string(header['maker_url'])};\n\n")
    h.append("// The codes of the front panel's hard keys, ascending.\n")
    h.append("inline constexpr unsigned char WEB_HARD_KEY_CODES[] = {" + ", ".join(map(str, codes)) + "};\n\n")
    h.append("struct WebDataFile {\n    const char* name;\n    const char* data;\n    unsigned length;\n};\n")
    h.append("extern const WebDataFile webDataFiles[];\n")
    h.append(f"inline constexpr int WEB_DATA_FILE_COUNT = {len(texts)};\n\n")
    h.append("// The file set the server serves, ended by an entry with no name.\n")
    h.append("extern const WebFileInfo FileInfo[];\n")
    h.append(f"inline constexpr int WEB_FILE_SET_COUNT = {len(fileset)};\n")
    out.write("webdata_table.h", "".join(h))
    c = ['#include "webdata_table.h"\n\nnamespace {\n']
    for i, t in enumerate(texts):
        with open(t.path, "rb") as f:
            data = f.read()
        try:
            data.decode("utf-8")
        except UnicodeDecodeError:
            sys.exit(f"{t.path}: not UTF-8 text")
        lines = data.decode("utf-8").splitlines(keepends=True)
        c.append(f"const char file{i}[] =\n")
        c.extend(f"    {c_string(line)}\n" for line in lines)
        c.append("    ;\n")
    for i, (url, data) in enumerate(fileset):
        c.append(byte_array(f"served{i}", data))
        c.append(f"const unsigned servedLength{i} = {len(data)}u;\n")
    c.append("}  // namespace\n\nconst WebDataFile webDataFiles[] = {\n")
    for i, t in enumerate(texts):
        name = os.path.basename(t.path)
        with open(t.path, "rb") as f:
            length = len(f.read())
        c.append(f"    {{{c_string(name)}, file{i}, {length}u}},\n")
    c.append("};\n\nconst WebFileInfo FileInfo[] = {\n")
    for i, (url, _) in enumerate(fileset):
        c.append(f"    {{{c_string(url)}, served{i}, &servedLength{i}, 0}},\n")
    c.append("    {nullptr, nullptr, nullptr, 0},\n};\n")
    out.write("webdata_table.cpp", "".join(c))
