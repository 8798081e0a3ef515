#!/usr/bin/python3
"""The precompiled header's sum (cmake/pch_sum.py) through the compiler cache,
as the clang trees' test programs use it: a tiny tree (a header in the
precompiled set, a file that uses it) is built in one folder with an empty
cache, then again in a new folder each time.  The same tree in a new folder
takes its object from the cache; an edit of the header (a line added above
its declarations, an inline body, the spacing inside a line or a macro
changed), a flag or a define of the header
alone makes the object compile again.  A failed header compile, or one
without a dependency file, leaves no sum behind.

    pch_sum_test.py PCH_SUM
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

PCH_SUM = os.path.abspath(sys.argv[1])
CXX = os.environ.get("CXX_CLANG", "clang++")

HEADER = """#pragma once
// The value the test file returns.
inline int probe() { return 1; }
#define PROBE_OFFSET 0
"""
USER = """int answer() { return probe() + PROBE_OFFSET; }
"""


class PchSum(unittest.TestCase):
    def setUp(self):
        if shutil.which("ccache") is None or shutil.which(CXX) is None:
            self.skipTest("needs ccache and clang++")
        self.dir = tempfile.mkdtemp(prefix="pch-sum-")
        self.env = dict(os.environ, CCACHE_DIR=os.path.join(self.dir, "cache"), CCACHE_NOHASHDIR="1",
                        CCACHE_SLOPPINESS="pch_defines,time_macros", CCACHE_PCH_EXTSUM="1")
        for key in ("CCACHE_DISABLE", "CCACHE_RECACHE", "CCACHE_READONLY", "CCACHE_DEBUG"):
            self.env.pop(key, None)
        self.clones = 0

    def tearDown(self):
        if hasattr(self, "dir"):
            shutil.rmtree(self.dir, ignore_errors=True)

    def clone(self, header=HEADER, pch_flags=()):
        """A new folder holding the tree; its source and build folders."""
        self.clones += 1
        root = os.path.join(self.dir, f"clone{self.clones}")
        src, build = os.path.join(root, "src"), os.path.join(root, "build")
        os.makedirs(src)
        os.makedirs(build)
        for name, text in (("probe.h", header), ("user.cpp", USER)):
            with open(os.path.join(src, name), "w") as f:
                f.write(text)
        # As CMake writes them: the header includes the set by absolute path.
        with open(os.path.join(build, "pch.hxx"), "w") as f:
            f.write(f'#pragma clang system_header\n#include "{src}/probe.h"\n')
        with open(os.path.join(build, "pch.hxx.cxx"), "w") as f:
            f.write("/* generated */\n")
        return src, build, list(pch_flags)

    def make_pch(self, tree, depfile=True):
        src, build, flags = tree
        deps = ["-MD", "-MT", "pch.hxx.pch", "-MF", "pch.hxx.pch.d"] if depfile else []
        args = [sys.executable, PCH_SUM, "1", os.path.dirname(src), build, CXX, "-std=c++20", "-g1",
                "-Xclang", "-fno-pch-timestamp", *flags, "-Xclang", "-emit-pch", "-Xclang", "-include",
                "-Xclang", os.path.join(build, "pch.hxx"), "-x", "c++-header", *deps, "-o", "pch.hxx.pch",
                "-c", os.path.join(build, "pch.hxx.cxx")]
        return subprocess.run(args, cwd=build, env=self.env, capture_output=True, text=True)

    def compile(self, tree):
        """Builds the header and the object of one tree: 'hit' or 'miss'."""
        src, build, _ = tree
        made = self.make_pch(tree)
        self.assertEqual(made.returncode, 0, made.stderr)
        env = dict(self.env, CCACHE_BASEDIR=os.path.dirname(src))
        subprocess.run(["ccache", "-z"], env=env, check=True, capture_output=True)
        subprocess.run(["ccache", CXX, "-std=c++20", "-g1", "-Xclang", "-include-pch", "-Xclang",
                        os.path.join(build, "pch.hxx.pch"), "-c", os.path.join(src, "user.cpp"),
                        "-o", "user.o"], cwd=build, env=env, check=True)
        self.assertTrue(os.path.exists(os.path.join(build, "user.o")))
        stats = subprocess.run(["ccache", "--print-stats"], env=env, check=True, capture_output=True,
                               text=True).stdout
        counts = dict(line.split("\t") for line in stats.splitlines() if "\t" in line)
        hits = int(counts["direct_cache_hit"]) + int(counts["preprocessed_cache_hit"])
        misses = int(counts["cache_miss"])
        self.assertEqual(hits + misses, 1, stats)
        return "hit" if hits else "miss"

    def test_a_new_folder_hits_and_any_change_of_the_header_compiles_again(self):
        self.assertEqual(self.compile(self.clone()), "miss")
        cases = [
            ("the same tree in a new folder", {}, "hit"),
            ("a line added above the declarations", {"header": "\n" + HEADER}, "miss"),
            ("an inline body changed", {"header": HEADER.replace("return 1", "return 2")}, "miss"),
            ("the spacing inside a line changed", {"header": HEADER.replace("return 1", "return  1")}, "miss"),
            ("a macro changed", {"header": HEADER.replace("OFFSET 0", "OFFSET 1")}, "miss"),
            ("a flag of the header alone", {"pch_flags": ["-Wno-unused-variable"]}, "miss"),
            ("a define of the header alone", {"pch_flags": ["-DPROBE_LEVEL=2"]}, "miss"),
        ]
        for what, tree, expected in cases:
            with self.subTest(what):
                self.assertEqual(self.compile(self.clone(**tree)), expected)

    def test_the_sum_is_that_of_the_tree_not_of_its_folder(self):
        sums = []
        for _ in range(2):
            tree = self.clone()
            self.assertEqual(self.make_pch(tree).returncode, 0)
            with open(os.path.join(tree[1], "pch.hxx.pch.sum")) as f:
                sums.append(f.read())
        self.assertEqual(sums[0], sums[1])

    def test_a_header_made_without_a_dependency_file_gets_no_sum(self):
        tree = self.clone()
        self.assertEqual(self.make_pch(tree, depfile=False).returncode, 0)
        self.assertTrue(os.path.exists(os.path.join(tree[1], "pch.hxx.pch")))
        self.assertFalse(os.path.exists(os.path.join(tree[1], "pch.hxx.pch.sum")))

    def test_a_failed_header_leaves_no_sum(self):
        tree = self.clone()
        self.assertEqual(self.make_pch(tree).returncode, 0)
        sum_path = os.path.join(tree[1], "pch.hxx.pch.sum")
        self.assertTrue(os.path.exists(sum_path))
        with open(os.path.join(tree[0], "probe.h"), "a") as f:
            f.write("this is not C++\n")
        self.assertNotEqual(self.make_pch(tree).returncode, 0)
        self.assertFalse(os.path.exists(sum_path))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
