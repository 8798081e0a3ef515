#!/usr/bin/python3
"""Highlighted (inverse) texts end to end: PyVISA on the raw socket presses
the panel's keys (SYST:KEY) and reads the screen as PNG (HCOP:SDUM:DATA?),
decoded with Pillow and read with the committed glyphs
(tests/support/screen_text.py).

    highlighted_text_e2e.py DUOFW

Starts DUOFW with a kesto head on A and a wexel head on B (sensors.conf).
In a list whose selected row is drawn in inverse video (the Preset key's
list of preset types, the Save/Recall list), the selected row's name is
compared, column by column, with the same name in normal video once the
selection has moved one row down: the highlighted name shows every pixel
of every glyph, the bar's colour where the normal name has none, and
stands in its bar where the normal name stands.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))

from duo_e2e.bench import Bench  # noqa: E402
from duo_e2e.cases import Cases, check  # noqa: E402
from duo_e2e.panel import press  # noqa: E402
from duo_e2e.scpi import keep_screen, pillow_or_skip, screen_pixels, until  # noqa: E402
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


# The list's key, the selected row's name and a name of another row that
# shows the list is open.
LISTS = [
    ("the preset types' list", [PRESET], "DEFAULT", "GSM900"),
    ("the Save/Recall list", [SYSTEM, SOFT[3]], "State1", "State2"),
]


@CASES.case("a highlighted name shows every pixel of its glyphs")
def highlighted_name(bench):
    visa = bench.visa()
    for what, keys, name, other in LISTS:
        def opened():
            press(visa, *keys)
            return FONTS.find(screen_pixels(visa), other, FONT, BLACK, (0, 0, WIDTH - 1, 239)) is not None
        check(f"{what} opens", until(opened, SECONDS))
        highlighted = screen_pixels(visa)
        keep_screen(visa, "highlighted_text_" + name)
        press(visa, DOWN)

        def moved():
            return FONTS.find(screen_pixels(visa), name, FONT, BLACK, (0, 0, WIDTH - 1, 239))
        check(f"{what}: the selection moves off {name}", until(lambda: moved() is not None, SECONDS))
        normal = screen_pixels(visa)
        x, y = moved()
        _, _, width, height = FONTS.pattern(name, FONT)
        bar = bar_of(highlighted, max(x - 8, 0), min(x + width + 8, WIDTH - 1), y, y + height - 1)
        check(f"{what}: {name} drawn on a bar", bar is not None)
        bx0, bx1, by0, by1 = bar
        at, inverse = columns(highlighted, bx0, bx1, by0, by1, lambda p: p != BLACK)
        plain_at, plain = columns(normal, bx0, bx1, by0, by1, lambda p: p == BLACK)
        check(f"{what}: highlighted {name} column by column as in normal video", inverse == plain,
              "\nhighlighted:\n" + "\n".join(inverse) + "\nnormal:\n" + "\n".join(plain))
        check(f"{what}: highlighted {name} where it stands in normal video, not shifted in its bar",
              at == plain_at, (at, plain_at))
        press(visa, SOFT[0])


if __name__ == "__main__":
    sys.exit(CASES.main(lambda program, options: Bench(program, files={"sensors.conf": SENSORS}, heads="AB")))
