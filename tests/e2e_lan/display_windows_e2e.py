#!/usr/bin/python3
"""The measurement windows on screen as a client on the raw socket sees them
in the screen images: readings, window and display formats, a head lost
and found, and the window formats a restart keeps or sets.

    display_windows_e2e.py DUOFW

Starts DUOFW on a fresh state folder with a kesto head on channel A at
-10 dBm and 1 GHz (sensors.conf) and the simulated clock at the tests'
pace; images are HCOPy:SDUMp:DATA? over the raw socket with PyVISA,
decoded with Pillow and read with the text reader of tests/support.

A fresh meter keeps its window settings over a power-up (warm start on)
and has stored none: both halves are single numeric, the upper one shows
"A" (font 1), "dBm" (font 3) and the reading (font 0) within 0.01 of
FETC1?'s, the lower "No Sensor ChB"; with the input at -20 dBm the
reading follows.  Dual
numeric shows A's reading twice (font 3: every window of a fresh meter
measures A); single
numeric again one large reading; the expanded format the active window
alone (font 5), nothing in the lower half; full screen the side status
panels (x 237-319, rows 1-14 and 226-239) in place of the summary column;
windowed both halves again.  The head removed from sensors.conf: the upper
line shows "No Sensor ChA"; plugged again, the reading returns.  With
SERV:STAT OFF a restart writes the power-up defaults, both halves dual
numeric; with it ON the upper half's single numeric stays over a restart.
"""
import io
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from duo_e2e.bench import Bench  # noqa: E402
from duo_e2e.cases import Cases, check  # noqa: E402
from duo_e2e.instrument import RAW, replace_file  # noqa: E402
from duo_e2e.scpi import block, pillow_or_skip, until, visa_or_skip  # noqa: E402
from screen_text import ScreenFonts  # noqa: E402

visa_or_skip()
Image = pillow_or_skip()

CASES = Cases()
BLACK, BLUE_GREY = (0, 0, 0), (182, 203, 218)   # pens 1 and 17
UPPER = (1, 15, 237, 119)          # the upper channel area
LOWER = (1, 120, 237, 224)         # the lower one
BOTH = (1, 15, 237, 224)           # the expanded and full-screen windows' area
SUMMARY = (239, 1, 318, 238)       # the summary column
UPPER_TOP, UPPER_BOTTOM = (1, 15, 237, 67), (1, 68, 237, 119)   # a dual-numeric half's two windows
SIDE_TOP, SIDE_BOTTOM = (237, 1, 319, 14), (237, 226, 319, 239)
FONTS = ScreenFonts()
HEAD = "[A]\nhead = kesto\npower = {}\nfrequency = 1e9\n"


def screen(inst):
    image = Image.open(io.BytesIO(block(inst, "HCOP:SDUM:DATA?")))
    image.load()
    return list(image.convert("RGB").getdata())


def shows(pixels, text, region, font=2, colour=BLACK):
    return FONTS.find(pixels, text, font, colour, region) is not None


def screen_where(inst, condition, seconds=60):
    """An image for which `condition(pixels)` holds, or the last one taken."""
    found = []
    until(lambda: found.append(screen(inst)) or condition(found[-1]), seconds)
    return found[-1]


def reading_near(inst, pixels, font, region):
    """The image shows channel A's reading, as FETC1? gives it, within 0.01."""
    value = float(inst.query("FETC1?"))
    return any(shows(pixels, f"{value + d:.2f}", region, font) for d in (-0.01, 0.0, 0.01))


def shows_reading(inst, font, region, seconds=60):
    pixels = []
    return until(lambda: pixels.append(screen(inst)) or reading_near(inst, pixels[-1], font, region), seconds)


def set_input_a(bench, text):
    replace_file(os.path.join(bench.state_dir, "sensors.conf"), text)


@CASES.case("a fresh meter's windows")
def fresh_meter(bench):
    inst = bench.visa()
    pixels = screen_where(inst, lambda p: shows(p, "dBm", UPPER, font=3))
    check("the upper window shows A", shows(pixels, "A", UPPER, font=1))
    check("and its units", shows(pixels, "dBm", UPPER, font=3))
    check("the lower window: no sensor on B", shows(pixels, "No Sensor ChB", LOWER, font=1))
    check("the upper reading is FETC1?'s, in one large number", shows_reading(inst, 0, UPPER))
    check("both halves single numeric", [inst.query(f"DISP:WIND{w}:FORM?").strip() for w in (1, 2)] == ["DIG", "DIG"])
    set_input_a(bench, HEAD.format(-20))
    check("the reading follows the input to -20 dBm",
          until(lambda: float(inst.query("FETC1?")) < -19.5, 60) and shows_reading(inst, 0, UPPER))
    set_input_a(bench, HEAD.format(-10))
    until(lambda: float(inst.query("FETC1?")) > -10.5, 60)


@CASES.case("window and display formats")
def formats(bench):
    inst = bench.visa()
    inst.write("DISP:WIND1:FORM DNUM")
    for name, region in (("upper", UPPER_TOP), ("bottom", UPPER_BOTTOM)):
        check(f"dual numeric: A's reading in the {name} window", shows_reading(inst, 3, region))
    inst.write("DISP:WIND1:FORM SNUM")
    check("single numeric: one large reading", shows_reading(inst, 0, UPPER))

    inst.write("DISP:SCR:FORM EXP")
    pixels = screen_where(inst, lambda p: not shows(p, "No Sensor ChB", LOWER, font=1))
    check("expanded: the reading over both halves", shows_reading(inst, 5, BOTH))
    check("expanded: the lower window gone", not shows(pixels, "No Sensor ChB", BOTH, font=1))
    check("expanded: the summary column stays", shows(pixels, "Channel A", SUMMARY))

    inst.write("DISP:SCR:FORM FSCR")
    pixels = screen_where(inst, lambda p: not shows(p, "Channel A", SUMMARY))
    check("full screen: no summary column", not shows(pixels, "Channel A", SUMMARY))
    for name, (x0, y0, x1, y1) in (("top", SIDE_TOP), ("bottom", SIDE_BOTTOM)):
        inside = {pixels[y * 320 + x] for y in range(y0 + 1, y1) for x in range(x0 + 1, x1)}
        check(f"full screen: the side panel at the {name}", BLUE_GREY in inside, inside)
    check("the format reads back", inst.query("DISP:SCR:FORM?").strip() == "FSCR")

    inst.write("DISP:SCR:FORM WIND")
    pixels = screen_where(inst, lambda p: shows(p, "No Sensor ChB", LOWER, font=1))
    check("windowed: both halves back", shows(pixels, "No Sensor ChB", LOWER, font=1) and shows(pixels, "A", UPPER, font=1))
    check("windowed: the summary column back", shows(pixels, "Channel A", SUMMARY))


@CASES.case("a head lost and found")
def head_lost(bench):
    inst = bench.visa()
    set_input_a(bench, "")
    pixels = screen_where(inst, lambda p: shows(p, "No Sensor ChA", UPPER, font=1))
    check("the upper window: no sensor on A", shows(pixels, "No Sensor ChA", UPPER, font=1))
    set_input_a(bench, HEAD.format(-10))
    screen_where(inst, lambda p: shows(p, "dBm", UPPER, font=3))
    check("plugged again, the reading returns", shows_reading(inst, 0, UPPER))


@CASES.case("the window formats over a restart")
def restart(bench):
    inst = bench.visa()
    inst.write("SERV:STAT OFF")
    check("warm start off", inst.query("SERV:STAT?").strip() == "0")
    bench.stop()
    inst = bench.visa()
    check("no warm start: both halves dual numeric",
          [inst.query(f"DISP:WIND{w}:FORM?").strip() for w in (1, 2)] == ["DNUM", "DNUM"])
    pixels = screen_where(inst, lambda p: shows(p, "No Sensor ChD", LOWER))
    check("the lower half shows B and D", shows(pixels, "No Sensor ChB", LOWER)
          and shows(pixels, "No Sensor ChD", LOWER))
    check("the upper half shows C below A's reading", shows(pixels, "No Sensor ChC", UPPER))

    inst.write("SERV:STAT ON")
    inst.write("DISP:WIND1:FORM SNUM")
    check("single numeric before the restart", inst.query("DISP:WIND1:FORM?").strip() == "DIG")
    bench.stop()
    inst = bench.visa()
    check("warm start: the upper half still single numeric", inst.query("DISP:WIND1:FORM?").strip() == "DIG")
    pixels = screen_where(inst, lambda p: shows(p, "No Sensor ChD", LOWER))
    check("on screen too", not shows(pixels, "No Sensor ChC", UPPER) and shows_reading(inst, 0, UPPER))


if __name__ == "__main__":
    sys.exit(CASES.main(lambda program, options: Bench(
        program, ports=(RAW,), files={"sensors.conf": HEAD.format(-10)}, heads="A")))
