"""The full-trace window and the preset window end to end: PyVISA on the
raw socket, keys through SYST:KEY, the screen read as PNG (HCOP:SDUM:DATA?)
with Pillow and the committed glyphs (tests/support/screen_text.py).

    trace_windows_e2e.py DUOFW

A wexel head on A with a pulse train (1 ms period, 100 us wide, 0 dBm),
detector NORMal, triggered on its own signal at -10 dBm, a trace of 1 ms
in the upper window, and checks:
  - DISP:SCR:FORM EXP then FSCR shows the full-trace window: its
    between-cursors panel ("Peak:", "Avg:");
  - RIGHT_ARROW moves cursor 1 one pixel: SENS1:SWE1:OFFS:TIME? grows by
    1 ms / 320 = 3.125 us and the gate's end stays; LEFT_ARROW back;
  - SENS1:TRAC:TIME 2E-3 while shown: the next RIGHT_ARROW steps by
    2 ms / 320, so the cursors stood at the new time base's pixels;
  - PRESET shows the preset window: the names of the presets with the
    wexel head in pen 1 (black), " DEFAULT " under the cursor in inverse
    video.
The screens are saved (DUO_E2E_KEEP_SCREENS) for a look.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from duo_e2e.sensors import WEXEL_PULSE_A  # noqa: E402
from duo_e2e.bench import Bench  # noqa: E402
from duo_e2e.cases import Cases, check  # noqa: E402
from duo_e2e.panel import keys  # noqa: E402
from duo_e2e.scpi import pillow_or_skip, screen_pixels, set_up, until, visa_or_skip  # noqa: E402
from screen_text import ScreenFonts  # noqa: E402

visa_or_skip()
pillow_or_skip()
CASES = Cases()
FONTS = ScreenFonts()
SECONDS = 60
SENSORS = WEXEL_PULSE_A
LEFT_ARROW, RIGHT_ARROW, PRESET, CANCEL = 94, 96, 98, 73
BLACK = (0, 0, 0)
GREY = (208, 208, 208)   # pen 16: the window's background, the inverse text's colour
SCREEN = (0, 0, 319, 239)


def shows(inst, texts, name=None, font=2, colour=BLACK):
    def found():
        pixels = screen_pixels(inst, name)
        return all(FONTS.find(pixels, t, font, colour, SCREEN) is not None for t in texts)
    return until(found, SECONDS)


def highlighted_default(inst):
    """" DEFAULT " in inverse video at the first item: its letters in the
    background's grey on black, left to right (each glyph's box drawn over
    the one before it cuts the letters' edges, so they are found one by one)."""
    pixels = screen_pixels(inst)
    band = (40, 40, 140, 70)
    places = [FONTS.find(pixels, letter, 2, GREY, band) for letter in "DFUL"]
    if None in places or places != sorted(places, key=lambda p: p[0]):
        return False
    x, y = places[0]
    return pixels[y * 320 + x] == BLACK


def gate(inst):
    start = float(inst.query("SENS1:SWE1:OFFS:TIME?"))
    length = float(inst.query("SENS1:SWE1:TIME?"))
    return start, start + length


def set_up_pulse(inst):
    set_up(inst, "SENS1:DET:FUNC NORM", "TRIG1:SOUR INT1", "TRIG:SEQ1:LEV -10 DBM", "SENS1:TRAC:TIME 1E-3",
           "SENS1:TRAC:OFFS:TIME 0", "SENS1:SWE1:OFFS:TIME 100E-6", "SENS1:SWE1:TIME 200E-6", "INIT1:CONT ON",
           "DISP:WIND1:FORM TRAC", "DISP:WIND1:SEL1")
    inst.query("*OPC?")


def step(inst, key):
    before = gate(inst)
    keys(inst, (key,))
    return before, gate(inst)


@CASES.case("full-trace window and its cursors")
def full_trace(bench):
    inst = bench.visa()
    set_up_pulse(inst)
    inst.write("DISP:SCR:FORM EXP")   # the trace window expanded: the tags window
    inst.query("*OPC?")
    inst.write("DISP:SCR:FORM FSCR")
    check("the full-trace window shows its gate panel", shows(inst, ["Peak:", "Avg:"], "full_trace.png"))
    (start0, end0), (start1, end1) = step(inst, RIGHT_ARROW)
    check("RIGHT_ARROW moves the gate's start one pixel (%r -> %r)" % (start0, start1),
          abs((start1 - start0) - 1e-3 / 320) < 1e-9)
    check("the gate's end stays (%r -> %r)" % (end0, end1), abs(end1 - end0) < 1e-9)
    (_, _), (start2, end2) = step(inst, LEFT_ARROW)
    check("LEFT_ARROW moves it back", abs(start2 - start0) < 1e-9 and abs(end2 - end0) < 1e-9, (start2, start0))
    inst.write("SENS1:TRAC:TIME 2E-3")
    inst.query("*OPC?")
    # The cursor follows the new time base: one pixel is 2 ms / 320 now, and
    # the first step lands on the new grid (the gate kept its start).
    until(lambda: screen_pixels(inst, "full_trace_2ms.png") is not None, 2)
    (s0, _), (s1, _) = step(inst, RIGHT_ARROW)
    pixel = 2e-3 / 320
    check("after the new length a step is one pixel of it (%r)" % (s1 - s0),
          abs(round(s1 / pixel) * pixel - s1) < 1e-9 and 0 < s1 - s0 <= pixel + 1e-9)
    inst.write("DISP:SCR:FORM WIND")
    inst.query("*OPC?")


@CASES.case("preset window")
def preset_window(bench):
    inst = bench.visa()
    keys(inst, (PRESET,))
    check("the preset window with its names in pen 1",
          shows(inst, ["Radar", "GSM900", "MCPA", "DME-PRT", "Please select Preset type"], "preset.png"))
    check("the cursor's \" DEFAULT \" highlighted", until(lambda: highlighted_default(inst), SECONDS))
    keys(inst, (CANCEL,))


if __name__ == "__main__":
    sys.exit(CASES.main(lambda program, options: Bench(program, files={"sensors.conf": SENSORS}, heads="A")))
