"""The measurement windows on screen end to end: PyVISA on the raw socket
sets the window formats and reads the screen as PNG (HCOP:SDUM:DATA?),
decoded with Pillow and read with the committed glyphs
(tests/support/screen_text.py).

    measurement_windows_e2e.py DUOFW

Starts DUOFW with a fresh state folder, a port offset of its own and
sensors.conf plugging a Kesto head on A at -9.5 dBm (a reading of five
characters, which the big fonts fit whole), and checks:
  - DISP:WIND1:FORM SNUM: the upper window shows in font 0 the reading
    FETC1? gives, at the window's resolution 3, and "dBm" in font 3; after
    DISP:WIND1:NUM1:RES 1 and UNIT1:POW W the watt reading at one digit
    with its prefixed units;
  - DISP:WIND1:FORM DNUM, DISP:SCR:FORM EXP and FSCR: the same reading in
    fonts 3, 5 and 6, its minus whole;
  - DISP:WIND1:FORM ANAL with DISP:WIND1:ANAL:LOW -20 and :UPP 0: the
    labels "-20.000dBm" and "0.000dBm"; the needle's column at the head's
    power is 50 pixels right of its column at 5 dB less; above the upper
    limit " OVER RANGE " in inverse video;
  - the head taken out of sensors.conf: the condition symbol and
    "No Sensor ChA"; plugged back, the reading again.
"""
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))

from duo_e2e.bench import Bench  # noqa: E402
from duo_e2e.cases import Cases, check  # noqa: E402
from duo_e2e.scpi import ask, pillow_or_skip, screen_pixels, set_up, until  # noqa: E402
from screen_text import ScreenFonts  # noqa: E402

pillow_or_skip()

CASES = Cases()
POWER = -10    # dBm: a reading of six characters, its minus whole in every window
SENSORS = "[A]\nhead = kesto\npower = %s\n"
BLACK = (0, 0, 0)
GREY = (208, 208, 208)            # the windows' background, pen 16
UPPER = (0, 16, 240, 121)         # the upper channel area, x0, y0, x1, y1 inclusive
SCREEN = (0, 0, 319, 239)
FONTS = ScreenFonts()
SECONDS = 60


def dbm_text(dbm, resolution=3):
    """The windows' dBm reading."""
    near = {1: "%3.0f", 2: "%5.1f", 3: "%6.2f", 4: "%7.3f"}
    far = {1: "%4.0f", 2: "%6.1f", 3: "%7.2f", 4: "%7.2f"}
    return (near if -100 < dbm < 100 else far)[resolution] % dbm


def watt_texts(watts, resolution):
    """The windows' linear reading and its prefixed units."""
    prefixes = ["a", "f", "p", "n", "u", "m", "", "k", "M", "G", "T", "P", "X"]
    threshold, scale, prefix, use = 1e-15, 1e18, "X", 1e-18
    for p in prefixes:
        if abs(watts) < threshold:
            prefix, use = p, scale
            break
        threshold, scale = threshold * 1000, scale / 1000
    s = watts * use
    a = abs(s)
    k = ([0, 0.01, 0.1, 1, 10] if a > 99.99 else [0, 0.1, 1, 10, 100] if a > 9.999 else [0, 1, 10, 100, 1000])[resolution]
    fmt = (["", "%4.0f", "%4.0f", "%4.0f", "%6.1f"] if a > 99.99 else ["", "%3.0f", "%3.0f", "%5.1f", "%6.2f"]
           if a > 9.999 else ["", "%2.0f", "%4.1f", "%5.2f", "%6.3f"])[resolution]
    return fmt % (math.floor(k * s + 0.5) / k), prefix + "W"


def shows(visa, texts, region, colour=BLACK):
    """True once every (text, font) of `texts(v)` (v from a fresh FETC1?) is on screen."""
    last = []

    def found():
        last[:] = texts(float(ask(visa, "FETC1?")))
        pixels = screen_pixels(visa)
        return all(FONTS.find(pixels, t, f, colour, region) is not None for t, f in last)
    if until(found, SECONDS):
        return True
    print("not found: %r" % (last,))
    return False


@CASES.case("numeric windows")
def numeric(bench):
    visa = bench.visa()
    set_up(visa, "DISP:WIND1:FORM SNUM")
    check("the single numeric window reads FETC1? in font 0 with dBm in font 3",
          shows(visa, lambda v: [(dbm_text(v), 0), ("dBm", 3)], UPPER))
    visa.write("DISP:WIND1:NUM1:RES 1")
    visa.write("UNIT1:POW W")
    check("in watts at one digit", shows(visa, lambda v: [(watt_texts(v, 1)[0].strip(), 0), (watt_texts(v, 1)[1], 3)], UPPER))
    visa.write("UNIT1:POW DBM")
    visa.write("DISP:WIND1:NUM1:RES 3")
    visa.write("DISP:WIND1:FORM DNUM")
    check("the dual numeric window reads it in font 3", shows(visa, lambda v: [(dbm_text(v).strip(), 3)], UPPER))
    visa.write("DISP:SCR:FORM EXP")
    check("the expanded window reads it whole in font 5", shows(visa, lambda v: [(dbm_text(v).strip(), 5)], SCREEN))
    visa.write("DISP:SCR:FORM FSCR")
    check("the full-screen window reads it whole in font 6", shows(visa, lambda v: [(dbm_text(v).strip(), 6)], SCREEN))
    visa.write("DISP:SCR:FORM WIND")
    visa.write("DISP:WIND1:FORM SNUM")


def needle_x(visa):
    """The left column of the needle glyph (font 7) in the upper area, or None."""
    return FONTS.find(screen_pixels(visa), "%", 7, BLACK, UPPER)


def settled_needle(bench, visa, power):
    """The needle's place once FETC1? reads the head's new power."""
    bench.write("sensors.conf", SENSORS % power)
    until(lambda: abs(float(ask(visa, "FETC1?")) - power) < 0.05, SECONDS)
    seen = []

    def steady():
        seen.append(needle_x(visa))
        return len(seen) > 2 and seen[-1] is not None and seen[-1] == seen[-2]
    until(steady, SECONDS)
    return seen[-1] if seen else None


def over_range(visa):
    """" OVER RANGE " in inverse video in the needle's band: its letters in
    the background's grey on black, left to right (each glyph's box drawn
    over the one before it cuts the letters' edges, so they are found one
    by one)."""
    pixels = screen_pixels(visa)
    band = (60, 60, 180, 85)
    places = [FONTS.find(pixels, letter, 2, GREY, band) for letter in "ORNG"]   # V, E and A lose a column
    if None in places or places != sorted(places, key=lambda p: p[0]):
        return False
    x, y = places[0]
    return pixels[y * 320 + x] == BLACK   # the blank top row of the cell: the inverse box


@CASES.case("analogue meter")
def analogue(bench):
    visa = bench.visa()
    set_up(visa, "DISP:WIND1:FORM ANAL", "DISP:WIND1:ANAL:LOW -20", "DISP:WIND1:ANAL:UPP 0")
    check("the limit labels", shows(visa, lambda v: [("-20.000dBm", 2), ("0.000dBm", 2)], UPPER))
    at = settled_needle(bench, visa, -10)
    below = settled_needle(bench, visa, -15)
    check("the needle moves 50 pixels for 5 dB (%r, %r)" % (at, below),
          at is not None and below is not None and at[0] - below[0] == 50)
    bench.write("sensors.conf", SENSORS % 5)
    check("above the upper limit the range message in inverse video", until(lambda: over_range(visa), SECONDS))
    bench.write("sensors.conf", SENSORS % POWER)
    visa.write("DISP:WIND1:FORM SNUM")


@CASES.case("condition screen")
def condition(bench):
    visa = bench.visa()
    bench.write("sensors.conf", "")
    def shown():
        pixels = screen_pixels(visa)
        return FONTS.find(pixels, "No Sensor ChA", 1, BLACK, UPPER) is not None and \
            FONTS.find(pixels, "!", 4, BLACK, UPPER) is not None
    check("the head taken out shows the condition", until(shown, SECONDS))
    bench.write("sensors.conf", SENSORS % POWER)
    check("plugged back, the reading", shows(visa, lambda v: [(dbm_text(v), 0)], UPPER))


if __name__ == "__main__":
    sys.exit(CASES.main(lambda program, options: Bench(program, files={"sensors.conf": SENSORS % POWER}, heads="A")))
