#!/usr/bin/python3
"""The channel set-up (input settings) screen end to end: PyVISA on the raw
socket presses the panel's keys (SYST:KEY) and reads the screen as PNG
(HCOP:SDUM:DATA?), decoded with Pillow and read with the committed glyphs
(tests/support/screen_text.py).

    input_settings_screen_e2e.py DUOFW

Starts DUOFW with a kesto head on A and a wexel head on B (sensors.conf)
and checks:
  - the Channel key shows A's screen with its group titles, labels and
    values, the kesto head's Range focused and its Mode greyed;
  - the frequency entered by select, digits and the GHz softkey leaves
    *LRN? as SENS1:FREQ 1.5GHZ from the same state does;
  - the Meas Avg choice "Man" leaves *LRN? as SENS1:AVER:COUN:AUTO OFF;
  - SENS1:FREQ 2GHZ over SCPI while the screen is shown redraws the
    frequency without a key;
  - the first softkey shows "Channel B Setup", the wexel head's Mode
    focused, then C, D (the USB host board is fitted) and A again;
  - 2000 SENS2:POW:AC:RANG:AUTO toggles on B's screen: no "coupling slots
    are taken" in the log, and the screen still follows the range.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))

from duo_e2e.bench import Bench  # noqa: E402
from duo_e2e.cases import Cases, check  # noqa: E402
from duo_e2e.panel import press  # noqa: E402
from duo_e2e.scpi import ask, definite_block, pillow_or_skip, read_block, screen_pixels, until  # noqa: E402
from screen_text import ScreenFonts  # noqa: E402

pillow_or_skip()

CASES = Cases()
SENSORS = "[A]\nhead = kesto\npower = -10\n[B]\nhead = wexel\npower = -10\n"
BLACK = (0, 0, 0)
GREY_TEXT = (160, 160, 160)   # pen 9, the greyed texts
YELLOW = (255, 255, 0)        # the focused field's value
SCREEN = (0, 0, 319, 239)
FONTS = ScreenFonts()
SECONDS = 30

# The panel's key codes.
HARDKEY_1, CHANNEL_SETUP = 68, 69
CANCEL, SOFTKEY_1, GHZ = 73, 74, 74   # the first labelled softkey; the termination menu's GHz
DIGIT = {"1": 87, "5": 84, ".": 92}
UP, LEFT, SELECT, RIGHT, DOWN = 93, 94, 95, 96, 97

# The screen's window lies at (1, 16) of the display.
FORM_X, FORM_Y = 1, 16


def learn(visa):
    return read_block(visa, "*LRN?")[1]


def restore(visa, data):
    visa.write_raw(b":SYST:SET " + definite_block(data) + b"\n")
    visa.query("*OPC?")


def place(x, y):
    """A place of the form on the display."""
    return (FORM_X + x, FORM_Y + y)


def from_place(x, y):
    return (FORM_X + x, FORM_Y + y, 319, 239)


def find(pixels, text, colour=BLACK, region=SCREEN):
    return FONTS.find(pixels, text, 2, colour, region)


def pixel(pixels, x, y):
    return pixels[(FORM_Y + y) * 320 + FORM_X + x]


def shows(visa, texts):
    """True once every (text, x, y, colour) stands on screen at (x, y) of
    the form, or anywhere on the form with x None."""
    missing = []

    def found():
        pixels = screen_pixels(visa)
        missing[:] = []
        for text, x, y, colour in texts:
            at = find(pixels, text, colour, SCREEN if x is None else from_place(x, y))
            if at is None or (x is not None and at != place(x, y)):
                missing.append(text)
        return not missing
    if until(found, SECONDS):
        return True
    print("not found: %r" % (missing,))
    return False


def open_channel(visa, title="Channel A Setup"):
    """The Channel key until the screen of `title` shows (the start-up's
    sensor summary takes the first keys)."""
    def shown():
        press(visa, HARDKEY_1, CHANNEL_SETUP)
        return find(screen_pixels(visa), title) is not None
    return until(shown, SECONDS)


@CASES.case("A's screen")
def a_screen(bench):
    visa = bench.visa()
    check("the Channel key shows A's screen", open_channel(visa))
    check("its titles, labels and values", shows(visa, [
        ("Sensor", 18, 15, BLACK), ("Channel A", 18, 70, BLACK), ("Range", None, None, BLACK),
        ("Frequency", None, None, BLACK), ("Meas Avg", None, None, BLACK), ("Step Detect", None, None, BLACK),
        ("50.000MHz", None, None, BLACK), ("AUTO", None, None, BLACK)]))
    check("the kesto head's Mode and the video fields greyed", shows(visa, [
        ("Mode", None, None, GREY_TEXT), ("AVG only", None, None, GREY_TEXT), ("Video Avg", None, None, GREY_TEXT),
        ("Video B/W", None, None, GREY_TEXT)]))
    check("the Range focused", pixel(screen_pixels(visa), 72, 48) == YELLOW)
    press(visa, HARDKEY_1)


@CASES.case("frequency by keys")
def frequency_by_keys(bench):
    visa = bench.visa()
    start = learn(visa)
    check("the screen shown", open_channel(visa))
    press(visa, DOWN, SELECT)
    check("the frequency entry open", shows(visa, [("ChA Frequency", None, None, BLACK)]))
    press(visa, DIGIT["1"], DIGIT["."], DIGIT["5"], GHZ)
    check("the frequency shown", shows(visa, [("1.5000GHz", None, None, BLACK)]))
    by_keys = learn(visa)
    check("the frequency set", float(ask(visa, "SENS1:FREQ?")) == 1.5e9, ask(visa, "SENS1:FREQ?"))
    press(visa, HARDKEY_1)
    restore(visa, start)
    visa.write("SENS1:FREQ 1.5GHZ")
    # The entry keeps the frequency it shows (in the unit typed) in the
    # front panel's own state; an entry opened and cancelled after the
    # command leaves that the same.
    check("shown again", open_channel(visa))
    press(visa, DOWN, SELECT)
    check("the entry open again", shows(visa, [("ChA Frequency", None, None, BLACK)]))
    press(visa, CANCEL, HARDKEY_1)
    check("keys leave *LRN? as SENS1:FREQ 1.5GHZ does", learn(visa) == by_keys)
    restore(visa, start)


@CASES.case("meas avg choice")
def meas_avg_choice(bench):
    visa = bench.visa()
    start = learn(visa)
    check("the screen shown", open_channel(visa))
    press(visa, DOWN, DOWN, SELECT)
    check("the Meas Avg list open", shows(visa, [("Man", None, None, BLACK), ("Off", None, None, BLACK)]))
    press(visa, DOWN, SELECT)
    check("the choice shown", shows(visa, [("MAN", None, None, BLACK)]))
    by_keys = learn(visa)
    press(visa, HARDKEY_1)
    restore(visa, start)
    visa.write("SENS1:AVER:COUN:AUTO OFF")
    check("the choice leaves *LRN? as SENS1:AVER:COUN:AUTO OFF does", learn(visa) == by_keys)
    restore(visa, start)


@CASES.case("remote frequency redraws the field")
def remote_frequency(bench):
    visa = bench.visa()
    check("the screen shown", open_channel(visa))
    visa.write("SENS1:FREQ 2GHZ")
    check("2 GHz shows without a key", shows(visa, [("2.0000GHz", None, None, BLACK)]))
    visa.write("SENS1:FREQ 50MHZ")
    check("and 50 MHz again", shows(visa, [("50.000MHz", None, None, BLACK)]))
    press(visa, HARDKEY_1)


@CASES.case("the channel softkey")
def channel_softkey(bench):
    visa = bench.visa()
    check("the screen shown", open_channel(visa))
    press(visa, SOFTKEY_1)
    check("\"Channel B Setup\"", shows(visa, [("Channel B Setup", None, None, BLACK), ("Channel B", 18, 70, BLACK)]))
    check("the wexel head's Mode focused", until(lambda: pixel(screen_pixels(visa), 112, 30) == YELLOW, SECONDS))
    # The USB host board is fitted: the toggle goes on through C and D.
    for title in ("Channel C Setup", "Channel D Setup", "Channel A Setup"):
        press(visa, SOFTKEY_1)
        check("then " + title, shows(visa, [(title, None, None, BLACK)]))
    press(visa, HARDKEY_1)


@CASES.case("2000 range toggles")
def range_toggles(bench):
    visa = bench.visa()
    check("the screen shown", open_channel(visa))
    press(visa, SOFTKEY_1)
    check("on B", shows(visa, [("Channel B Setup", None, None, BLACK)]))
    since = len(bench.fw.text())
    for i in range(2000):
        visa.write("SENS2:POW:AC:RANG:AUTO %s" % ("OFF" if i % 2 == 0 else "ON"))
    check("the toggles served", ask(visa, "SENS2:POW:AC:RANG:AUTO?") == "1")
    log = bench.fw.text()[since:]
    check("no coupling slots taken", "coupling slots are taken" not in log)
    visa.write("SENS2:POW:AC:RANG 1")
    check("the screen still follows the range", shows(visa, [("UPPER", None, None, BLACK)]))
    visa.write("SENS2:POW:AC:RANG:AUTO ON")
    check("and AUTO again", shows(visa, [("AUTO", None, None, BLACK)]))
    press(visa, SOFTKEY_1, SOFTKEY_1, SOFTKEY_1, HARDKEY_1)
    check("back on A", open_channel(visa))
    press(visa, HARDKEY_1)


if __name__ == "__main__":
    sys.exit(CASES.main(lambda program, options: Bench(program, files={"sensors.conf": SENSORS}, heads="AB")))
