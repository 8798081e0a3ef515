#!/usr/bin/python3
"""The dapregs kind of the table generator on the board's data and on data
with one fault each: every fault stops the generator with its line.

    dapregs_test.py GENTAB DATA_FOLDER
"""
import tablegen_run


class DapRegs(tablegen_run.KindTest):
    KIND = "dapregs"
    FILES = ("registers.tsv", "fields.tsv")

    def test_board_data_gives_171_names(self):
        code, err, header = self.generated()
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
        self.assert_refused(cases)


if __name__ == "__main__":
    tablegen_run.main()
