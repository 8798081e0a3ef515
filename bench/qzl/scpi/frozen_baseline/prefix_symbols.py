#!/usr/bin/python3
"""Gives every symbol that an archive defines a prefix, in the definitions and
in the archive's own uses of them, so that the archive links into one
program beside the library it is a former copy of.

The parser benchmark's baseline is the parser's code as it stood, compiled
from the copy below this folder: its functions and tables carry the same
names as the product's, which the prefix keeps apart.  What the copy uses
and does not define (the framework core, the C++ library) keeps its name
and is shared with the product.

    prefix_symbols.py PREFIX NM OBJCOPY IN.a OUT.a
"""
import os
import subprocess
import sys
import tempfile

# nm's kinds of a symbol defined for other objects: text, data, read-only
# data, BSS, weak functions and objects, unique globals.
DEFINED = set("BDGRSTVWiu")
# The compiler's own references to the C++ runtime (the personality routine's
# pointer of the unwind tables) stay shared.
SHARED = ("DW.ref.",)


def defined_symbols(nm, archive):
    out = subprocess.run([nm, "-P", "-g", "--defined-only", archive], capture_output=True, text=True,
                         check=True).stdout
    names = set()
    for line in out.splitlines():
        fields = line.split()
        if len(fields) < 2 or line.endswith(":") or fields[1] not in DEFINED:
            continue
        if fields[0].startswith(SHARED):
            continue
        names.add(fields[0])
    return sorted(names)


def main(argv):
    if len(argv) != 6:
        sys.exit(__doc__)
    prefix, nm, objcopy, archive, out = argv[1:]
    names = defined_symbols(nm, archive)
    if not names:
        sys.exit(f"{archive}: no symbols defined")
    with tempfile.NamedTemporaryFile("w", suffix=".map", delete=False) as m:
        m.writelines(f"{n} {prefix}{n}\n" for n in names)
    try:
        subprocess.run([objcopy, f"--redefine-syms={m.name}", archive, out], check=True)
    finally:
        os.unlink(m.name)


if __name__ == "__main__":
    main(sys.argv)
