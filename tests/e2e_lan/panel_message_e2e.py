#!/usr/bin/python3
"""The attention pop-up of DIAGnostic:FPANel:MESSage, as the screen images a
client reads show it.

    panel_message_e2e.py DUOFW

Starts DUOFW on a state folder and port offset of its own; screen images are
DIAGnostic:DISPlay:BMP? over the raw socket with PyVISA, decoded with
Pillow, and read with the text reader of tests/support (the committed glyphs).
DIAG:FPAN:MESS:SET "Hello world" puts the attention pop-up at x 3-224,
rows 86-195 with its border lines one pixel outside; its title window is
filled with pen 24's colour (all its 20 rows, the symbol window below
them) and reads " ATTENTION PLEASE " in font 2, the
symbol window "!" in font 4 and the message "Hello world" in font 2, all in
pen 1; the rest of the screen keeps what it showed.  DIAG:FPAN:MESS:CLE
gives the earlier image back pixel for pixel.
"""
import io
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from duo_e2e.bench import Bench  # noqa: E402
from duo_e2e.cases import Cases, check  # noqa: E402
from duo_e2e.instrument import RAW  # noqa: E402
from duo_e2e.scpi import block, error_texts, pillow_or_skip, until, visa_or_skip  # noqa: E402
from screen_text import ScreenFonts  # noqa: E402

visa_or_skip()
Image = pillow_or_skip()

CASES = Cases()
BLACK, WHITE, ORANGE, STATUS_LINE = (0, 0, 0), (255, 255, 255), (255, 144, 0), (182, 203, 218)   # pens 1, 8, 24, 17
WINDOW = (3, 86, 224, 195)        # x0, y0, x1, y1 inclusive
TITLE = (4, 87, 223, 106)         # the title window (1, 89, 220 x 20 in the pop-up) above the symbol window
SYMBOL = (13, 123, 62, 188)       # the symbol window (10, 7, 50 x 66)
MESSAGE = (52, 126, 205, 186)     # the message window (49, 9, 154 x 61)


def screen(inst):
    image = Image.open(io.BytesIO(block(inst, "DIAG:DISP:BMP?")))
    image.load()
    return list(image.convert("RGB").getdata())


def at(pixels, x, y):
    return pixels[y * 320 + x]


def drawn(pixels, earlier):
    """The display's own screen over the splash (its status line in pen 17's
    colour), the same as the image before it."""
    return at(pixels, 150, 7) == STATUS_LINE and pixels == earlier


def outside_popup(x, y):
    return not (WINDOW[0] - 1 <= x <= WINDOW[2] + 1 and WINDOW[1] - 1 <= y <= WINDOW[3] + 1)


@CASES.case("the attention pop-up of a panel message")
def panel_message(bench):
    inst = bench.visa()
    found = [None]
    until(lambda: found.append(screen(inst)) or drawn(found[-1], found[-2]), 60)
    before = found[-1]
    check("the display's own screen first", drawn(before, found[-2]))
    inst.write('DIAG:FPAN:MESS:SET "Hello world"')
    shown = []
    check("the pop-up comes", until(lambda: shown.append(screen(inst)) or at(shown[-1], 16, 96) == ORANGE, 60))   # left of its title
    pixels = shown[-1]
    title = [at(pixels, x, y) for y in range(TITLE[1], TITLE[3] + 1) for x in range(TITLE[0], TITLE[2] + 1)]
    check("the title window is pen 24's colour but for its text", set(title) == {ORANGE, BLACK}, set(title))
    x0, y0, x1, y1 = WINDOW
    check("the top border line is one pixel above", all(at(pixels, x, y0 - 1) == WHITE for x in range(x0 - 1, x1)))
    check("the left border line one pixel left of it", all(at(pixels, x0 - 1, y) == WHITE for y in range(y0 - 1, y1)))
    check("the bottom border line one pixel below", all(at(pixels, x, y1 + 1) == BLACK for x in range(x0, x1 + 1)))
    rest = [(x, y) for y in range(240) for x in range(320)
            if outside_popup(x, y) and at(pixels, x, y) != at(before, x, y)]
    check("the rest of the screen keeps what it showed", not rest, rest[:10])
    fonts = ScreenFonts()
    for text, font, region in ((" ATTENTION PLEASE ", 2, TITLE), ("!", 4, SYMBOL), ("Hello world", 2, MESSAGE)):
        check(f"{text!r} in font {font}", fonts.find(pixels, text, font, BLACK, region) is not None)
    check("no error", error_texts(inst) == [], error_texts(inst))
    inst.write("DIAG:FPAN:MESS:CLE")
    check("CLE gives the earlier image back pixel for pixel", until(lambda: screen(inst) == before, 60))


if __name__ == "__main__":
    sys.exit(CASES.main(lambda program, options: Bench(program, ports=(RAW,))))
