#!/usr/bin/python3
"""The mbregs kind of the table generator on the motherboard's data and on
data with one fault each: every fault stops the generator with its line.

    mbregs_test.py GENTAB DATA_FOLDER
"""
import tablegen_run


class MbRegs(tablegen_run.KindTest):
    KIND = "mbregs"
    FILES = ("blocks.tsv", "registers.tsv")

    def test_board_data(self):
        code, err, header = self.generated()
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
        self.assert_refused(cases)


if __name__ == "__main__":
    tablegen_run.main()
