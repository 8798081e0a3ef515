#!/usr/bin/python3
"""The set-up screens' parameters end to end: PyVISA on the raw socket
presses the panel's keys (SYST:KEY) and reads the screen as PNG
(HCOP:SDUM:DATA?), decoded with Pillow and read with the committed glyphs
(tests/support/screen_text.py).

    screen_params_e2e.py DUOFW

Starts DUOFW with a wexel head on A (normal detector function) and a
kesto head on B, on the clock at pace 1 so that a pop-up's 2.5 s leave
the client time to read the screen, and checks:
  - on the measurement configuration screen, reference 1 entered equal to
    reference 2: the pop-up "Error ref1 >= ref2" stands for its 2.5 s (at
    least a second of them seen), goes, and TRAC1:DEF:TRAN:REF? answers
    the levels from before the entry;
  - a level in range entered the same way is kept;
  - on the measurement set-up screen, the upper window's limits sent over
    SCPI show in their (greyed) fields without a key;
  - on the channel set-up screen of A, triggered with video averaging on,
    SENS1:AVER2:COUN 64 moves the count's field to "64"; 3, which the
    command makes 4, moves it to "4"; the list's sixth entry chosen by
    keys writes 32 (SENS1:AVER2:COUN?);
  - on the measurement set-up screen with the recorder output "Auto 1"
    (chosen by keys), select on the feed function shows "Do not select
    COMB." and holds the panel for its 5 s; the keys pressed meanwhile
    (down, select) run after it: the function list's "Combined" is taken
    (CALC1:MATH? combines both channels, the output made "1").
"""

import io
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))

from duo_e2e.bench import Bench  # noqa: E402
from duo_e2e.cases import Cases, check  # noqa: E402
from duo_e2e.instrument import CONTROL, RAW, TELNET  # noqa: E402
from duo_e2e.panel import press  # noqa: E402
from duo_e2e.scpi import ask, block, pillow_or_skip, set_up, telnet_served, until  # noqa: E402
from screen_text import ScreenFonts  # noqa: E402

Image = pillow_or_skip()

CASES = Cases()
SENSORS = "[A]\nhead = wexel\npower = -10\n[B]\nhead = kesto\npower = -10\n"
BLACK = (0, 0, 0)
GREY_TEXT = (160, 160, 160)   # pen 9, the greyed texts
SCREEN = (0, 0, 319, 239)
FONTS = ScreenFonts()
SECONDS = 30
SHOTS = os.environ.get("DUO_E2E_SHOTS")   # a folder to keep the pictures in, for a person

HARDKEY_1, CHANNEL_SETUP, MEAS_SETUP = 68, 69, 71
SYSTEM, NEXT_PAGE, MEAS_CONFIG = 68, 78, 77
PERCENT = 74
DIGIT = {"7": 81, "9": 83}   # single digits: at pace 1 the keypad keeps the last of several
UP, LEFT, SELECT, RIGHT, DOWN = 93, 94, 95, 96, 97
FORM_X, FORM_Y = 1, 16


def png(visa, name=None):
    data = block(visa, "HCOP:SDUM:DATA?")
    if SHOTS and name:
        with open(os.path.join(SHOTS, name + ".png"), "wb") as f:
            f.write(data)
    return data


def screen(visa, name=None):
    image = Image.open(io.BytesIO(png(visa, name)))
    image.load()
    return list(image.convert("RGB").getdata())


def find(pixels, text, colour=BLACK, region=SCREEN):
    return FONTS.find(pixels, text, 2, colour, region)


def place(x, y):
    return (FORM_X + x, FORM_Y + y)


def from_place(x, y):
    return (FORM_X + x, FORM_Y + y, 319, 239)


def open_config(visa):
    def shown():
        press(visa, HARDKEY_1, SYSTEM, NEXT_PAGE, MEAS_CONFIG)
        return find(screen(visa), "Measurement Configuration", region=from_place(45, 6)) == place(45, 6)
    return until(shown, SECONDS)


def open_setup(visa):
    def shown():
        press(visa, HARDKEY_1, MEAS_SETUP)
        return find(screen(visa), "Measurement Setup", region=from_place(60, 3)) == place(60, 3)
    return until(shown, SECONDS)


def levels(visa):
    return [round(float(v), 3) for v in ask(visa, "TRAC1:DEF:TRAN:REF?").split(",")]


@CASES.case("reference 1 entered equal to reference 2")
def equal_references(bench):
    visa = bench.visa()
    set_up(visa, "SENS1:DET:FUNC NORM", "TRAC1:DEF:TRAN:REF 5,9")
    check("the levels set", until(lambda: levels(visa) == [5.0, 9.0], SECONDS), levels(visa))
    check("the configuration screen", open_config(visa))
    # The keys go in on a telnet session, which answers once the panel has
    # handled them (the pop-up's wait included), while the screen is read
    # on the raw socket.
    telnet = telnet_served(bench.port(TELNET), SECONDS)
    if not check("a telnet session", telnet is not None):
        return
    telnet.send("".join("SYST:KEY %d\r\n" % code for code in (SELECT, DIGIT["9"], PERCENT)))
    seen = gone = None
    deadline = time.monotonic() + SECONDS
    while gone is None and time.monotonic() < deadline:
        up = find(screen(visa), "Error ref1 >= ref2") is not None
        if up and seen is None:
            seen = time.monotonic()
            png(visa, "ref1_popup")
        elif not up and seen is not None:
            gone = time.monotonic()
    for _ in range(3):
        telnet.read_until(b"SCPI> ")
    telnet.close()
    check("the pop-up \"Error ref1 >= ref2\" shows", seen is not None)
    check("and goes", gone is not None)
    if seen is not None and gone is not None:
        check("it stands its seconds", gone - seen >= 1.0, "%.2f s" % (gone - seen))
    check("the levels from before", levels(visa) == [5.0, 9.0], levels(visa))
    screen(visa, "ref1_after")
    press(visa, SELECT, DIGIT["7"], PERCENT)
    check("a level in range is kept", until(lambda: levels(visa) == [7.0, 9.0], SECONDS), levels(visa))
    check("without a pop-up", find(screen(visa), "Error ref1 >= ref2") is None)
    press(visa, HARDKEY_1)


@CASES.case("limits over SCPI on the set-up screen")
def remote_limits(bench):
    """The limit fields are bound to the active window's elements: values
    sent over SCPI show without a key (greyed, with the limits off), and
    the lower window's are not the upper one's."""
    visa = bench.visa()
    set_up(visa, "CALC1:LIM:STAT OFF", "CALC1:LIM:LOW -20;UPP 15", "CALC2:LIM:LOW -33;UPP 7")
    check("the set-up screen", open_setup(visa))
    fields = from_place(85, 160)
    check("the upper window's limits shown", until(lambda: [
        find(screen(visa), t, GREY_TEXT, fields) is not None for t in ("-20.000dBm", "15.000dBm")] == [True, True],
        SECONDS))
    for lower, upper in (("-25", "12"), ("-7.5", "3")):
        visa.write("CALC1:LIM:LOW %s;UPP %s" % (lower, upper))
        texts = ["%.3fdBm" % float(lower), "%.3fdBm" % float(upper)]
        check("CALC1:LIM:LOW %s;UPP %s shows without a key" % (lower, upper), until(lambda: [
            find(screen(visa), t, GREY_TEXT, fields) is not None for t in texts] == [True, True], SECONDS))
    screen(visa, "setup_limits")
    press(visa, HARDKEY_1)



@CASES.case("the video averaging count list")
def video_average_count(bench):
    visa = bench.visa()
    set_up(visa, "TRIG:SEQ1:SOUR INT1", "SENS1:AVER2:STAT ON")   # A triggered, with video averaging on
    count_field = (FORM_X + 120, FORM_Y + 140, 200, FORM_Y + 170)   # beside the Video Avg box

    def shows(count):
        """The field shows `count` and no longer count of the list (the "4" of "64" is no 4)."""
        def shown_alone():
            pixels = screen(visa)
            return find(pixels, count, region=count_field) is not None and all(
                find(pixels, other, region=count_field) is None for other in ("64", "32") if other != count)
        return until(shown_alone, SECONDS)

    def shown():
        press(visa, HARDKEY_1, CHANNEL_SETUP)
        return find(screen(visa), "Channel A Setup") is not None
    check("A's channel set-up screen", until(shown, SECONDS))
    visa.write("SENS1:AVER2:COUN 64")
    check("SENS1:AVER2:COUN 64 moves the field to 64", shows("64"))
    visa.write("SENS1:AVER2:COUN 3")
    count = ask(visa, "SENS1:AVER2:COUN?").lstrip("+")
    check("3 is made 4, and the field follows", count == "4" and shows("4"), count)
    visa.write("SENS1:AVER2:COUN 64")
    check("64 again", shows("64"))
    # From Mode down to the Video Avg box, right to its count, the list
    # (on 64), up to its sixth entry, chosen.
    press(visa, DOWN, DOWN, DOWN, DOWN, DOWN, RIGHT, SELECT)
    check("the list opens on 64", until(lambda: find(screen(visa, "video_avg_list"), "Video Avg Count") is not None,
                                        SECONDS))
    press(visa, UP, SELECT)
    check("its sixth entry writes 32", until(lambda: ask(visa, "SENS1:AVER2:COUN?").lstrip("+") == "32", SECONDS))
    check("and the field shows it", shows("32"))
    press(visa, HARDKEY_1)
    visa.write("SENS1:AVER2:STAT OFF")
    visa.write("TRIG:SEQ1:SOUR IMM")



@CASES.case("keys pressed during a conflict pop-up run after it")
def keys_during_popup(bench):
    visa = bench.visa()
    check("the set-up screen", open_setup(visa))
    # Up from the feed function to the recorder output, its list (on "Off"),
    # up twice to "Auto 1", taken.
    press(visa, UP, SELECT, UP, UP, SELECT)
    check("the recorder output Auto 1", until(lambda: find(screen(visa), "Auto 1") is not None, SECONDS))
    check("the set-up screen again, the feed function focused", open_setup(visa))
    # The keys on a telnet session, which answers each once the panel has
    # taken it, the screen read on the raw socket meanwhile.
    telnet = telnet_served(bench.port(TELNET), SECONDS)
    if not check("a telnet session", telnet is not None):
        return
    telnet.send("SYST:KEY %d\r\n" % SELECT)
    selected = time.monotonic()
    check("select on the feed function: the warning", until(
        lambda: find(screen(visa, "comb_warning"), "Do not select COMB.") is not None, SECONDS))
    telnet.send("SYST:KEY %d\r\nSYST:KEY %d\r\n" % (DOWN, SELECT))
    sent = time.monotonic() - selected
    combined = "SENS2" in ask(visa, "CALC1:MATH?")
    # Sent well inside the pop-up's 5 s (a loaded PC may take longer to see it).
    if sent < 3:
        check("the keys pressed meanwhile wait for it", not combined)
    for _ in range(3):
        telnet.read_until(b"SCPI> ")
    telnet.close()
    check("and run after it: they choose Combined", until(lambda: "SENS2" in ask(visa, "CALC1:MATH?"), SECONDS),
          ask(visa, "CALC1:MATH?"))
    check("the output made 1", until(lambda: find(screen(visa, "comb_chosen"), "Auto 1") is None, SECONDS))
    press(visa, HARDKEY_1)
    visa.write('CALC1:MATH "(SENS1)"')


# Triggered, the board model looks at every sample for the trigger: at pace 1
# that costs much of a core, and on a loaded host simulated time falls far
# behind, so a screen dump (a fifth of a second of it) may take many seconds.
ANSWER_MS = 60000

if __name__ == "__main__":
    sys.exit(CASES.main(lambda program, options: Bench(program, ports=(RAW, CONTROL, TELNET),
                                                       files={"sensors.conf": SENSORS}, heads="AB", pace=1,
                                                       visa_timeout=ANSWER_MS)))
