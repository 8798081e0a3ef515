#!/usr/bin/python3
"""The tags and trace-control windows end to end: PyVISA on the raw socket,
keys through the front panel (a client's command turns the panel remote, so
the keys go through SYST:KEY; a change to local would close the
windows), the screen read as PNG
(HCOP:SDUM:DATA?) with Pillow and the committed glyphs
(tests/support/screen_text.py).

    trace_ctrl_screens_e2e.py DUOFW

A wexel head on A with a pulse train (1 ms period, 100 us wide, 0 dBm),
detector NORMal, triggered on its own signal at -10 dBm, a trace of 1 ms
in the upper window, and checks:
  - DISP:SCR:FORM EXP shows the tags window: its cursor panels ("Time:",
    "Pow:") and the panel between them ("Avg:", "Peak:", "Pk-Avg:"), the
    feed label "A1";
  - RIGHT_ARROW moves cursor 1 one pixel of the 230-pixel trace:
    SENS1:SWE1:OFFS:TIME? grows by 1 ms / 230 and the gate's end stays;
    LEFT_ARROW back;
  - SENS1:TRAC:TIME 2E-3 while shown moves the cursors to the new time
    base's pixels without reopening: the next step lands on the pixel after
    the gate start's on the 2 ms / 230 grid;
  - the Trace Control softkey shows the trace-control window in its
    place (on the 2 ms trace, two periods): the pulse panel with the width,
    period and duty cycle of TRAC1:MEAS:PULS:DUR?, :PER? and :DCYC? in
    their on-screen forms;
    the Gate Control softkey the tags window again;
  - with averaging off and the gate on the pulse's flat top, the tags
    window's Pk-Avg reads 0.00dB (a peak-to-average of 1), not -300.00dB.
The screens are saved (DUO_E2E_KEEP_SCREENS) for a look.
"""
import io
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from duo_e2e.bench import Bench  # noqa: E402
from duo_e2e.cases import Cases, check  # noqa: E402
from duo_e2e.panel import keys  # noqa: E402
from duo_e2e.scpi import block, pillow_or_skip, until, visa_or_skip  # noqa: E402
from screen_text import ScreenFonts  # noqa: E402

visa_or_skip()
Image = pillow_or_skip()
CASES = Cases()
FONTS = ScreenFonts()
SECONDS = 60
SENSORS = """[A]
head = wexel
connector = front
power = 0
frequency = 1e9
temperature = 25
source = input
pulse_period = 1e-3
pulse_width = 1e-4
"""
LEFT_ARROW, RIGHT_ARROW = 94, 96
SOFT = {n: 73 + n for n in range(0, 6)}   # softkeys 0 (back) to 5 of a menu
TRACE_CONTROL, GATE_CONTROL = SOFT[4], SOFT[4]   # of the gate-control and trace-control menus
BLACK = (0, 0, 0)
SCREEN = (0, 0, 319, 239)
WIDTH = 230   # the tags and trace-control windows' trace


def screen(inst, name=None):
    data = block(inst, "HCOP:SDUM:DATA?")
    image = Image.open(io.BytesIO(data))
    image.load()
    if name is not None and os.environ.get("DUO_E2E_KEEP_SCREENS"):
        image.save(os.path.join(os.environ["DUO_E2E_KEEP_SCREENS"], name))
    return list(image.convert("RGB").getdata())


def shows(inst, texts, name=None, font=2, colour=BLACK):
    def found():
        pixels = screen(inst, name)
        return all(FONTS.find(pixels, t, font, colour, SCREEN) is not None for t in texts)
    return until(found, SECONDS)


def reading(value, units):
    """A trace reading as the windows print it: the SI prefix, then the
    number with three significant places by its magnitude (the class chosen
    before rounding), then the units; leading blanks left out."""
    if value == 0:
        return "0.00" + units
    prefixes = ["a", "f", "p", "n", "u", "m", "", "k", "M", "G", "T", "P"]
    exponent = min(max(int(math.floor(math.log10(abs(value)) / 3)), -6), 5)
    scaled = value / 1000.0 ** exponent
    a = abs(scaled)
    if a > 99.99:
        text = "%4.0f" % (math.floor(scaled + 0.5))
    elif a > 9.999:
        text = "%5.1f" % (math.floor(scaled * 10 + 0.5) / 10)
    else:
        text = "%5.2f" % (math.floor(scaled * 100 + 0.5) / 100)
    return text.strip() + prefixes[exponent + 6] + units


def percent(value):
    if value > 99.99:
        text = "%4.0f" % math.floor(value + 0.5)
    elif value > 9.999:
        text = "%5.1f" % (math.floor(value * 10 + 0.5) / 10)
    else:
        text = "%5.2f" % (math.floor(value * 100 + 0.5) / 100)
    return text.strip() + "%"


def gate(inst):
    start = float(inst.query("SENS1:SWE1:OFFS:TIME?"))
    length = float(inst.query("SENS1:SWE1:TIME?"))
    return start, start + length


def set_up(inst):
    for command in ("SENS1:DET:FUNC NORM", "TRIG1:SOUR INT1", "TRIG1:LEV -10 DBM", "SENS1:TRAC:TIME 1E-3",
                    "SENS1:TRAC:OFFS:TIME 0", "SENS1:SWE1:OFFS:TIME 100E-6", "SENS1:SWE1:TIME 200E-6",
                    "INIT1:CONT ON", "DISP:WIND1:FORM TRAC", "DISP:WIND1:SEL1"):
        inst.write(command)
    inst.query("*OPC?")


def step(inst, key):
    """The gate before and after a key that moves a cursor, once the front
    panel's task has moved it."""
    before = gate(inst)
    keys(inst, (key,))
    after = [before]

    def moved():
        after[0] = gate(inst)
        return after[0] != before
    until(moved, SECONDS)
    return before, after[0]


@CASES.case("tags window and its cursors")
def tags_window(bench):
    inst = bench.visa()
    set_up(inst)
    inst.write("DISP:SCR:FORM EXP")
    check("the tags window shows its panels",
          shows(inst, ["Time:", "Pow:", "Avg:", "Peak:", "Pk-Avg:"], "tags.png"))
    (start0, end0), (start1, end1) = step(inst, RIGHT_ARROW)
    check("RIGHT_ARROW moves the gate's start one pixel (%r -> %r)" % (start0, start1),
          abs((start1 - start0) - 1e-3 / WIDTH) < 1e-9)
    check("the gate's end stays (%r -> %r)" % (end0, end1), abs(end1 - end0) < 1e-9)
    (_, _), (start2, end2) = step(inst, LEFT_ARROW)
    check("LEFT_ARROW moves it back", abs(start2 - start0) < 1e-9 and abs(end2 - end0) < 1e-9, (start2, start0))
    inst.write("SENS1:TRAC:TIME 2E-3")
    inst.query("*OPC?")
    until(lambda: screen(inst, "tags_2ms.png") is not None, 2)
    (s0, _), (s1, _) = step(inst, RIGHT_ARROW)
    # The cursor stood at the gate start's pixel of the new time base (100 us
    # at 2 ms / 230 is pixel 11.5, drawn at 12), the step took it to 13.
    pixel = 2e-3 / WIDTH
    expected = (math.floor(s0 / pixel + 0.5) + 1) * pixel
    check("after the new length a step lands on the next pixel of it (%r, %r)" % (s1, expected),
          abs(s1 - expected) < 1e-9)


@CASES.case("trace-control window and its pulse panel")
def trace_control(bench):
    inst = bench.visa()
    keys(inst, (TRACE_CONTROL,))
    width = float(inst.query("TRAC1:MEAS:PULS:DUR?"))
    period = float(inst.query("TRAC1:MEAS:PULS:PER?"))
    duty = float(inst.query("TRAC1:MEAS:PULS:DCYC?"))
    texts = [reading(width, "s"), reading(period, "s"), percent(duty)]
    check("the trace-control window shows the pulse panel %r" % texts, shows(inst, texts, "trace_control.png"))
    keys(inst, (GATE_CONTROL,))
    check("Gate Control brings the tags window back", shows(inst, ["Time:", "Pk-Avg:"], "tags_again.png"))
    inst.write("DISP:SCR:FORM WIND")
    inst.query("*OPC?")


@CASES.case("peak-to-average of a flat gate")
def flat_gate(bench):
    inst = bench.visa()
    set_up(inst)
    for command in ("SENS1:AVER OFF", "SENS1:SWE1:OFFS:TIME 10E-6", "SENS1:SWE1:TIME 80E-6", "DISP:SCR:FORM EXP"):
        inst.write(command)
    inst.query("*OPC?")
    check("the tags window shows the gate's Pk-Avg of 1 as 0.00dB",
          shows(inst, ["Pk-Avg:", "0.00dB"], "tags_flat_gate.png"))
    check("not as -300.00dB", FONTS.find(screen(inst), "-300.00dB", 2, BLACK, SCREEN) is None)
    inst.write("SENS1:AVER ON")
    inst.write("DISP:SCR:FORM WIND")
    inst.query("*OPC?")


if __name__ == "__main__":
    sys.exit(CASES.main(lambda program, options: Bench(program, files={"sensors.conf": SENSORS}, heads="A")))
