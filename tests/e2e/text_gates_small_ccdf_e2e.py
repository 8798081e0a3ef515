#!/usr/bin/python3
"""The text gates set-up and small CCDF screens end to end: PyVISA on the
raw socket presses the panel's keys (SYST:KEY) and reads the screen as PNG
(HCOP:SDUM:DATA?), decoded with Pillow and read with the committed glyphs
(tests/support/screen_text.py).

    text_gates_small_ccdf_e2e.py DUOFW

Starts DUOFW with a dorrit head on A running free on a pulse train and a
kesto head on B, and checks the small CCDF screen of the expanded CCDF
table (DISP:WIND1:FORM CTAB, DISP:SCR:FORM EXP):
  - its titles;
  - a probability entered by keys shows the level that PST1:CCDF:POW?
    answers for it, a level entered by keys the probability that
    PST1:CCDF:PROB? answers for it;
  - PST1:CCDF:POW? and :PROB? take their point as the screen's: the
    screen shows it and their answer without a key;
then, with a wexel head on B measuring on the peak path (SENS2:DET:FUNC
NORM), the text gates set-up screen that the gates softkey of B's
channel set-up opens:
  - its title and its eight fields at their places;
  - gate 1 start 10 us entered by keys leaves *LRN? as
    SENS2:SWE1:OFFS:TIME 10E-6 from the same state does;
  - a change of gate 3's length by SENS2:SWE3:TIME shows on the screen
    without a key.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))

from duo_e2e.bench import Bench  # noqa: E402
from duo_e2e.cases import Cases, check  # noqa: E402
from duo_e2e.panel import press  # noqa: E402
from duo_e2e.scpi import ask, definite_block, error_texts, pillow_or_skip, read_block, screen_pixels, until  # noqa: E402
from screen_text import ScreenFonts  # noqa: E402

pillow_or_skip()

CASES = Cases()
SENSORS = "[A]\nhead = kesto\npower = -10\n[B]\nhead = wexel\npower = -10\n"
CCDF_SENSORS = ("[A]\nhead = dorrit\npower = 0\nfrequency = 1e9\npulse_period = 1e-3\npulse_width = 100e-6\n"
                "[B]\nhead = kesto\npower = -10\n")
BLACK = (0, 0, 0)
SCREEN = (0, 0, 319, 239)
FONTS = ScreenFonts()
SECONDS = 30

# The panel's key codes.
HARDKEY_1, CHANNEL_SETUP = 68, 69
CHANNEL_TOGGLE = 74           # the channel set-up menu's channel softkey
GATES = 75                    # the channel set-up menu's gates softkey
MICRO_SECONDS = 76            # the seconds termination's "us"
PERCENT, DB = 74, 74          # the percent and dB terminations' own softkey
DIGIT = {"7": 81, "8": 82, "9": 83, "5": 84, "4": 85, "6": 86, "1": 87, "2": 88, "3": 89, "0": 91, ".": 92}
UP, SELECT, DOWN = 93, 95, 97

# The gates screen's window lies at (1, 16) of the display; a text's place
# on the form is its upper-left corner there.
FORM_X, FORM_Y = 1, 16


def learn(visa):
    return read_block(visa, "*LRN?")[1]


def restore(visa, data):
    visa.write_raw(b":SYST:SET " + definite_block(data) + b"\n")
    visa.query("*OPC?")


def find(pixels, text, font=2, colour=BLACK, region=SCREEN):
    return FONTS.find(pixels, text, font, colour, region)


def place(x, y):
    return (FORM_X + x, FORM_Y + y)


def shown_at(visa, texts):
    """True once every (text, x, y) stands on screen at (x, y) of the form."""
    missing = []

    def found():
        pixels = screen_pixels(visa)
        missing[:] = [t for t in texts
                      if find(pixels, t[0], region=(FORM_X + t[1], FORM_Y + t[2], 319, 239)) != place(t[1], t[2])]
        return not missing
    if until(found, SECONDS):
        return True
    print("not found: %r" % (missing,))
    return False


def channel_b_setup(visa):
    """The channel set-up key, then its channel softkey until B's screen
    shows (the softkey steps A, B, C, D)."""
    press(visa, HARDKEY_1, CHANNEL_SETUP)
    for _ in range(5):
        if until(lambda: find(screen_pixels(visa), "Channel B Setup") is not None, 2):
            return True
        press(visa, CHANNEL_TOGGLE)
    return False


def open_gates(visa):
    """B's channel set-up and its gates softkey, until the screen shows."""
    def shown():
        if not channel_b_setup(visa):
            return False
        press(visa, GATES)
        return find(screen_pixels(visa), "Channel B Gate Setup") is not None
    return until(shown, SECONDS)


def peak_path(bench, visa):
    """The wexel head on B, measuring on the peak path."""
    bench.write("sensors.conf", SENSORS)

    def on_peak():
        visa.write("SENS2:DET:FUNC NORM")
        return ask(visa, "SENS2:DET:FUNC?") == "NORM"
    return until(on_peak, SECONDS)


def entry_errors(visa):
    """The error queue read out, but for the heads' measurement conditions
    (-231), which are no entry's."""
    return [t for t in error_texts(visa) if not t.startswith("-231")]


# Where the small CCDF screen lies: below the expanded table.
SMALL_CCDF = (0, 150, 240, 239)


def text_near(pixels, form, value):
    """The text of `value` or of a value within 0.02 of it: the screen and
    the query read the running statistics a moment apart."""
    for step in range(41):
        delta = (step // 2) * 0.001 * (1 if step % 2 else -1)
        if find(pixels, form % (value + delta), region=SMALL_CCDF) is not None:
            return True
    return False


@CASES.case("small CCDF screen")
def small_ccdf(bench):
    visa = bench.visa()

    def titles():
        visa.write("DISP:WIND1:FORM CTAB")
        visa.write("DISP:SCR:FORM EXP")
        pixels = screen_pixels(visa)
        return find(pixels, "Sample Count") is not None and find(pixels, "Elapsed Count") is not None
    check("the expanded CCDF table's small CCDF screen shows its titles", until(titles, SECONDS))
    check("A's CCDF statistics run", until(lambda: float(ask(visa, "PST1:CCDF:POW? 5")) < 1e30, SECONDS))

    # A probability entered by keys: the level exceeded with it.
    press(visa, SELECT, DIGIT["2"], PERCENT)
    check("the probability entered stands in its field",
          until(lambda: find(screen_pixels(visa), "2.00000", region=SMALL_CCDF) is not None, SECONDS))

    def level_follows(percent):
        level = float(ask(visa, "PST1:CCDF:POW? %d" % percent))
        return level < 1e30 and text_near(screen_pixels(visa), ": %.3f dB", level)
    check("the level shown is PST1:CCDF:POW?'s for 2 %", until(lambda: level_follows(2), SECONDS),
          ask(visa, "PST1:CCDF:POW? 2"))

    # The queries take their point as the screen's: it follows them.
    check("PST1:CCDF:POW? 5 shows its probability and level", until(lambda: level_follows(5) and find(
        screen_pixels(visa), "5.00000", region=SMALL_CCDF) is not None, SECONDS), ask(visa, "PST1:CCDF:POW? 5"))

    def probability_follows(dB):
        probability = float(ask(visa, "PST1:CCDF:PROB? %d" % dB))
        pixels = screen_pixels(visa)
        return (0 <= probability <= 100 and text_near(pixels, ": %.3f %%", probability) and
                find(pixels, "%d.000" % dB, region=SMALL_CCDF) is not None)
    check("PST1:CCDF:PROB? 1 shows its level and probability", until(lambda: probability_follows(1), SECONDS),
          ask(visa, "PST1:CCDF:PROB? 1"))
    press(visa, DOWN, SELECT, DIGIT["3"], DB)
    check("a level entered by keys shows PST1:CCDF:PROB?'s probability for it",
          until(lambda: probability_follows(3), SECONDS), ask(visa, "PST1:CCDF:PROB? 3"))
    queued = entry_errors(visa)
    check("the entries and queries refused nothing", queued == [], repr(queued))
    visa.write("DISP:SCR:FORM WIND")
    press(visa, HARDKEY_1)


@CASES.case("text gates screen")
def gates_screen(bench):
    visa = bench.visa()
    check("B on the peak path", peak_path(bench, visa))
    check("the gates softkey of B's channel set-up shows the screen", open_gates(visa))
    check("its fields at their places",
          shown_at(visa, [("Gate 1 Start:", 5, 35), ("Gate 2 Start:", 5, 60), ("Gate 3 Start:", 5, 85),
                          ("Gate 4 Start:", 5, 110)] + [("Length:", 131, y) for y in (35, 60, 85, 110)]))
    press(visa, HARDKEY_1)


@CASES.case("gate start by keys")
def gate_by_keys(bench):
    visa = bench.visa()
    check("B on the peak path", peak_path(bench, visa))
    start = learn(visa)
    refused = []

    def entered():
        """Gate 1 start 10 us by keys; again when a pop-up (a head's
        condition) took the keys."""
        restore(visa, start)
        if not open_gates(visa):
            return False
        error_texts(visa)   # read out: keys sent right after a *CLS are lost
        press(visa, SELECT, DIGIT["1"], DIGIT["0"], MICRO_SECONDS, HARDKEY_1)
        taken = until(lambda: float(ask(visa, "SENS2:SWE1:OFFS:TIME?")) == 10e-6, 5)
        refused[:] = entry_errors(visa)
        return taken
    check("gate 1 start 10 us by keys", until(entered, 3 * SECONDS), ask(visa, "SENS2:SWE1:OFFS:TIME?"))
    check("the entry refused nothing", refused == [], repr(refused))
    by_keys = learn(visa)
    restore(visa, start)
    visa.write("SENS2:SWE1:OFFS:TIME 10E-6")
    by_command = learn(visa)
    check("keys leave *LRN? as the command does", by_keys == by_command)
    restore(visa, start)


@CASES.case("remote gate length redraws the field")
def remote_length(bench):
    visa = bench.visa()
    check("B on the peak path", peak_path(bench, visa))
    check("the screen shown", open_gates(visa))
    check("gate 3's length as it is", shown_at(visa, [("Gate 3 Start:", 5, 85)]))
    visa.write("SENS2:SWE3:TIME 2E-3")
    check("gate 3's length shows 2 ms without a key", shown_at(visa, [("2.000ms", 186, 83)]))
    visa.write("SENS2:SWE3:TIME 1E-4")
    press(visa, HARDKEY_1)


if __name__ == "__main__":
    sys.exit(CASES.main(lambda program, options: Bench(program, files={"sensors.conf": CCDF_SENSORS}, heads="AB")))
