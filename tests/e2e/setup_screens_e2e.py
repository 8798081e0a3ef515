#!/usr/bin/python3
"""The set-up screens end to end: PyVISA on the raw socket
presses the panel's keys (SYST:KEY) and reads the screen as PNG
(HCOP:SDUM:DATA?), decoded with Pillow and read with the committed glyphs
(tests/support/screen_text.py).

    setup_screens_e2e.py DUOFW

Starts DUOFW with a kesto head on A and a wexel head on B (sensors.conf)
and checks the measurement set-up screen:
  - the Meas Setup key shows the screen over the measurement windows, its
    texts at their places, the feed function focused (yellow);
  - offset on and 3 dB entered by keys leave *LRN? as
    CALC1:GAIN 3;:CALC1:GAIN:STAT ON from the same state does;
  - a gate entry cancelled leaves *LRN? unchanged;
  - CALC1:GAIN 5 over SCPI while the screen is shown redraws the offset
    field without a key;
  - CALC1:LIM:STAT ON and OFF over SCPI while the screen is shown draw the
    limit fields' values black and grey again without a key;
  - the first hard key hides the screen and the readings come back;
  - shown and hidden 100 times, the last picture equals the first;
the offset screen of the channel set-up's channel (A):
  - its rows, the kesto head's cal-factor row greyed "NA";
  - its FDO table button opens the offset tables' list, and leaving the
    list returns to the screen;
  - shown and hidden 100 times, the last picture equals the first;
  - SENS1:CORR:DCYC:STAT ON over SCPI while it is shown: the kesto head's
    duty-cycle warning once in the error queue;
the offset screen of B (the channel set-up toggled to B, then back to A):
  - its FDO row names the table SENS2:CORR:CSET2:SEL? names, switched on,
    and the wexel head's cal-factor row, which SENS2:CORR:CSET1:SEL? leaves
    empty, is greyed "NA";
  - its FDO table button opens the offset tables' list, and leaving the
    list returns to B's screen;
and, with the heads swapped (the configuration needs a peak-path head on
the input-settings channel A), the measurement configuration screen from
its menu:
  - reference 1 entered by keys reads back in TRAC1:DEF:TRAN:REF? and
    *LRN? as after the command;
  - its softkey toggles between channels A and B;
  - shown and hidden 100 times, the last picture equals the first;
and, with a 622x-a head on A (one that takes the cal-factor tables), the
offset screen's cal-factor button opens the cal-factor tables' list, and
leaving the list returns to the screen.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))

from duo_e2e.bench import Bench  # noqa: E402
from duo_e2e.cases import Cases, check  # noqa: E402
from duo_e2e.panel import press  # noqa: E402
from duo_e2e.scpi import (ask, definite_block, keep_screen, pillow_or_skip, read_block, screen_pixels,  # noqa: E402
                          set_up, until)
from screen_text import ScreenFonts  # noqa: E402

pillow_or_skip()

CASES = Cases()
SENSORS = "[A]\nhead = kesto\npower = -10\n[B]\nhead = wexel\npower = -10\n"
SWAPPED = "[A]\nhead = wexel\npower = -10\n[B]\nhead = kesto\npower = -10\n"
CF_SENSORS = "[A]\nhead = 622x-a\npower = -10\n[B]\nhead = wexel\npower = -10\n"
BLACK = (0, 0, 0)
GREY_TEXT = (160, 160, 160)   # pen 9, the greyed texts
SCREEN = (0, 0, 319, 239)
FONTS = ScreenFonts()
SECONDS = 30

# The panel's key codes.
HARDKEY_1, MEAS_SETUP = 68, 71
CANCEL, DB, ENTER = 73, 74, 74   # the termination softkeys
MEAS_SELECT = 74             # the set-up menu's softkey
DIGIT = {"0": 91, "2": 88, "3": 89, "5": 84}
SYSTEM, NEXT_PAGE, MEAS_CONFIG = 68, 78, 77
CHANNEL_SETUP, OFFSETS = 69, 77   # the channel set-up key and its Offsets softkey
LEAVE_LIST = 73              # the tables list's first softkey: back where it came from
PERCENT = 74                 # the percent termination softkey
CHANNEL_TOGGLE = 74          # the configuration menu's channel softkey
UP, LEFT, SELECT, RIGHT, DOWN = 93, 94, 95, 96, 97

# The screen's window lies at (1, 16) of the display; a text's place on the
# form is its upper-left corner there.
FORM_X, FORM_Y = 1, 16


def learn(visa):
    return read_block(visa, "*LRN?")[1]


def restore(visa, data):
    visa.write_raw(b":SYST:SET " + definite_block(data) + b"\n")
    visa.query("*OPC?")


def find(pixels, text, font=2, colour=BLACK, region=SCREEN):
    return FONTS.find(pixels, text, font, colour, region)


def shown_at(visa, texts):
    """True once every (text, x, y) stands on screen at (x, y) of the form."""
    missing = []

    def found():
        pixels = screen_pixels(visa)
        missing[:] = [t for t in texts if find(pixels, t[0], region=from_place(t[1], t[2])) != place(t[1], t[2])]
        return not missing
    if until(found, SECONDS):
        return True
    print("not found: %r" % (missing,))
    return False


def place(x, y):
    """A place of the form on the display."""
    return (FORM_X + x, FORM_Y + y)


def from_place(x, y):
    """The display from a form place to its lower-right corner, where a text
    that starts there lies."""
    return (FORM_X + x, FORM_Y + y, 319, 239)


def open_setup(visa):
    """The Meas Setup key until the screen shows (the start-up's sensor
    summary takes the first keys)."""
    def shown():
        press(visa, MEAS_SETUP)
        return find(screen_pixels(visa), "Measurement Setup", region=from_place(60, 3)) == place(60, 3)
    return until(shown, SECONDS)


def select_window(visa, title):
    """Meas Select until the screen shows the window of `title`."""
    def selected():
        if find(screen_pixels(visa), title, region=from_place(15, 16)) == place(15, 16):
            return True
        press(visa, MEAS_SELECT)
        return False
    return until(selected, SECONDS)


@CASES.case("meas setup screen")
def meas_setup(bench):
    visa = bench.visa()
    check("the Meas Setup key shows the screen", open_setup(visa))
    check("the screen with its titles and labels at their places",
          shown_at(visa, [("Measurement Setup", 60, 3), ("Feed1:", 5, 55), ("Feed2:", 5, 72), ("Hold:", 5, 140),
                          ("Result", 170, 102), ("Min Power      Max Power", 85, 154)]))
    pixels = screen_pixels(visa)
    check("the feed function focused", find(pixels, "SINGLE", colour=BLACK) is not None and
          pixels[(FORM_Y + 57) * 320 + FORM_X + 153] == (255, 255, 0))
    press(visa, HARDKEY_1)


@CASES.case("offset by keys")
def offset_by_keys(bench):
    visa = bench.visa()
    start = learn(visa)
    check("the screen shown", open_setup(visa))
    press(visa, DOWN, SELECT, RIGHT, SELECT, DIGIT["3"], DB, HARDKEY_1)
    by_keys = learn(visa)
    check("the offset set", ask(visa, "CALC1:GAIN?").startswith("+3.0") and ask(visa, "CALC1:GAIN:STAT?") == "1",
          ask(visa, "CALC1:GAIN?"))
    restore(visa, start)
    visa.write("CALC1:GAIN 3;:CALC1:GAIN:STAT ON")
    by_command = learn(visa)
    check("keys leave *LRN? as the command does", by_keys == by_command)
    restore(visa, start)


@CASES.case("gate entry cancelled")
def gate_cancelled(bench):
    visa = bench.visa()

    def triggered():
        visa.write("TRIG2:SOUR INT1")
        return ask(visa, "TRIG2:SOUR?") == "INT1"
    check("B triggered internally", until(triggered, SECONDS))
    check("the screen shown", open_setup(visa))
    # The lower window: its feed 1 on B's wexel head, in peak, triggered,
    # so that its gate can be entered.
    check("the lower window's set-up", select_window(visa, "Lower Window / Upper Measurement"))
    # Its gate field usable (drawn black) once B's trigger has reached the
    # screen's couplings: before, the focus walk passes it by.
    check("its gate usable", shown_at(visa, [("1", 85, 55)]))
    start = learn(visa)
    press(visa, LEFT, LEFT, SELECT)
    check("gate entry", shown_at(visa, [("Gate Number", 80, 74)]))
    press(visa, DIGIT["3"], CANCEL)
    check("Cancel leaves *LRN? unchanged", learn(visa) == start)
    check("and the gate shown as before", shown_at(visa, [("1", 85, 55)]))
    check("the upper window's set-up again", select_window(visa, "Upper Window / Upper Measurement"))
    press(visa, HARDKEY_1)


def upper_window_setup(visa, command):
    """`command` sent, then the screen shown with the upper window's set-up."""
    set_up(visa, command)
    check("the screen shown", open_setup(visa))
    check("of the upper window", select_window(visa, "Upper Window / Upper Measurement"))


@CASES.case("remote offset redraws the field")
def remote_offset(bench):
    visa = bench.visa()
    upper_window_setup(visa, "CALC1:GAIN 1;:CALC1:GAIN:STAT ON")
    visa.write("CALC1:GAIN 5")
    check("the offset field shows 5 dB without a key", shown_at(visa, [("5.000dB", 75, 100)]))
    visa.write("CALC1:GAIN:STAT OFF")
    press(visa, HARDKEY_1)


@CASES.case("remote limits switch redraws the limit fields")
def remote_limits(bench):
    visa = bench.visa()
    upper_window_setup(visa, "CALC1:LIM:STAT OFF")
    texts = [("-90.000dBm", 85, 169), ("90.000dBm", 163, 169)]   # the limits' defaults
    for state, colour in (("ON", BLACK), ("OFF", GREY_TEXT)):
        visa.write("CALC1:LIM:STAT " + state)
        check("CALC1:LIM:STAT %s: the limit fields drawn in %r" % (state, colour),
              until(lambda: all(find(screen_pixels(visa), t, colour=colour, region=from_place(x, y)) == place(x, y)
                                for t, x, y in texts), SECONDS))
        keep_screen(visa, "limits_%s" % state.lower())
    press(visa, HARDKEY_1)


@CASES.case("hidden again")
def hidden(bench):
    visa = bench.visa()
    check("the screen shown", open_setup(visa))
    press(visa, HARDKEY_1)

    def back():
        pixels = screen_pixels(visa)
        return find(pixels, "dBm", 3) is not None and find(pixels, "Measurement Setup") is None
    check("the readings back", until(back, SECONDS))


@CASES.case("shown and hidden 100 times")
def repeated(bench):
    visa = bench.visa()
    check("the screen shown", open_setup(visa))
    first = screen_pixels(visa)
    for _ in range(100):
        press(visa, HARDKEY_1, MEAS_SETUP)
    check("the last picture equals the first", until(lambda: screen_pixels(visa) == first, SECONDS))
    press(visa, HARDKEY_1)


def open_offsets(visa):
    """The channel set-up key and its Offsets softkey, until the screen shows."""
    def shown():
        press(visa, HARDKEY_1, CHANNEL_SETUP, OFFSETS)
        return find(screen_pixels(visa), "Channel A Offset Setup") is not None
    return until(shown, SECONDS)


def error_queue(visa):
    """The error queue's entries, read until it is empty."""
    entries = []
    while not (entry := ask(visa, "SYST:ERR?")).startswith("+0,"):
        entries.append(entry)
    return entries


@CASES.case("remote duty cycle on the offset screen")
def remote_duty_cycle(bench):
    visa = bench.visa()
    check("the offset screen from the channel set-up", open_offsets(visa))
    visa.write("*CLS")
    visa.write("SENS1:CORR:DCYC:STAT ON")
    visa.query("*OPC?")
    warnings = [e for e in error_queue(visa) if "ChA Dty Cyc may impair accuracy with TXQ sensor" in e]
    check("the duty-cycle warning once (%r)" % warnings, len(warnings) == 1)
    visa.write("SENS1:CORR:DCYC:STAT OFF")
    press(visa, HARDKEY_1)


@CASES.case("offset screen")
def offsets(bench):
    visa = bench.visa()
    check("the offset screen from the channel set-up", open_offsets(visa))
    check("its rows", shown_at(visa, [("FDO Table", 20, 56), ("Off", 92, 57)]))
    check("the kesto head's cal-factor row greyed, its button \"NA\"",
          until(lambda: [find(screen_pixels(visa), t, colour=GREY_TEXT) for t in ("CF Table", "NA", "Cal Fac")] ==
                [place(20, 84), place(92, 85), place(20, 112)], SECONDS))
    first = screen_pixels(visa)
    press(visa, DOWN, SELECT)
    check("the FDO button opens the offset tables' list",
          until(lambda: find(screen_pixels(visa), "Offset Tbls") is not None and
                find(screen_pixels(visa), "Channel A Offset Setup") is None, SECONDS))
    press(visa, LEAVE_LIST)
    check("leaving the list returns to the screen",
          until(lambda: find(screen_pixels(visa), "Channel A Offset Setup") is not None, SECONDS))
    for _ in range(100):
        press(visa, HARDKEY_1, CHANNEL_SETUP, OFFSETS)
    check("shown and hidden 100 times, the last picture equals the first",
          until(lambda: screen_pixels(visa) == first, SECONDS))
    press(visa, HARDKEY_1)


def channel_setup(visa, channel):
    """The channel set-up key, then its channel softkey until the channel's
    screen shows (the softkey steps A, B, C, D: the USB host board is
    fitted)."""
    press(visa, HARDKEY_1, CHANNEL_SETUP)
    for _ in range(5):
        if until(lambda: find(screen_pixels(visa), "Channel %s Setup" % channel) is not None, 2):
            return True
        press(visa, CHANNEL_TOGGLE)
    return False


@CASES.case("offset screen of B")
def offsets_of_b(bench):
    visa = bench.visa()
    visa.write('MEM:TABL:SEL "CUSTOM_B";:MEM:TABL:FREQ 1GHZ;:MEM:TABL:GAIN 1')
    visa.write('SENS2:CORR:CSET2:SEL "CUSTOM_B";:SENS2:CORR:CSET2:STAT ON')
    fdo = visa.query("SENS2:CORR:CSET2:SEL?").strip().strip('"')
    cf = visa.query("SENS2:CORR:CSET1:SEL?").strip().strip('"')
    error = visa.query("SYST:ERR?").strip()
    check("a table with a point selected and on for B", error.startswith("+0,") and fdo == "CUSTOM_B", (error, fdo))

    def shown():
        if not channel_setup(visa, "B"):
            return False
        press(visa, OFFSETS)
        return find(screen_pixels(visa), "Channel B Offset Setup") is not None
    check("B's offset screen from B's channel set-up", until(shown, SECONDS))
    check("its FDO row switched on and naming the table", shown_at(visa, [("FDO Table", 20, 56), ("On", 92, 57)]) and
          find(screen_pixels(visa), fdo) is not None)
    check("the cal-factor row greyed \"NA\", no table named", cf == "" and
          until(lambda: find(screen_pixels(visa), "NA", colour=GREY_TEXT) == place(92, 85), SECONDS), cf)
    press(visa, DOWN, SELECT)
    check("the FDO button opens the offset tables' list",
          until(lambda: find(screen_pixels(visa), "Offset Tbls") is not None and
                find(screen_pixels(visa), "Channel B Offset Setup") is None, SECONDS))
    press(visa, LEAVE_LIST)
    check("leaving the list returns to B's screen",
          until(lambda: find(screen_pixels(visa), "Channel B Offset Setup") is not None, SECONDS))
    # The channel set-up back on A, as the configuration screen below wants it.
    check("the channel set-up back on A", channel_setup(visa, "A"))
    press(visa, HARDKEY_1)
    visa.write("SENS2:CORR:CSET2:STAT OFF;:MEM:TABL:SEL \"CUSTOM_B\";:MEM:CLE:TABL")


def open_config(bench, visa):
    """System, its second page, Meas Config, until the screen shows (once
    the head on A measures on the peak path)."""
    def shown():
        press(visa, HARDKEY_1, SYSTEM, NEXT_PAGE, MEAS_CONFIG)
        return find(screen_pixels(visa), "Measurement Configuration", region=from_place(45, 6)) == place(45, 6)
    return until(shown, SECONDS)


@CASES.case("meas config screen")
def meas_config(bench):
    visa = bench.visa()
    bench.write("sensors.conf", SWAPPED)
    check("the configuration screen from its menu", open_config(bench, visa))
    check("channel A with its fields", shown_at(visa, [("Channel A", 18, 22), ("%", 205, 50), ("%", 205, 70), ("%", 205, 90)]))
    # Each swapped head sets its channel up when its connection ends: the
    # state is learnt, and the keys pressed, once both measure, so that no
    # set-up lands between the two ways of setting the reference (a reading
    # a head cannot give yet is an error, read back in the same message).
    def measures(n):
        return until(lambda: ask(visa, f"FETC{n}?;:SYST:ERR?").endswith('+0,"No error"'), SECONDS)
    check("the head on A measures", measures(1))
    check("the head on B measures", measures(2))
    start = learn(visa)
    press(visa, SELECT, DIGIT["2"], DIGIT["0"], PERCENT)
    # The collection sends the levels on from the panel's task: the state is
    # learnt once they have landed.
    until(lambda: ask(visa, "TRAC1:DEF:TRAN:REF?").startswith("+2.0"), SECONDS)
    by_keys = ask(visa, "TRAC1:DEF:TRAN:REF?"), learn(visa)
    restore(visa, start)
    visa.write("TRAC1:DEF:TRAN:REF 20,90")
    by_command = ask(visa, "TRAC1:DEF:TRAN:REF?"), learn(visa)
    check("reference 1 by keys reads back as by the command", by_keys == by_command and
          by_keys[0].startswith("+2.0"), by_keys[0])
    restore(visa, start)
    check("shown again", open_config(bench, visa))
    press(visa, CHANNEL_TOGGLE)
    check("the softkey shows channel B", shown_at(visa, [("Channel B", 18, 22)]))
    press(visa, CHANNEL_TOGGLE)
    check("and A again", shown_at(visa, [("Channel A", 18, 22)]))
    first = screen_pixels(visa)
    for _ in range(100):
        press(visa, HARDKEY_1, SYSTEM, NEXT_PAGE, MEAS_CONFIG)
    check("shown and hidden 100 times, the last picture equals the first",
          until(lambda: screen_pixels(visa) == first, SECONDS))
    press(visa, HARDKEY_1)
    bench.write("sensors.conf", SENSORS)


@CASES.case("the cal-factor button")
def cal_factor_button(bench):
    visa = bench.visa()
    since = len(bench.fw.text())
    check("a 622x-a head on A", bench.fw.replace_sensors(CF_SENSORS))
    # The panel holds its keys while a new head is read and set up.
    check("set up", bench.fw.wait_for_line("Setting up DSP for standard CW", SECONDS, since))
    check("the offset screen from the channel set-up", open_offsets(visa))
    check("its cal-factor row usable", until(lambda: find(screen_pixels(visa), "CF Table") == place(20, 84), SECONDS))
    press(visa, DOWN, DOWN, SELECT)
    check("the cal-factor button opens the cal-factor tables' list",
          until(lambda: find(screen_pixels(visa), "Sensor Tbls") is not None and
                find(screen_pixels(visa), "Channel A Offset Setup") is None, SECONDS))
    press(visa, LEAVE_LIST)
    check("leaving the list returns to the screen",
          until(lambda: find(screen_pixels(visa), "Channel A Offset Setup") is not None, SECONDS))
    press(visa, HARDKEY_1)
    check("the heads back", bench.fw.replace_sensors(SENSORS))


if __name__ == "__main__":
    sys.exit(CASES.main(lambda program, options: Bench(program, files={"sensors.conf": SENSORS}, heads="AB")))
