"""The table generator run on data written to a temporary folder, for the
tests of its kinds: each is a KindTest, started as

    KIND_test.py GENTAB DATA_FOLDER
"""
import os
import subprocess
import sys
import tempfile
import unittest

GENTAB, DATA = sys.argv[1], sys.argv[2]


def read(folder, name):
    with open(os.path.join(folder, name)) as f:
        return f.read()


def generate(kind, files):
    """Runs kind over files ({file name: text}): its exit code, its error
    output and the text of the header KIND_table.h it wrote ("" when it failed)."""
    with tempfile.TemporaryDirectory() as d:
        paths = []
        for name, text in files.items():
            paths.append(os.path.join(d, name))
            with open(paths[-1], "w") as f:
                f.write(text)
        out = os.path.join(d, "out")
        p = subprocess.run([sys.executable, GENTAB, "--kind", kind, "--out", out] + paths,
                           capture_output=True, text=True)
        return p.returncode, p.stderr, read(out, kind + "_table.h") if p.returncode == 0 else ""


class KindTest(unittest.TestCase):
    """The test of KIND on its data files FILES, read from DATA_FOLDER."""
    KIND = None
    FILES = ()

    def setUp(self):
        self.files = {name: read(DATA, name) for name in self.FILES}

    def generated(self):
        return generate(self.KIND, self.files)

    def assert_refused(self, cases):
        """Each case (name, file, old, new, message) puts new for old in one of
        the files (its name without .tsv): the generator stops with the
        message and the line it found the fault on."""
        for name, which, old, new, message in cases:
            with self.subTest(name):
                changed = dict(self.files)
                self.assertIn(old, changed[which + ".tsv"])
                changed[which + ".tsv"] = changed[which + ".tsv"].replace(old, new, 1)
                code, err, _ = generate(self.KIND, changed)
                self.assertNotEqual(code, 0)
                self.assertIn(message, err)
                self.assertRegex(err, r"\.tsv:\d+: ")


def main():
    unittest.main(argv=sys.argv[:1])
