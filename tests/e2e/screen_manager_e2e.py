#!/usr/bin/python3
"""The settings-screen manager end to end: PyVISA on the raw socket presses
the panel's keys (SYST:KEY) and reads the screen as PNG (HCOP:SDUM:DATA?),
decoded with Pillow and read with the committed glyphs
(tests/support/screen_text.py).

    screen_manager_e2e.py DUOFW

Starts DUOFW with a kesto head on A and a wexel head on B (sensors.conf)
and checks what a reset does to a settings screen:
  - *RST with the measurement set-up screen's choice list open closes the
    list and takes the screen away; no field is left focused (no yellow
    on the screen), the readings come back;
  - the Meas Setup key shows the screen again with its default field
    focused, and select opens its list again.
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
YELLOW = (255, 255, 0)   # the focused look
SCREEN = (0, 0, 319, 239)
FONTS = ScreenFonts()
SECONDS = 30

# The panel's key codes.
HARDKEY_1, MEAS_SETUP = 68, 71
SELECT = 95

# The screen's window lies at (1, 16) of the display, 236 x 208.
FORM_X, FORM_Y, FORM_W, FORM_H = 1, 16, 236, 208
# The feed function's choice the list offers and the field does not show.
LISTED = "Combined"


def find(pixels, text, font=2, colour=BLACK, region=SCREEN):
    return FONTS.find(pixels, text, font, colour, region)


def focused_look(pixels):
    """Whether a pixel of the form area shows the focused look."""
    return any(pixels[y * 320 + x] == YELLOW
               for y in range(FORM_Y, FORM_Y + FORM_H) for x in range(FORM_X, FORM_X + FORM_W))


def open_setup(visa):
    """The Meas Setup key until the screen shows (the start-up's sensor
    summary takes the first keys)."""
    def shown():
        press(visa, MEAS_SETUP)
        return find(screen_pixels(visa), "Measurement Setup") is not None
    return until(shown, SECONDS)


def list_open(visa):
    def opened():
        return find(screen_pixels(visa), LISTED) is not None
    return until(opened, SECONDS)


@CASES.case("*RST closes an open list")
def reset_closes_list(bench):
    visa = bench.visa()
    check("the Meas Setup key shows the screen", open_setup(visa))
    check("its feed function focused", until(lambda: focused_look(screen_pixels(visa)), SECONDS))
    press(visa, SELECT)
    check("select opens the feed function's list", list_open(visa))
    keep_screen(visa, "screen_manager_list_open")
    visa.write("*RST")
    visa.query("*OPC?")

    def closed():
        pixels = screen_pixels(visa)
        return (find(pixels, LISTED) is None and find(pixels, "Measurement Setup") is None and
                find(pixels, "No Sensor ChC") is not None)
    check("the list and the screen gone, the readings back", until(closed, SECONDS))
    keep_screen(visa, "screen_manager_after_reset")
    check("no field focused", not focused_look(screen_pixels(visa)))
    check("the Meas Setup key shows the screen again", open_setup(visa))
    check("its default field focused", until(lambda: focused_look(screen_pixels(visa)), SECONDS))
    press(visa, SELECT)
    check("and select opens its list again", list_open(visa))
    press(visa, HARDKEY_1, HARDKEY_1)


if __name__ == "__main__":
    sys.exit(CASES.main(lambda program, options: Bench(program, files={"sensors.conf": SENSORS}, heads="AB")))
