#!/usr/bin/python3
"""Compiler launcher of the test programs' precompiled header (clang).

Usage: pch_sum.py VERSION SOURCE_DIR BUILD_DIR COMPILER ARGS...

VERSION is this script's own hash: in the header's command line (and the
sum), a change of the script makes the header and its sum again.

Runs the compile as given.  Where it makes a precompiled header
(-Xclang -emit-pch ... -o OUT) it also writes OUT.sum, which the compiler
cache hashes in place of the header's bytes (ccache's pch_external_checksum,
scripts/ccache.sh).  clang writes the absolute paths of the build folder into
the header, so its bytes differ from one folder to the next even where every
object made with it would be the same; the sum is made from what decides
those objects:
  - the flags,
  - every file the header was made from (the compile's dependency file),
    its path and its bytes (a changed column reaches the debug data too;
    the generated header names the headers of the set by absolute path),
  - the header text as the preprocessor sees it with the header's flags,
    with its macro definitions (-dD, with the compiler's own, which name
    its version) and its line markers,
each with the source and build folders replaced by names of their own.
Without a dependency file no sum is written: the cache then hashes the
header's own bytes, which is never stale.  The header itself is always made
here, never taken from the cache: one made in another folder would name
that folder's files as its inputs.
"""
import hashlib
import os
import subprocess
import sys

# Options of the compile that name its output or its dependency file: the
# preprocessing run leaves them out.
OUTPUT_OPTIONS = {"-o", "-MT", "-MF", "-MQ"}
OUTPUT_FLAGS = {"-c", "-MD", "-MMD"}


def emits_pch(args):
    return any(a == "-Xclang" and b == "-emit-pch" for a, b in zip(args, args[1:]))


def value_of(option, args):
    for a, value in zip(args, args[1:]):
        if a == option:
            return value
    return None


def dependencies(depfile):
    """The files a make-style dependency file names after its target."""
    with open(depfile) as f:
        text = f.read().replace("\\\n", " ")
    text = text.split(": ", 1)[1] if ": " in text else ""
    files, word, escaped = [], "", False
    for c in text:
        if escaped:
            word += c
            escaped = False
        elif c == "\\":
            escaped = True
        elif c.isspace():
            if word:
                files.append(word)
            word = ""
        else:
            word += c
    if word:
        files.append(word)
    return files


def preprocess_args(args):
    """The compile's arguments for a preprocessing run to stdout."""
    out = []
    i = 0
    while i < len(args):
        a = args[i]
        if a in OUTPUT_OPTIONS:
            i += 2
            continue
        if a == "-Xclang" and i + 1 < len(args) and args[i + 1] == "-emit-pch":
            i += 2
            continue
        if a not in OUTPUT_FLAGS:
            out.append(a)
        i += 1
    return out + ["-E", "-dD", "-o", "-"]


def folder_neutral(data, folders):
    for path, name in folders:
        data = data.replace(path, name)
    return data


def write_sum(version, compiler, args, depfile, sum_path, folders):
    digest = hashlib.sha256(version.encode() + b"\0")
    for a in [compiler] + args:
        digest.update(folder_neutral(a.encode(), folders) + b"\0")
    for name in dependencies(depfile):
        digest.update(folder_neutral(os.path.abspath(name).encode(), folders) + b"\0")
        with open(name, "rb") as f:
            digest.update(hashlib.sha256(folder_neutral(f.read(), folders)).digest())
    text = subprocess.run([compiler] + preprocess_args(args), check=True, stdout=subprocess.PIPE).stdout
    digest.update(folder_neutral(text, folders))
    partial = sum_path + ".part"
    with open(partial, "w") as f:
        f.write(digest.hexdigest() + "\n")
    os.replace(partial, sum_path)


def main(argv):
    version, source_dir, build_dir, compiler, args = argv[1], argv[2], argv[3], argv[4], argv[5:]
    output, depfile = value_of("-o", args), value_of("-MF", args)
    if not emits_pch(args) or output is None:
        return subprocess.call([compiler] + args)
    sum_path = output + ".sum"
    # A failed compile leaves no sum behind: the cache then hashes the
    # header's own bytes, which is never stale.
    if os.path.exists(sum_path):
        os.remove(sum_path)
    status = subprocess.call([compiler] + args)
    if status != 0 or depfile is None:
        return status
    # Each folder as named and as resolved, the longer first: the build
    # folder may lie inside the source.
    folders = {}
    for path, name in ((source_dir, b"<source>"), (build_dir, b"<build>")):
        for form in (path, os.path.realpath(path)):
            folders[form.encode()] = name
    folders = sorted(folders.items(), key=lambda f: -len(f[0]))
    write_sum(version, compiler, args, depfile, sum_path, folders)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
