#!/usr/bin/python3
"""Highlighted (inverse) texts end to end: PyVISA on the raw socket presses
the panel's keys (SYST:KEY) and reads the screen as PNG (HCOP:SDUM:DATA?),
decoded with Pillow and read with the committed glyphs
(tests/support/screen_text.py).

    highlighted_text_e2e.py DUOFW

Starts DUOFW with a kesto head on A and a wexel head on B (sensors.conf).
In a list whose selected row is drawn in inverse video (the Preset key's
list of preset types, the Save/Recall list with register 1 named
"gjpqy_", the cal-factor tables' list on the eleventh table "CUSTOM_0",
the offset tables' list on "CUSTOM_A"), the selected row's name is
compared, column by column over every row of the font's cell, with the
same name in normal video once the selection has moved one row down
(there each glyph's box blanks the ink of the one before it that it
covers, which the bar's ink-only glyphs keep): the highlighted name shows
every pixel of every glyph, its underscore and descenders too, the bar's
colour where the normal name has none, and stands in its bar where the
normal name stands; the reader finds it there in the ground's colour on
the bar.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))

from duo_e2e.bench import Bench  # noqa: E402
from duo_e2e.cases import Cases, check  # noqa: E402
from duo_e2e.panel import press  # noqa: E402
from duo_e2e.scpi import pillow_or_skip, screen_pixels, until  # noqa: E402
from screen_text import ScreenFonts  # noqa: E402

pillow_or_skip()

CASES = Cases()
SENSORS = "[A]\nhead = kesto\npower = -10\n[B]\nhead = wexel\npower = -10\n"
BLACK = (0, 0, 0)
WIDTH = 320
FONT = 2   # the lists' font
FONTS = ScreenFonts()
SECONDS = 30

# The panel's key codes.
SYSTEM, PRESET, DOWN = 68, 98, 97
SOFT = {n: 73 + n for n in range(6)}   # softkey positions 0 .. 5
BACK = SOFT[0]
TABLES, METER, CAL_TABLES, OFFSET_TABLES, SAVE_RECALL = SOFT[2], SOFT[1], SOFT[1], SOFT[2], SOFT[3]
REGISTER_NAME = "gjpqy_"   # descenders and an underscore


def columns(pixels, x0, x1, y0, y1, inked):
    """The first inked column from x0 to x1 over the rows y0 to y1, and the
    ink of each column from there to the last inked one, as strings of '#'
    and '.'."""
    cols = ["".join("#" if inked(pixels[y * WIDTH + x]) else "." for y in range(y0, y1 + 1))
            for x in range(x0, x1 + 1)]
    blank = "." * (y1 - y0 + 1)
    first = x0
    while cols and cols[0] == blank:
        cols.pop(0)
        first += 1
    while cols and cols[-1] == blank:
        cols.pop()
    return first, cols


def bar_of(pixels, x0, x1, y0, y1):
    """The box (x0, x1, y0, y1) of the black pixels in the region, None when none."""
    inked = [(x, y) for y in range(y0, y1 + 1) for x in range(x0, x1 + 1) if pixels[y * WIDTH + x] == BLACK]
    if not inked:
        return None
    xs, ys = [p[0] for p in inked], [p[1] for p in inked]
    return min(xs), max(xs), min(ys), max(ys)


# The list's keys, the selected row's name, a name of another row that
# shows the list is open, and the keys that close it (the Preset key closes
# a list of the System menu, the back key the preset types' list).
LISTS = [
    ("the preset types' list", [PRESET], "DEFAULT", "GSM900", [BACK]),
    ("the Save/Recall list", [SYSTEM, SAVE_RECALL], REGISTER_NAME, "State2", [PRESET, BACK]),
    ("the cal-factor tables' list", [SYSTEM, TABLES, METER, CAL_TABLES] + [DOWN] * 10, "CUSTOM_0", "CUSTOM_1",
     [PRESET, BACK]),
    ("the offset tables' list", [SYSTEM, TABLES, METER, OFFSET_TABLES], "CUSTOM_A", "CUSTOM_B", [PRESET, BACK]),
]


def compare(visa, what, name, other):
    """The highlighted row `name` against the same name in normal video."""
    if not check(f"{what} opens", until(lambda: FONTS.find(screen_pixels(visa), other, FONT, BLACK,
                                                           (0, 0, WIDTH - 1, 239)) is not None, SECONDS)):
        return
    highlighted = screen_pixels(visa, keep="highlighted_text_" + name + ".png")
    press(visa, DOWN)

    def moved():
        return FONTS.find(screen_pixels(visa), name, FONT, BLACK, (0, 0, WIDTH - 1, 239))
    if not check(f"{what}: the selection moves off {name}", until(lambda: moved() is not None, SECONDS)):
        return
    normal = screen_pixels(visa, keep="normal_text_" + name + ".png")
    x, y = moved()
    _, _, width, height = FONTS.pattern(name, FONT)
    cell = (y, y + height - 1)   # every row of the font's cell, the underscore's last ones too
    bar = bar_of(highlighted, max(x - 8, 0), min(x + width + 8, WIDTH - 1), *cell)
    if not check(f"{what}: {name} drawn on a bar", bar is not None):
        return
    bx0, bx1, _, _ = bar
    at, inverse = columns(highlighted, bx0, bx1, *cell, lambda p: p != BLACK)
    # In normal video a glyph's box, drawn over the one before it, blanks
    # the ink of that one it covers; on the bar the glyphs' ink alone is
    # drawn, so there those pixels show.
    cut = set(FONTS.pattern(name, FONT, opaque=False)[0]) - set(FONTS.pattern(name, FONT)[0])
    whole = list(normal)
    for dx, dy in cut:
        whole[(y + dy) * WIDTH + x + dx] = BLACK
    plain_at, plain = columns(whole, bx0, bx1, *cell, lambda p: p == BLACK)
    check(f"{what}: highlighted {name} column by column as in normal video", inverse == plain,
          "\nhighlighted:\n" + "\n".join(inverse) + "\nnormal:\n" + "\n".join(plain))
    check(f"{what}: highlighted {name} where it stands in normal video, not shifted in its bar",
          at == plain_at, (at, plain_at))
    ground = normal[y * WIDTH + x]   # the list's background: the ink's colour on the bar
    check(f"{what}: the reader finds highlighted {name} on its bar",
          FONTS.find(highlighted, name, FONT, ground, (x - 2, y - 2, x + width + 2, y + height + 2),
                     opaque=False) == (x, y))


@CASES.case("a highlighted name shows every pixel of its glyphs")
def highlighted_name(bench):
    visa = bench.visa()
    visa.write(f"MEM:STAT:DEF '{REGISTER_NAME}',1")
    names = visa.query("MEM:STAT:CAT?").strip().split(",")
    check("register 1 named", names[1] == f'"{REGISTER_NAME}"', names)
    for what, keys, name, other, away in LISTS:
        press(visa, *keys)
        compare(visa, what, name, other)
        press(visa, *away)


if __name__ == "__main__":
    sys.exit(CASES.main(lambda program, options: Bench(program, files={"sensors.conf": SENSORS}, heads="AB")))
