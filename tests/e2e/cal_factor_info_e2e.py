#!/usr/bin/python3
"""The cal factor a T-Series head's reading takes, as the measurement
windows show it: PyVISA on the raw socket, the screen read back as PNG
(HCOP:SDUM:DATA?) with Pillow and the committed glyphs
(tests/support/screen_text.py).

    cal_factor_info_e2e.py DUOFW

A kesto head on A at 0 dBm and 50 MHz.  At that power, above the table's
high-power level (-10 dBm), the reading takes the sensor table's high-power
factor at 50 MHz: the simulated head's table holds 16424 (of 16384) at
10 MHz and 16478 at 1 GHz (platform/sensor_description.cpp), which at
50 MHz interpolates to 16426, 100.26 %.  Checks that the upper window's
"CF:" reads it on every screen it shows on: the first one after the start,
after the Channel menu and back through System, after *RST (readings
going on with INIT1:CONT ON) and after a restart.
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))

from duo_e2e.bench import Bench  # noqa: E402
from duo_e2e.cases import Cases, check  # noqa: E402
from duo_e2e.panel import keys  # noqa: E402
from duo_e2e.scpi import pillow_or_skip, screen_pixels, set_up, until, visa_or_skip  # noqa: E402
from screen_text import ScreenFonts  # noqa: E402

visa_or_skip()
pillow_or_skip()
CASES = Cases()
FONTS = ScreenFonts()
SECONDS = 30
SENSORS = "[A]\nhead = kesto\npower = 0\nfrequency = 50e6\n"
EXPECTED = "CF:100.26%"
LOCAL, SYSTEM, CHANNEL = 65, 68, 69
UPPER = (0, 16, 240, 121)   # the upper channel area, x0, y0, x1, y1 inclusive
BLACK = (0, 0, 0)


def cf_shown(visa):
    """The upper window's "CF:" text of the screen, once it reads the
    expected factor (else the last text the screen showed of the two
    candidates it is compared with)."""
    def found():
        return FONTS.find(screen_pixels(visa), EXPECTED, 2, BLACK, UPPER) is not None
    if until(found, SECONDS):
        return EXPECTED
    pixels = screen_pixels(visa)
    return next((t for t in ("CF:100.00%", "CF:100.01%") if FONTS.find(pixels, t, 2, BLACK, UPPER)), "neither")


@CASES.case("the factor of the reading on every screen")
def every_screen(bench):
    visa = bench.visa()
    check(f"the first screen reads {EXPECTED}", cf_shown(visa) == EXPECTED, cf_shown(visa))
    keys(visa, [LOCAL, CHANNEL, SYSTEM, SYSTEM])
    check(f"after the Channel menu and back {EXPECTED}", cf_shown(visa) == EXPECTED, cf_shown(visa))
    # *RST leaves the channel waiting for a trigger (its readings go on
    # with INIT1:CONT ON) and the upper half in two windows, whose small
    # font the reader has no glyphs of (back to one with SNUM).
    set_up(visa, "*RST;:INIT1:CONT ON;:DISP:WIND1:FORM SNUM")
    visa.query("*OPC?")
    check(f"after *RST and INIT1:CONT ON {EXPECTED}", cf_shown(visa) == EXPECTED, cf_shown(visa))
    bench.stop()
    visa = bench.visa()
    check(f"after a restart {EXPECTED}", cf_shown(visa) == EXPECTED, cf_shown(visa))


if __name__ == "__main__":
    sys.exit(CASES.main(lambda program, options: Bench(program, files={"sensors.conf": SENSORS}, heads="A")))
