#!/usr/bin/python3
"""The layering check on a tree of tiny archives (duo_low, duo_mid, duo_high,
duo_top) built here with the C compiler: the declared layers and groups
pass; a call up the order, a loop that is no declared group (with its
members and the objects and symbols that close it), a loop that joins two
declared groups, a declared group that no longer loops, a two-way pair left
undeclared, a library left out of the order and a declared pair that calls
one way only each fail with their message; and inside a group, a call up the
order that its recorded list lacks fails, as does a line of the list whose
call is gone.

    check_layers_test.py CHECK_LAYERS
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

CHECK = sys.argv[1]
CC = os.environ.get("CC", "cc")

README = """# fixture

### Library dependencies

<!-- layers: order -->
Lowest first: {order}.
<!-- layers: groups -->
{groups}
<!-- layers: end -->
"""


class CheckLayers(unittest.TestCase):
    def build(self, sources):
        """A build tree with one archive per {library: C source}; its path."""
        tree = os.path.join(self.dir, "build")
        shutil.rmtree(tree, ignore_errors=True)  # a test may check several trees
        for lib, source in sources.items():
            folder = os.path.join(tree, "src", lib)
            os.makedirs(folder, exist_ok=True)
            c = os.path.join(folder, lib + ".c")
            with open(c, "w") as f:
                f.write(source)
            obj = c + ".o"
            subprocess.run([CC, "-c", c, "-o", obj], check=True)
            subprocess.run(["ar", "rcs", os.path.join(folder, f"libduo_{lib}.a"), obj], check=True)
        # A test program's archive is no firmware library.
        os.makedirs(os.path.join(tree, "tests"), exist_ok=True)
        with open(os.path.join(tree, "tests", "libduo_test_main.a"), "w"):
            pass
        return tree

    ORDER = ("low", "mid", "high", "top")

    def check(self, sources, groups="", order=None, calls=None):
        """(exit status, output) of the check; the order is that of ORDER, of the libraries built.
        calls: the recorded list of calls inside the groups; None records what the build makes."""
        order = order or [lib for lib in self.ORDER if lib in sources]
        readme = os.path.join(self.dir, "README.md")
        with open(readme, "w") as f:
            f.write(README.format(order=", ".join(f"`duo_{lib}`" for lib in order), groups=groups))
        listed = os.path.join(self.dir, "calls.txt")
        if calls is not None:
            with open(listed, "w") as f:
                f.write(calls)
        p = subprocess.run([sys.executable, CHECK, "--readme", readme, "--calls", listed]
                           + (["--record"] if calls is None else []) + [self.build(sources)],
                           capture_output=True, text=True)
        return p.returncode, p.stdout + p.stderr

    def setUp(self):
        self._tmp = tempfile.TemporaryDirectory()
        self.dir = self._tmp.name

    def tearDown(self):
        self._tmp.cleanup()

    LOW = "int low_value(void) { return 1; }\n"
    HIGH = "int low_value(void);\nint high_value(void) { return low_value() + 1; }\n"
    LOW_CALLING_UP = "int high_value(void);\nint low_value(void) { return 1; }\n" \
                     "int low_back(void) { return high_value(); }\n"
    # A loop of three: low calls mid, mid calls high, high calls low.
    LOW_TO_MID = "int mid_value(void);\nint low_value(void) { return 1; }\n" \
                 "int low_back(void) { return mid_value(); }\n"
    MID_TO_HIGH = "int high_value(void);\nint mid_value(void) { return high_value(); }\n"
    # Two groups, {low, mid} and {high, top}; mid_join calls up from one into the other.
    MID_BACK = "int low_value(void);\nint mid_value(void) { return low_value(); }\n"
    MID_JOINING = MID_BACK + "int top_value(void);\nint mid_join(void) { return top_value(); }\n"
    HIGH_UP = "int low_value(void);\nint top_value(void);\n" \
              "int high_value(void) { return low_value() + top_value(); }\n"
    TOP_BACK = "int high_value(void);\nint top_value(void) { return 1; }\n" \
               "int top_back(void) { return high_value(); }\n"
    LOW_MID_GROUP = "Group of the two lower ones: `duo_low` and `duo_mid`.\nWhy.\n" \
                    "- `duo_low` and `duo_mid`: they call one another.\n"
    HIGH_TOP_GROUP = "Group of the two upper ones: `duo_high`,\n`duo_top`.\n" \
                     "- `duo_high` and `duo_top`: they call one another.\n"

    def test_calls_down_the_order_pass(self):
        rc, out = self.check({"low": self.LOW, "high": self.HIGH})
        self.assertEqual(rc, 0, out)
        self.assertIn("layering check passed: 2 libraries, 1 dependencies", out)

    def test_a_call_up_the_order_outside_any_loop_fails_with_its_symbol(self):
        rc, out = self.check({"low": self.LOW_TO_MID, "mid": "int mid_value(void) { return 2; }\n"})
        self.assertEqual(rc, 1, out)
        self.assertIn("duo_low calls duo_mid, which is above it in the order", out)
        self.assertIn("mid_value", out)

    def test_an_undeclared_loop_fails_with_its_members_and_the_calls_that_close_it(self):
        for name, sources, members, closing in (
                ("pair", {"low": self.LOW_CALLING_UP, "high": self.HIGH}, "duo_high, duo_low",
                 ["duo_low [low.c.o] -> duo_high: high_value"]),
                ("three", {"low": self.LOW_TO_MID, "mid": self.MID_TO_HIGH, "high": self.HIGH},
                 "duo_high, duo_low, duo_mid",
                 ["duo_low [low.c.o] -> duo_mid: mid_value", "duo_mid [mid.c.o] -> duo_high: high_value"])):
            with self.subTest(name):
                rc, out = self.check(sources)
                self.assertEqual(rc, 1, out)
                self.assertIn(f"libraries reach one another and are no declared group of", out)
                self.assertIn(members + "; the calls up the order that close it:", out)
                for line in closing:
                    self.assertIn(line, out)
                self.assertNotIn("high_value -> duo_low", out)  # a call down closes nothing

    def test_declared_groups_may_call_round_inside(self):
        rc, out = self.check({"low": self.LOW_TO_MID, "mid": self.MID_BACK,
                              "high": self.HIGH_UP, "top": self.TOP_BACK},
                             self.LOW_MID_GROUP + "\n" + self.HIGH_TOP_GROUP)
        self.assertEqual(rc, 0, out)
        self.assertIn("2 declared groups of libraries that reach one another (sizes 2, 2)", out)
        rc, out = self.check({"low": self.LOW_TO_MID, "mid": self.MID_TO_HIGH, "high": self.HIGH},
                             "Group of three: `duo_low`, `duo_mid`, `duo_high`.\n"
                             "They go round: no two call one another.\n")
        self.assertEqual(rc, 0, out)

    def test_a_call_that_joins_two_declared_groups_fails_with_only_that_call(self):
        rc, out = self.check({"low": self.LOW_TO_MID, "mid": self.MID_JOINING,
                              "high": self.HIGH_UP, "top": self.TOP_BACK},
                             self.LOW_MID_GROUP + "\n" + self.HIGH_TOP_GROUP)
        self.assertEqual(rc, 1, out)
        self.assertIn("4 libraries reach one another and are no declared group", out)
        self.assertIn("duo_high, duo_low, duo_mid, duo_top; the calls up the order that close it "
                      "(between declared groups or outside them):", out)
        self.assertIn("duo_mid [mid.c.o] -> duo_top: top_value", out)
        self.assertNotIn("duo_low [low.c.o] -> duo_mid", out)  # inside its declared group

    def test_a_loop_through_a_library_outside_the_groups_names_its_calls(self):
        # Group {low, high}; mid, between them in the order, calls low and is
        # called by high: each of its calls goes down, the loop closes in the group.
        rc, out = self.check({"low": self.LOW_CALLING_UP, "high": "int low_value(void);\nint mid_value(void);\n"
                              "int high_value(void) { return low_value() + mid_value(); }\n",
                              "mid": "int low_value(void);\nint mid_value(void) { return low_value(); }\n"},
                             "Group of the two: `duo_low` and `duo_high`.\n"
                             "- `duo_high` and `duo_low`: they call one another.\n")
        self.assertEqual(rc, 1, out)
        self.assertIn("duo_high, duo_low, duo_mid; the calls that tie it together across declared groups", out)
        self.assertIn("duo_mid [mid.c.o] -> duo_low: low_value", out)
        self.assertIn("duo_high [high.c.o] -> duo_mid: mid_value", out)
        self.assertNotIn("duo_low [low.c.o] -> duo_high", out)  # inside its declared group

    def test_a_declared_group_that_no_longer_loops_fails(self):
        rc, out = self.check({"low": self.LOW, "mid": self.MID_BACK}, self.LOW_MID_GROUP)
        self.assertEqual(rc, 1, out)
        self.assertIn("the group {duo_low, duo_mid} no longer reaches one another", out)

    def test_a_two_way_pair_must_be_declared_in_its_group(self):
        rc, out = self.check({"low": self.LOW_CALLING_UP, "high": self.HIGH},
                             "Group of the two: `duo_low` and `duo_high`.\n")
        self.assertEqual(rc, 1, out)
        self.assertIn("duo_high and duo_low call one another, and the pair is not declared", out)
        rc, out = self.check({"low": self.LOW_CALLING_UP, "high": self.HIGH},
                             "Group of the two: `duo_low` and `duo_high`.\n"
                             "- `duo_high` and `duo_low`: they call one another.\n")
        self.assertEqual(rc, 0, out)

    def test_a_declared_pair_that_calls_one_way_only_fails(self):
        rc, out = self.check({"low": self.LOW_TO_MID, "mid": self.MID_TO_HIGH, "high": self.HIGH},
                             "Group of three: `duo_low`, `duo_mid`, `duo_high`.\n"
                             "- `duo_low` and `duo_mid`: they used to call one another.\n")
        self.assertEqual(rc, 1, out)
        self.assertIn("duo_mid no longer calls duo_low: take the pair out of the list", out)

    def test_a_group_may_lose_calls_inside_it_but_never_gain_one(self):
        # {low, mid}: low calls up into mid through mid_value, recorded.
        group = self.LOW_MID_GROUP
        recorded = "# the list\nduo_low -> duo_mid: mid_value\n"
        rc, out = self.check({"low": self.LOW_TO_MID, "mid": self.MID_BACK}, group, calls=recorded)
        self.assertEqual(rc, 0, out)
        self.assertIn("1 calls inside them, all recorded", out)
        low_calling_more = self.LOW_TO_MID + "int mid_more(void);\nint low_more(void) { return mid_more(); }\n"
        mid_more = self.MID_BACK + "int mid_more(void) { return 3; }\n"
        rc, out = self.check({"low": low_calling_more, "mid": mid_more}, group, calls=recorded)
        self.assertEqual(rc, 1, out)
        self.assertIn("1 new call(s) inside a declared group, which may only lose calls", out)
        self.assertIn("    duo_low -> duo_mid: mid_more", out)
        rc, out = self.check({"low": self.LOW_TO_MID, "mid": self.MID_BACK}, group,
                             calls=recorded + "duo_low -> duo_mid: mid_gone\n")
        self.assertEqual(rc, 1, out)
        self.assertIn("1 call(s) of", out)
        self.assertIn("no longer made: take their lines out", out)
        self.assertIn("    duo_low -> duo_mid: mid_gone", out)

    def test_a_library_outside_the_order_fails(self):
        rc, out = self.check({"low": self.LOW, "high": self.HIGH, "new": "int new_value(void) { return 3; }\n"})
        self.assertEqual(rc, 1, out)
        self.assertIn("duo_new is not in the order", out)

    def test_a_name_in_the_order_that_is_no_library_fails(self):
        rc, out = self.check({"low": self.LOW}, order=["low", "high"])
        self.assertEqual(rc, 1, out)
        self.assertIn("`duo_high` is no library of the build", out)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
