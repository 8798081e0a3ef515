#!/usr/bin/python3
"""The layering check on a tree of two tiny archives, duo_low and duo_high,
built here with the C compiler: the declared layers pass, and a call up the
order, a library left out of the order and a declared pair that calls one
way only each fail with their message.

    check_layers_test.py CHECK_LAYERS
"""
import os
import subprocess
import sys
import tempfile
import unittest

CHECK = sys.argv[1]
CC = os.environ.get("CC", "cc")

README = """# fixture

### Library dependencies

<!-- layers: order -->
Lowest first: `duo_low`, `duo_high`.
<!-- layers: pairs -->
{pairs}
<!-- layers: end -->
"""


class CheckLayers(unittest.TestCase):
    def build(self, sources):
        """A build tree with one archive per {library: C source}; its path."""
        tree = os.path.join(self.dir, "build")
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

    def check(self, sources, pairs=""):
        readme = os.path.join(self.dir, "README.md")
        with open(readme, "w") as f:
            f.write(README.format(pairs=pairs))
        p = subprocess.run([sys.executable, CHECK, "--readme", readme, self.build(sources)],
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

    def test_calls_down_the_order_pass(self):
        rc, out = self.check({"low": self.LOW, "high": self.HIGH})
        self.assertEqual(rc, 0, out)
        self.assertIn("layering check passed: 2 libraries, 1 dependencies", out)

    def test_an_undeclared_call_up_fails_with_its_symbol(self):
        rc, out = self.check({"low": self.LOW_CALLING_UP, "high": self.HIGH})
        self.assertEqual(rc, 1, out)
        self.assertIn("duo_low calls duo_high, which is above it in the order", out)
        self.assertIn("(and it calls back)", out)
        self.assertIn("high_value", out)

    def test_a_declared_pair_may_call_both_ways(self):
        rc, out = self.check({"low": self.LOW_CALLING_UP, "high": self.HIGH},
                             "- `duo_high` and `duo_low`: they call one another.")
        self.assertEqual(rc, 0, out)

    def test_a_declared_pair_that_calls_one_way_only_fails(self):
        rc, out = self.check({"low": self.LOW, "high": self.HIGH},
                             "- `duo_low` and `duo_high`: they used to call one another.")
        self.assertEqual(rc, 1, out)
        self.assertIn("duo_low no longer calls duo_high: take the pair out of the list", out)

    def test_a_library_outside_the_order_fails(self):
        rc, out = self.check({"low": self.LOW, "high": self.HIGH, "new": "int new_value(void) { return 3; }\n"})
        self.assertEqual(rc, 1, out)
        self.assertIn("duo_new is not in the order", out)

    def test_a_name_in_the_order_that_is_no_library_fails(self):
        rc, out = self.check({"low": self.LOW})
        self.assertEqual(rc, 1, out)
        self.assertIn("`duo_high` is no library of the build", out)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
