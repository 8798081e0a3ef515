#!/usr/bin/python3
"""The fonts kind of the table generator on the display's fonts and on a
small font with one fault each: every fault stops the generator.

    fonts_test.py GENTAB DATA_FOLDER
"""
import unittest

import tablegen_run

HEADER = "font\tname\tfirst\tcount\tfbbX\tfbbY\toffX\toffY\tdefault\tadvance\tsource\thanddrawn\tfile\n"
TABLE = HEADER + "0\tTiny\t65\t2\t4\t5\t0\t-1\t65\t3-5\t\t\tfont00.glyphs\n"
GLYPHS = """; a font of two codes
char 65 advance 4 offset 0 0
.##.
#..#
####
#..#

char 66 advance 5 offset 0 -1
###.
#..#
###.
#..#
###.
"""


class Fonts(unittest.TestCase):
    def test_display_fonts(self):
        names = ["table.tsv"] + [f"font{n:02d}.glyphs" for n in range(14)]
        code, err, header = tablegen_run.generate("fonts", {n: tablegen_run.read(tablegen_run.DATA, n) for n in names})
        self.assertEqual(code, 0, err)
        self.assertIn("INITIAL_FONT_COUNT = 14;", header)

    def test_small_font(self):
        code, err, header = tablegen_run.generate("fonts", {"table.tsv": TABLE, "font00.glyphs": GLYPHS})
        self.assertEqual(code, 0, err)

    def test_faults_are_refused(self):
        cases = [
            ("ink right of the box", "char 65 advance 4 offset 0 0", "char 65 advance 4 offset 1 0", "outside the font's box"),
            ("ink below the box", "char 66 advance 5 offset 0 -1", "char 66 advance 5 offset 0 -2", "outside the font's box"),
            ("ink above the box", "char 65 advance 4 offset 0 0", "char 65 advance 4 offset 0 1", "outside the font's box"),
            ("advance too small", "char 65 advance 4", "char 65 advance 2", "advance 2 outside 3-5"),
            ("advance too large", "char 66 advance 5", "char 66 advance 6", "advance 6 outside 3-5"),
            ("code missing", "char 66 advance", "char 67 advance", "codes missing [66]"),
            ("code twice", "char 66 advance", "char 65 advance", "code 65 given twice"),
            ("rows of two widths", "###.\n#..#\n###.\n#..#\n###.", "###.\n#..#\n###.\n#..\n###.", "one width"),
            ("a stray row", "; a font of two codes\n", "; a font of two codes\n##\n", "belongs after a char line"),
        ]
        for name, old, new, message in cases:
            with self.subTest(name):
                self.assertIn(old, GLYPHS)
                code, err, _ = tablegen_run.generate(
                    "fonts", {"table.tsv": TABLE, "font00.glyphs": GLYPHS.replace(old, new, 1)})
                self.assertNotEqual(code, 0)
                self.assertIn(message, err)
        code, err, _ = tablegen_run.generate("fonts", {"table.tsv": TABLE.replace("\t2\t4", "\t3\t4"), "font00.glyphs": GLYPHS})
        self.assertIn("codes missing [67]", err)
        code, err, _ = tablegen_run.generate("fonts", {"table.tsv": TABLE.replace("\t2\t4", "\t1\t4"), "font00.glyphs": GLYPHS})
        self.assertIn("codes beyond the font [66]", err)


if __name__ == "__main__":
    tablegen_run.main()
