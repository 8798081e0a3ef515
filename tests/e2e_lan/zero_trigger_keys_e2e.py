#!/usr/bin/python3
"""The zero, calibration and trigger menus end to end: keys of the front
panel against the SCPI command that sets the same, and the menus' labels
as the screen images show them.

    zero_trigger_keys_e2e.py DUOFW

Starts DUOFW on a fresh state folder with a dorrit head on A and a USB
sensor on C (sensors.conf); PyVISA on the raw socket, keys with SYST:KEY
(the local key 65 on the panel FIFO first where the menu must be drawn),
screens from HCOPy:SDUMp:DATA? read with the text reader of tests/support.
Each row starts after *RST and its preparation; its keys leave the state
that *LRN? reads equal to the one the row's SCPI command leaves:

  - 80, 78, 76 (Auto Zero A): CAL1:ZERO:AUTO? 1, as CAL1:ZERO:AUTO ON;
    pressed again 0;
  - 80, 78, 78, 74 (Auto Zero C): the sensor's transcript holds
    "CAL:ZERO:AUTO?", then "CAL:ZERO:AUTO" with the opposite of its
    answer, which CAL3:ZERO:AUTO? then reads;
  - no head on B: the zero menu draws "Zero B" in pen 9's grey, "Zero A"
    in pen 1's black, and "Zero B" pressed changes nothing.

Then, in a run of its own, a wexel head on A with TRIG:SEQ1:SOUR INT1
(the trigger's channel is the suffix of SEQuence):

  - 70, 74 (Settings), 74 (Source), 74 (" Ext"): TRIG:SEQ1:SOUR? EXT, as
    TRIG:SEQ1:SOUR EXT;
  - with TRIG:SEQ1:LEV:AUTO OFF too (auto level, which *RST sets, greys
    the Level key): 70, 74, 76 (Level), 90, 87, 91, 74 (" dBm"):
    TRIG:SEQ1:LEV? -10, as TRIG:SEQ1:LEV -10;
  - 70, 74, 77 (Delay), 84, 75 ("ms"): TRIG:SEQ1:DEL? 0.005, as
    TRIG:SEQ1:DEL 5E-3;
  - with the second settings page shown, TRIG:SEQ1:SLOP NEG redraws its
    Slope key as the Slope key's own press does (" -" marked); on the
    first page TRIG:SEQ1:LEV -20 makes the Level key read "-20.0dBm".

DUO_E2E_SCREENS, when set, names a folder the screen images are kept in.
"""
import io
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from duo_e2e.bench import Bench  # noqa: E402
from duo_e2e.cases import Cases, check  # noqa: E402
from duo_e2e.instrument import RAW  # noqa: E402
from duo_e2e.panel import keys, write_key  # noqa: E402
from duo_e2e.scpi import block, head_on, learned, pillow_or_skip, set_up, until, visa_or_skip  # noqa: E402
from screen_text import ScreenFonts  # noqa: E402

visa_or_skip()
Image = pillow_or_skip()

CASES = Cases()
FONTS = ScreenFonts()
ZERO_HEADS = "[A]\nhead = dorrit\npower = -10\nfrequency = 1e9\n[C]\nhead = usb\npower = -10\n"
TRIGGER_HEAD = "[A]\nhead = wexel\npower = -10\nfrequency = 1e9\n"
BLACK, GREY = (0, 0, 0), (160, 160, 160)   # pens 1 and 9
SOFTKEYS = (239, 1, 319, 239)         # the softkey column
STATUS = (0, 0, 60, 16)               # the status line's remote or local mark
LOCAL_KEY = "0x41"
SCREENS = os.environ.get("DUO_E2E_SCREENS")   # a folder to keep the images in, when set


def fresh(inst, preparation=()):
    set_up(inst, "*RST", *preparation)
    inst.query("*OPC?")


def screen(inst, name):
    data = block(inst, "HCOP:SDUM:DATA?")
    if SCREENS:
        with open(os.path.join(SCREENS, name + ".png"), "wb") as f:
            f.write(data)
    image = Image.open(io.BytesIO(data))
    image.load()
    return list(image.convert("RGB").getdata())


def column(pixels):
    x0, y0, x1, y1 = SOFTKEYS
    return [pixels[y * 320 + x] for y in range(y0, y1 + 1) for x in range(x0, x1 + 1)]


def shows(pixels, text, colour=BLACK, font=2):
    return FONTS.find(pixels, text, font, colour, SOFTKEYS) is not None


def screen_where(inst, name, condition, seconds=60):
    """An image for which `condition(pixels)` holds, or the last one taken."""
    found = []
    until(lambda: found.append(screen(inst, name)) or condition(found[-1]), seconds)
    return found[-1]


def menu_keys(bench, inst, codes):
    """The local key on the panel's FIFO, whose menus are drawn from the
    local state on (they stay drawn when the next command makes it remote
    again), then `codes` with the key command."""
    def is_local(pixels):
        return FONTS.find(pixels, "LCL", 2, BLACK, STATUS) is not None
    # A key the panel's queue cannot take is lost: written again until taken.
    taken = False
    for _ in range(10):
        write_key(bench, LOCAL_KEY)
        taken = is_local(screen_where(inst, "local", is_local, 6))
        if taken:
            break
    check("the local key taken", taken)
    keys(inst, codes)


def reads(answer, expected):
    """`answer` is `expected`: the same word, or the same number."""
    try:
        return answer == expected or float(answer) == float(expected)
    except ValueError:
        return False


def same_as_command(bench, name, preparation, codes, query, expected, command):
    """The row: after *RST and `preparation`, the keys `codes` make `query`
    read `expected`, and *LRN? is then what `command` leaves."""
    inst = bench.visa()
    fresh(inst, preparation)
    keys(inst, codes)
    got = []
    check(f"{name}: {query} reads {expected}",
          until(lambda: got.append(inst.query(query).strip()) or reads(got[-1], expected), 30), got[-1:])
    by_keys = learned(inst)
    fresh(inst, preparation)
    inst.write(command)
    answer = inst.query(query).strip()
    check(f"{name}: {command} reads the same", reads(answer, expected), answer)
    by_command = learned(inst)
    changed = [i for i, (a, b) in enumerate(zip(by_keys, by_command)) if a != b]
    check(f"{name}: *LRN? as after {command}", len(by_keys) == len(by_command) and not changed,
          f"{len(by_keys)} and {len(by_command)} bytes, differing at {changed[:10]}")


AUTO_ZERO_SET = "> CAL:ZERO:AUTO "   # the sensor's transcript: the auto zero set


def transcript_c(bench):
    try:
        with open(os.path.join(bench.state_dir, "usb_sensor_C.log")) as f:
            return f.read().splitlines()
    except FileNotFoundError:
        return []


@CASES.case("the heads are found")
def heads(bench):
    inst = bench.visa()
    check("the USB sensor on C", until(lambda: head_on(inst, "C"), 60))
    # Once attached, channel C waits out the sensor's own zero, reads its
    # offset tables and then sends it the channel's settings, its auto zero
    # last.  Auto Zero C tells the key's command in the sensor's transcript
    # by its header, so it must not meet that one.
    check("the channel's settings sent to it",
          until(lambda: any(line.startswith(AUTO_ZERO_SET) for line in transcript_c(bench)), 60),
          transcript_c(bench)[-20:])
    inst.write("*CLS")


@CASES.case("Auto Zero A")
def auto_zero_a(bench):
    same_as_command(bench, "Auto Zero A", (), (80, 78, 76), "CAL1:ZERO:AUTO?", "1", "CAL1:ZERO:AUTO ON")
    inst = bench.visa()
    fresh(inst)
    keys(inst, (80, 78, 76))
    check("pressed once: CAL1:ZERO:AUTO? 1", until(lambda: inst.query("CAL1:ZERO:AUTO?").strip() == "1", 30))
    keys(inst, (76,))
    check("pressed again: CAL1:ZERO:AUTO? 0", until(lambda: inst.query("CAL1:ZERO:AUTO?").strip() == "0", 30))


@CASES.case("Auto Zero C")
def auto_zero_c(bench):
    inst = bench.visa()
    fresh(inst)
    since = len(transcript_c(bench))
    keys(inst, (80, 78, 78, 74))
    sent = []
    check("the key sets the sensor's auto zero",
          until(lambda: sent.__setitem__(slice(None), transcript_c(bench)[since:])
                or any(line.startswith(AUTO_ZERO_SET) for line in sent), 30), sent[-20:])
    command = next((i for i, line in enumerate(sent) if line.startswith(AUTO_ZERO_SET)), None)
    asked = [i for i, line in enumerate(sent[:command or 0]) if line == "> CAL:ZERO:AUTO?"]
    check("after asking the sensor", asked, sent[-20:])
    if command is None or not asked:
        return
    answer = sent[asked[-1] + 1].removeprefix("< ").strip()
    value = sent[command].split()[-1]
    check("the opposite of its answer", {answer, value} == {"0", "1"}, f"{answer} then {value}")
    # The transcript shows the command as it is sent; the key's action
    # keeps the setting once the sensor has taken it.
    check("CAL3:ZERO:AUTO? reads it", until(lambda: inst.query("CAL3:ZERO:AUTO?").strip() == value, 30))
    by_keys = learned(inst)
    fresh(inst)
    inst.write(f"CAL3:ZERO:AUTO {value}")
    check("CAL3:ZERO:AUTO sets the same", inst.query("CAL3:ZERO:AUTO?").strip() == value)
    check("*LRN? as after CAL3:ZERO:AUTO", learned(inst) == by_keys)


@CASES.case("Zero B without a head on B")
def zero_b_greyed(bench):
    inst = bench.visa()
    fresh(inst)
    menu_keys(bench, inst, (80, 74))   # Zero/Cal, Zero
    pixels = screen_where(inst, "zero_menu", lambda p: shows(p, "Zero B", GREY))
    check("\"Zero B\" in pen 9's grey", shows(pixels, "Zero B", GREY))
    check("\"Zero A\" in pen 1's black", shows(pixels, "Zero A", BLACK))
    # The key command returns once the panel has read its key, so the local
    # key after Zero B is read only once Zero B is done; the state is read
    # after a local key both times.
    keys(inst, (65,))
    before = learned(inst)
    keys(inst, (75, 65))   # Zero B
    check("Zero B pressed changes nothing", learned(inst) == before)
    check("and keeps the menu", column(screen(inst, "zero_menu_pressed")) == column(pixels))


@CASES.case("a wexel head on A, in a run of its own")
def wexel(bench):
    bench.stop()
    bench.write("sensors.conf", TRIGGER_HEAD)
    inst = bench.visa()
    check("the head on A", until(lambda: head_on(inst, "A"), 60))
    inst.write("*CLS")


# The trigger's settings take their channel on SEQuence (TRIGger[:SEQuence<n>]).
TRIGGER_PREP = ("TRIG:SEQ1:SOUR INT1",)
# The Level key is greyed in auto-level mode, which *RST sets.
LEVEL_PREP = TRIGGER_PREP + ("TRIG:SEQ1:LEV:AUTO OFF",)


@CASES.case("trigger source Ext")
def source_ext(bench):
    same_as_command(bench, "Ext", TRIGGER_PREP, (70, 74, 74, 74), "TRIG:SEQ1:SOUR?", "EXT", "TRIG:SEQ1:SOUR EXT")


@CASES.case("trigger level")
def level(bench):
    same_as_command(bench, "Level", LEVEL_PREP, (70, 74, 76, 90, 87, 91, 74), "TRIG:SEQ1:LEV?", "-10",
                    "TRIG:SEQ1:LEV -10")


@CASES.case("trigger delay")
def delay(bench):
    same_as_command(bench, "Delay", TRIGGER_PREP, (70, 74, 77, 84, 75), "TRIG:SEQ1:DEL?", "0.005",
                    "TRIG:SEQ1:DEL 5E-3")


@CASES.case("the slope set over SCPI redraws the Slope key")
def slope(bench):
    inst = bench.visa()
    fresh(inst, TRIGGER_PREP)
    menu_keys(bench, inst, (70, 74, 78))   # Trigger, Settings, page
    positive = screen_where(inst, "settings_page_2", lambda p: shows(p, "Slope"))
    check("the second settings page", shows(positive, "Slope"))
    inst.write("TRIG:SEQ1:SLOP NEG")
    by_command = screen_where(inst, "slope_by_command", lambda p: column(p) != column(positive))
    check("the Slope list redrawn", column(by_command) != column(positive))
    fresh(inst, TRIGGER_PREP)
    menu_keys(bench, inst, (70, 74, 78))
    screen_where(inst, "settings_page_2_again", lambda p: column(p) == column(positive))
    keys(inst, (74,))   # Slope
    check("the key steps the slope", until(lambda: inst.query("TRIG:SEQ1:SLOP?").strip() == "NEG", 30))
    by_key = screen_where(inst, "slope_by_key", lambda p: column(p) == column(by_command))
    check("\" -\" marked as after the Slope key", column(by_key) == column(by_command))


@CASES.case("the level set over SCPI relabels the Level key")
def level_label(bench):
    inst = bench.visa()
    fresh(inst, LEVEL_PREP)
    menu_keys(bench, inst, (70, 74))   # Trigger, Settings
    before = screen_where(inst, "settings_page_1", lambda p: shows(p, "Level"))
    check("the Level key reads the level before", shows(before, "Level") and not shows(before, "-20.0dBm"))
    inst.write("TRIG:SEQ1:LEV -20")
    pixels = screen_where(inst, "level_by_command", lambda p: shows(p, "-20.0dBm"))
    check("the Level key reads -20.0dBm", shows(pixels, "-20.0dBm"))

if __name__ == "__main__":
    sys.exit(CASES.main(lambda program, options: Bench(program, ports=(RAW,), files={"sensors.conf": ZERO_HEADS},
                                                       visa_timeout=60000, heads="A")))
