#!/usr/bin/python3
"""The dapregs kind of the table generator on the board's data and on data
with one fault each: every fault stops the generator with its line.

    dapregs_test.py GENTAB DATA_FOLDER
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

GENTAB, DATA = sys.argv[1], sys.argv[2]


def run(registers, fields):
    with tempfile.TemporaryDirectory() as d:
        for name, text in (("registers.tsv", registers), ("fields.tsv", fields)):
            with open(os.path.join(d, name), "w") as f:
                f.write(text)
        out = os.path.join(d, "out")
        p = subprocess.run([sys.executable, GENTAB, "--kind", "dapregs", "--out", out,
                            os.path.join(d, "registers.tsv"), os.path.join(d, "fields.tsv")],
                           capture_output=True, text=True)
        header = ""
        if p.returncode == 0:
            with open(os.path.join(out, "dapregs_table.h")) as f:
                header = f.read()
        return p.returncode, p.stderr, header


def read(name):
    with open(os.path.join(DATA, name)) as f:
        return f.read()


class DapRegs(unittest.TestCase):
    def setUp(self):
        self.registers = read("registers.tsv")
        self.fields = read("fields.tsv")

    def test_board_data_gives_171_names(self):
        code, err, header = run(self.registers, self.fields)
        self.assertEqual(code, 0, err)
        self.assertIn("constexpr int kLatchNames = 171;", header)

    def test_faults_are_refused(self):
        cases = [
            ("latch given twice", "fields", "DSP VIRPT\t", "DSP SYSTAT\t", "latch name 'DSP SYSTAT' given twice"),
            ("buffer latch twice", "fields", "back_to_zero_%d", "stop_acquire_%d", "given twice"),
            ("member twice", "fields", "dspIopSystat\t", "dspIopVIRPT\t", "member dspIopVIRPT named twice"),
            ("register twice", "registers", "dspIopMSGR1Addr\t", "dspIopMSGR0Addr\t", "named twice"),
            ("past bit 31", "fields", "trigLwrLvlCmd\ttrigCtrl3Addr\t16\t16", "trigLwrLvlCmd\ttrigCtrl3Addr\t17\t16",
             "outside 32 bits"),
            ("no width", "fields", "dspSoftResetCmd\tdspIopSYSCONAddr\t0\t1", "dspSoftResetCmd\tdspIopSYSCONAddr\t0\t0",
             "outside 32 bits"),
            ("unknown register", "fields", "\tdspIopDIV3Addr\t", "\tdspIopDIV9Addr\t", "unknown register"),
        ]
        for name, which, old, new, message in cases:
            with self.subTest(name):
                regs, fields = self.registers, self.fields
                if which == "fields":
                    self.assertIn(old, fields)
                    fields = fields.replace(old, new, 1)
                else:
                    self.assertIn(old, regs)
                    regs = regs.replace(old, new, 1)
                code, err, _ = run(regs, fields)
                self.assertNotEqual(code, 0)
                self.assertIn(message, err)
                self.assertRegex(err, r"\.tsv:\d+: ")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
