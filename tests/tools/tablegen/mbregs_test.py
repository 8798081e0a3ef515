#!/usr/bin/python3
"""The mbregs kind of the table generator on the motherboard's data and on
data with one fault each: every fault stops the generator with its line.

    mbregs_test.py GENTAB DATA_FOLDER
"""
import os
import subprocess
import sys
import tempfile
import unittest

GENTAB, DATA = sys.argv[1], sys.argv[2]


def run(blocks, registers):
    with tempfile.TemporaryDirectory() as d:
        for name, text in (("blocks.tsv", blocks), ("registers.tsv", registers)):
            with open(os.path.join(d, name), "w") as f:
                f.write(text)
        out = os.path.join(d, "out")
        p = subprocess.run([sys.executable, GENTAB, "--kind", "mbregs", "--out", out,
                            os.path.join(d, "blocks.tsv"), os.path.join(d, "registers.tsv")],
                           capture_output=True, text=True)
        header = ""
        if p.returncode == 0:
            with open(os.path.join(out, "mbregs_table.h")) as f:
                header = f.read()
        return p.returncode, p.stderr, header


def read(name):
    with open(os.path.join(DATA, name)) as f:
        return f.read()


class MbRegs(unittest.TestCase):
    def setUp(self):
        self.blocks = read("blocks.tsv")
        self.registers = read("registers.tsv")

    def test_board_data(self):
        code, err, header = run(self.blocks, self.registers)
        self.assertEqual(code, 0, err)
        for line in ("inline constexpr uint32_t MB_WINDOW = 0x40000000;",
                     "inline constexpr uint32_t MB_HOST_FPGA_SIZE = 0x10;",
                     "inline constexpr uint32_t CHOPPER_CTRL_B = 0x4A;",
                     "inline constexpr uint32_t ADC_FIRST_END = 0x32;",
                     "inline constexpr uint32_t HOST_INT_POLARITY = 0xA;"):
            self.assertIn(line, header)
        self.assertNotIn("CHOPPER_CTRL_B_END", header, "a one-word register has no end")
        # Each channel's registers in the same member order.
        a = header.split("    {CHOP_LEVEL_A, ")[1].split("}")[0].split(", ")
        b = header.split("    {CHOP_LEVEL_B, ")[1].split("}")[0].split(", ")
        self.assertEqual([n[:-2] for n in a], [n[:-2] for n in b])
        self.assertEqual({n[-2:] for n in a}, {"_A"})

    def test_faults_are_refused(self):
        cases = [
            ("register twice", "registers", "TRIG_LEVEL\t", "GENERAL_CTRL\t", "register GENERAL_CTRL named twice"),
            ("block twice", "blocks", "host\tMB_HOST_FPGA", "fpga\tMB_HOST_FPGA", "block fpga named twice"),
            ("unknown block", "registers", "TRIG_LEVEL\tfpga", "TRIG_LEVEL\tfgpa", "unknown block fgpa"),
            ("odd offset", "registers", "TRIG_LEVEL\tfpga\t-\t0x128", "TRIG_LEVEL\tfpga\t-\t0x129", "odd offset"),
            ("not a number", "registers", "TRIG_LEVEL\tfpga\t-\t0x128", "TRIG_LEVEL\tfpga\t-\t0x12G",
             "is not a number"),
            ("past the block", "registers", "CW_TRIG_CTRL\tfpga\t-\t0x1D4\t1", "CW_TRIG_CTRL\tfpga\t-\t0x1FE\t2",
             "runs past its block"),
            ("no words", "registers", "TRIG_LEVEL\tfpga\t-\t0x128\t1", "TRIG_LEVEL\tfpga\t-\t0x128\t0",
             "runs past its block"),
            ("unknown channel", "registers", "METER_LATCH_B\tfpga\tB", "METER_LATCH_B\tfpga\tC", "is not A, B or -"),
            ("suffix of another channel", "registers", "METER_LATCH_B\tfpga\tB", "METER_LATCH_B\tfpga\tA",
             "does not end in _A"),
            ("one channel only", "registers", "METER_LATCH_B\tfpga\tB", "METER_LATCH_B\tfpga\t-",
             "has no channel B register METER_LATCH_B"),
        ]
        for name, which, old, new, message in cases:
            with self.subTest(name):
                blocks, regs = self.blocks, self.registers
                if which == "blocks":
                    self.assertIn(old, blocks)
                    blocks = blocks.replace(old, new, 1)
                else:
                    self.assertIn(old, regs)
                    regs = regs.replace(old, new, 1)
                code, err, _ = run(blocks, regs)
                self.assertNotEqual(code, 0)
                self.assertIn(message, err)
                self.assertRegex(err, r"\.tsv:\d+: ")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
