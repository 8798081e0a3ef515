#!/usr/bin/python3
"""The trace set-up screen and the trace units end to end: PyVISA on the raw
socket sets the units (SENS1:TRAC:UNIT), presses the panel's keys
(SYST:KEY) and reads the screen as PNG (HCOP:SDUM:DATA?), decoded with
Pillow and read with the committed glyphs (tests/support/screen_text.py).

    trace_setup_screens_e2e.py DUOFW

Starts DUOFW with a wexel head on A measuring on the peak path
(SENS1:DET:FUNC NORM) and a kesto head on B (sensors.conf), and checks:
  - watts at the initial limits: the lower limit 0, the upper ten
    divisions (0.09999999 W), 0.009999999 W per division; back in dBm the
    lower limit 50 dB under the upper at 5 dB per division; in watts again
    with a lower limit of 1e-8 W, dBm gives 7 dB per division and keeps
    the limits;
  - the acquisition trace set-up screen of the channel set-up (its trace
    softkey), shown with its labels whole ("X Scale Div" and "Y Scale Div"
    before their value boxes), swaps its Y max and Y min fields when the
    units change over SCPI;
  - "Watt" chosen from the screen's units list sets SENS1:TRAC:UNIT W and
    leaves *LRN? as the command does, and Y Min takes Y Max's place;
  - the same on B with a wexel head there (SENS2:TRAC:UNIT W), the screen
    opened from B's channel set-up (its channel softkey).
"""
import io
import os
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))

from duo_e2e.bench import Bench  # noqa: E402
from duo_e2e.cases import Cases, check  # noqa: E402
from duo_e2e.panel import press  # noqa: E402
from duo_e2e.scpi import ask, block, definite_block, pillow_or_skip, read_block, until  # noqa: E402
from screen_text import ScreenFonts  # noqa: E402

Image = pillow_or_skip()

CASES = Cases()
SENSORS = "[A]\nhead = wexel\npower = -10\n[B]\nhead = kesto\npower = -10\n"
BLACK = (0, 0, 0)
SCREEN = (0, 0, 319, 239)
FONTS = ScreenFonts()
SECONDS = 30

# The panel's key codes.
HARDKEY_1, CHANNEL_SETUP = 68, 69
CHANNEL_TOGGLE, TRACE = 74, 76   # the channel set-up menu's channel and trace set-up softkeys
SENSORS_B = "[A]\nhead = kesto\npower = -10\n[B]\nhead = wexel\npower = -10\n"
UP, LEFT, SELECT, RIGHT, DOWN = 93, 94, 95, 96, 97

# The screen's window lies at (1, 16) of the display.
FORM_X, FORM_Y = 1, 16
# The labels' column (the values' from x 95); Y Max and Y Min share one
# place, X Start and Units stand above and below.
LABELS = 33
REFERENCE = (LABELS, 77)


def screen(visa):
    image = Image.open(io.BytesIO(block(visa, "HCOP:SDUM:DATA?")))
    image.load()
    return image.convert("RGB")


def pixels(visa):
    return list(screen(visa).getdata())


def keep(visa, name):
    """The screen as a PNG in the temporary folder, for a person to look at."""
    path = os.path.join(tempfile.gettempdir(), "trace_setup_e2e_%s_%d.png" % (name, os.getpid()))
    screen(visa).save(path)
    print("picture: %s" % path)


def learn(visa):
    return read_block(visa, "*LRN?")[1]


def restore(visa, data):
    visa.write_raw(b":SYST:SET " + definite_block(data) + b"\n")
    visa.query("*OPC?")


def place(x, y):
    return (FORM_X + x, FORM_Y + y)


def at(visa, text, x, y):
    """True once `text` stands on screen at (x, y) of the form."""
    return until(lambda: FONTS.find(pixels(visa), text, 2, BLACK, (FORM_X + x, FORM_Y + y, 319, 239)) == place(x, y),
                 SECONDS)


def gone(visa, text):
    return until(lambda: FONTS.find(pixels(visa), text, 2, BLACK, SCREEN) is None, SECONDS)


def value(visa, query):
    return float(ask(visa, query))


def peak_path(visa, n=1):
    def on():
        visa.write("SENS%d:DET:FUNC NORM" % n)
        return ask(visa, "SENS%d:DET:FUNC?" % n) == "NORM"
    return until(on, SECONDS)


def units(visa, unit, n=1):
    visa.write("SENS%d:TRAC:UNIT %s" % (n, unit))
    return ask(visa, "SENS%d:TRAC:UNIT?" % n) == unit


def close(a, b, relative=1e-6):
    return abs(a - b) <= relative * max(abs(a), abs(b), 1e-30)


@CASES.case("units and limits")
def units_and_limits(bench):
    visa = bench.visa()
    check("A on the peak path", peak_path(visa))
    check("the initial units dBm", ask(visa, "SENS1:TRAC:UNIT?") == "DBM")
    check("watts taken", units(visa, "W"))
    low, up, div = (value(visa, q) for q in ("SENS1:TRAC:LIM:LOW?", "SENS1:TRAC:LIM:UPP?", "SENS1:TRAC:Y:SCAL:PDIV?"))
    check("in watts the lower limit 0", low == 0, low)
    check("the upper limit ten divisions", close(up, 0.09999999), up)
    check("0.009999999 W per division", close(div, 0.009999999), div)
    check("dBm taken", units(visa, "DBM"))
    low, up, div = (value(visa, q) for q in ("SENS1:TRAC:LIM:LOW?", "SENS1:TRAC:LIM:UPP?", "SENS1:TRAC:Y:SCAL:PDIV?"))
    check("the lower limit 50 dB under the upper", abs((up - low) - 50) < 1e-3, (up, low))
    check("5 dB per division", abs(div - 5) < 1e-3, div)
    check("watts again", units(visa, "W"))
    visa.write("SENS1:TRAC:LIM:LOW 1e-8")
    check("dBm again", units(visa, "DBM"))
    low, up, div = (value(visa, q) for q in ("SENS1:TRAC:LIM:LOW?", "SENS1:TRAC:LIM:UPP?", "SENS1:TRAC:Y:SCAL:PDIV?"))
    check("7 dB per division", abs(div - 7) < 1e-3, div)
    check("the limits kept", abs(low - (-50)) < 1e-3 and abs(up - 20) < 1e-3, (low, up))


def channel_setup(visa, channel):
    """The channel set-up key, then its channel softkey until the channel's
    screen shows (the softkey steps A, B, C, D)."""
    press(visa, HARDKEY_1, CHANNEL_SETUP)
    for _ in range(5):
        if until(lambda: FONTS.find(pixels(visa), "Channel %s Setup" % channel, 2, BLACK, SCREEN) is not None, 2):
            return True
        press(visa, CHANNEL_TOGGLE)
    return False


def open_trace_setup(visa, channel="A"):
    """The channel's set-up and its trace softkey, until the screen shows."""
    def shown():
        if not channel_setup(visa, channel):
            return False
        press(visa, TRACE)
        return FONTS.find(pixels(visa), "Trace Setup: Channel %s" % channel, 2, BLACK, SCREEN) is not None
    return until(shown, SECONDS)


@CASES.case("the screen follows the units")
def screen_follows(bench):
    visa = bench.visa()
    check("A on the peak path", peak_path(visa))
    check("dBm", units(visa, "DBM"))
    check("the trace set-up screen from the channel set-up", open_trace_setup(visa))
    check("its fields", at(visa, "X Start", LABELS, 32) and at(visa, "Units", LABELS, 122) and at(visa, "dBm", 95, 120))
    # Found whole, their glyphs' boxes clear of the value boxes' black edges.
    check("the scale labels whole before their boxes",
          at(visa, "X Scale Div", LABELS, 52) and at(visa, "Y Scale Div", LABELS, 97))
    check("Y Max shown in dBm", at(visa, "Y Max", *REFERENCE))
    keep(visa, "dbm")
    check("watts over SCPI", units(visa, "W"))
    check("Y Min in its place", at(visa, "Y Min", *REFERENCE) and gone(visa, "Y Max"))
    keep(visa, "watts")
    check("dBm over SCPI", units(visa, "DBM"))
    check("Y Max back", at(visa, "Y Max", *REFERENCE) and gone(visa, "Y Min"))
    press(visa, HARDKEY_1)


def watt_from_the_list(bench, channel):
    visa = bench.visa()
    n = " AB".index(channel)
    check("%s on the peak path" % channel, peak_path(visa, n))
    check("dBm", units(visa, "DBM", n))
    start = learn(visa)
    check("the trace set-up screen", open_trace_setup(visa, channel))
    check("Y Max shown", at(visa, "Y Max", *REFERENCE))
    # Up from X Start reaches Units; select opens its list on "dBm", up
    # goes to "Watt", select takes it.
    press(visa, UP, SELECT)
    check("the list open", until(lambda: len([1 for t in ("Watt", "dBm")
                                             if FONTS.find(pixels(visa), t, 2, BLACK, SCREEN) is not None]) == 2,
                                 SECONDS))
    keep(visa, "list")
    press(visa, UP, SELECT)
    check("SENS%d:TRAC:UNIT W" % n, until(lambda: ask(visa, "SENS%d:TRAC:UNIT?" % n) == "W", SECONDS))
    check("Y Min takes Y Max's place", at(visa, "Y Min", *REFERENCE) and gone(visa, "Y Max"))
    check("the list closed, Watt shown", at(visa, "Watt", 95, 120))
    keep(visa, "chosen")
    press(visa, HARDKEY_1)
    by_keys = learn(visa)
    restore(visa, start)
    check("watts by the command", units(visa, "W", n))
    check("the list leaves *LRN? as the command does", learn(visa) == by_keys)
    restore(visa, start)


@CASES.case("Watt from the units list")
def watt_from_the_list_of_a(bench):
    watt_from_the_list(bench, "A")


@CASES.case("Watt from B's units list")
def watt_from_the_list_of_b(bench):
    check("a wexel head on B", bench.fw.replace_sensors(SENSORS_B))
    watt_from_the_list(bench, "B")
    check("the heads back", bench.fw.replace_sensors(SENSORS))


if __name__ == "__main__":
    sys.exit(CASES.main(lambda program, options: Bench(program, files={"sensors.conf": SENSORS}, heads="AB")))
