"""Web interface data: its settings and the files it serves as they are.

Data files:
  table.tsv    field, value: maker_url (the maker's web address the LXI
               identification names)
  any other    a file served byte for byte under its own name (such as
               LXIIdentification.xsd); it must be UTF-8 text

Writes webdata_table.h (the settings as constants, the file list's
declaration) and webdata_table.cpp (each file's bytes).
"""
import os
import sys

from gentab import c_string, table_header


def generate(tables, out):
    header = table_header(tables, "webdata", ["maker_url"])
    files = [t for t in tables if t.name != "table"]
    h = ["#pragma once\n\n"]
    h.append(f"inline constexpr char WEB_MAKER_URL[] = {c_string(header['maker_url'])};\n\n")
    h.append("struct WebDataFile {\n    const char* name;\n    const char* data;\n    unsigned length;\n};\n")
    h.append("extern const WebDataFile webDataFiles[];\n")
    h.append(f"inline constexpr int WEB_DATA_FILE_COUNT = {len(files)};\n")
    out.write("webdata_table.h", "".join(h))
    c = ['#include "webdata_table.h"\n\nnamespace {\n']
    for i, t in enumerate(files):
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
    c.append("}  // namespace\n\nconst WebDataFile webDataFiles[] = {\n")
    for i, t in enumerate(files):
        name = os.path.basename(t.path)
        with open(t.path, "rb") as f:
            length = len(f.read())
        c.append(f"    {{{c_string(name)}, file{i}, {length}u}},\n")
    c.append("};\n")
    out.write("webdata_table.cpp", "".join(c))
