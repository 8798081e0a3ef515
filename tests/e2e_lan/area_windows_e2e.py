"""The channel areas' small trace and CCDF table end to end: PyVISA on the
raw socket with the built duofw, the screen read as PNG (HCOP:SDUM:DATA?)
with Pillow and the committed glyphs (tests/support/screen_text.py).

    area_windows_e2e.py DUOFW

sensors.conf plugs a dorrit head on A running free and a wexel head on B,
each given a pulse train of 100 us every 1 ms at 0 dBm.  Checks:
  - B triggered on its own rising edge with a trace of 1 ms starting
    200 us before the trigger, DISP:WIND2:FORM TRAC: the lower area shows
    the channel letter "B", the limits SENS2:TRAC:LIM:UPP? and LOW? as
    "%.3fdBm", one pulse about 23 of the 230 columns wide rising near
    column 46, and the trigger marker (font 9) centred on that column;
  - A in free run, DISP:WIND1:FORM CTAB: the upper area shows the six
    probabilities and beside each the level of PST1:CCDF:TAB? in
    "%3.2fdB", or "-----dB" where the level is no number between 0 and
    100 dB, in TAB?'s order, one row under the other.
With DUO_E2E_KEEP_SCREENS set to a folder the screens are saved there.

Exit 77 (skipped) when PyVISA, pyvisa-py or Pillow is not installed.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from duo_e2e.bench import Bench  # noqa: E402
from duo_e2e.cases import Cases, check  # noqa: E402
from duo_e2e.scpi import ask, errors, pillow_or_skip, screen_pixels, set_up, until, visa_or_skip  # noqa: E402
from screen_text import WIDTH, ScreenFonts  # noqa: E402

visa_or_skip()
pillow_or_skip()
CASES = Cases()
FONTS = ScreenFonts()
SECONDS = 60
PULSES = "power = 0\nfrequency = 1e9\npulse_period = 1e-3\npulse_width = 100e-6\n"
SENSORS = ("[A]\nhead = dorrit\n" + PULSES +
           "[B]\nhead = wexel\nconnector = front\ntemperature = 25\nsource = input\n" + PULSES)
BLACK, YELLOW = (0, 0, 0), (255, 255, 0)   # pen 1 and pen 5: the trace's background and its ink
UPPER, LOWER = (0, 16, 236, 120), (0, 121, 236, 223)   # the channel areas, x0, y0, x1, y1 inclusive
LABELS = (0, 121, 236, 239)   # the lower area and the rows below, where the lower label's glyph boxes end
GRAPH_ROWS = 80      # the small trace's height, its bottom row 12 rows above the area's
TRACE_COLUMNS = 230
TRIGGER_COLUMN = 46  # 200 us into a trace of 1 ms


def shows(visa, texts, font, colour, region, name=None):
    def found():
        pixels = screen_pixels(visa, name)
        return all(FONTS.find(pixels, t, font, colour, region) is not None for t in texts)
    return until(found, SECONDS)


def graph_heights(pixels, area):
    """Column x of the trace (0 to 229) -> the height of its highest trace pixel."""
    bottom = area[3] - 12
    heights = {}
    for x in range(TRACE_COLUMNS):
        for y in range(bottom - GRAPH_ROWS + 1, bottom + 1):
            if pixels[y * WIDTH + x + 1] == YELLOW:
                heights[x] = bottom - y
                break
    return heights


def pulse(heights):
    """The columns of the trace's high part: those above halfway between its lowest and highest points."""
    if len(heights) < TRACE_COLUMNS - 10:
        return []
    low, high = min(heights.values()), max(heights.values())
    if high - low < 20:
        return []
    return sorted(x for x, h in heights.items() if h > (low + high) / 2)


def one_pulse_at_the_trigger(visa):
    columns = pulse(graph_heights(screen_pixels(visa, "small_trace.png"), LOWER))
    if not columns or columns[-1] - columns[0] + 1 != len(columns):
        return False
    return abs(columns[0] - TRIGGER_COLUMN) <= 3 and abs(len(columns) - 23) <= 3


def marker_column(visa):
    """The centre column of the trigger marker below the graph, or None."""
    width = FONTS.pattern('"', 9)[2]
    place = FONTS.find(screen_pixels(visa), '"', 9, YELLOW, (0, LOWER[3] - 12, 236, LOWER[3]))
    return None if place is None else place[0] - 1 + width // 2


@CASES.case("small trace")
def small_trace(bench):
    v = bench.visa()
    set_up(v, "SENS2:DET:FUNC NORM", "TRIG2:SOUR INT2", "SENS2:TRAC:TIME 1E-3", "SENS2:TRAC:OFFS:TIME -200E-6",
           "INIT2:CONT ON", "DISP:WIND2:FORM TRAC")
    check("the lower area shows a trace", ask(v, "DISP:WIND2:FORM?") == "TRAC")
    upper = float(ask(v, "SENS2:TRAC:LIM:UPP?"))
    lower = float(ask(v, "SENS2:TRAC:LIM:LOW?"))
    labels = ["%.3fdBm" % upper, "%.3fdBm" % lower]
    check("the limits stand at the graph's top and bottom right, and the channel letter",
          ask(v, "SENS2:TRAC:UNIT?") == "DBM" and shows(v, labels + ["B"], 2, YELLOW, LABELS), repr(labels))
    check("one pulse 23 columns wide rises at the trigger's column", until(lambda: one_pulse_at_the_trigger(v), SECONDS),
          repr(pulse(graph_heights(screen_pixels(v), LOWER))))
    check("the trigger marker stands below the graph at the trigger's column",
          until(lambda: marker_column(v) is not None and abs(marker_column(v) - TRIGGER_COLUMN) <= 2, SECONDS),
          repr(marker_column(v)))


def level_text(value):
    return "%3.2fdB" % value if 0 < value < 100 else "-----dB"


def rows_as_tab(visa):
    """Each probability's row shows TAB?'s level (within a hundredth: the two
    are read a moment apart), each row below the one before."""
    levels = [float(x) for x in ask(visa, "PST1:CCDF:TAB?").split(",")][2:8]
    pixels = screen_pixels(visa, "ccdf_table.png")
    last = UPPER[1]
    for probability, level in zip(("10%", "1%", "0.1%", "0.01%", "0.001%", "0.0001%"), levels):
        label = FONTS.find(pixels, probability, 2, BLACK, (0, last, 120, UPPER[3]))
        if label is None:
            return False
        row = (120, label[1] - 2, 236, label[1] + 14)
        texts = {level_text(level + d) for d in (0.0, 0.01, -0.01)}
        if not any(FONTS.find(pixels, t, 2, BLACK, row) is not None for t in texts):
            return False
        last = label[1] + 1
    return True


@CASES.case("CCDF table")
def ccdf_table(bench):
    v = bench.visa()
    v.write("DISP:WIND1:FORM CTAB")
    check("the table format is taken", errors(v) == [] and ask(v, "DISP:WIND1:FORM?") == "CTAB")
    check("the six rows show TAB?'s levels in its order", until(lambda: rows_as_tab(v), SECONDS),
          ask(v, "PST1:CCDF:TAB?"))


if __name__ == "__main__":
    sys.exit(CASES.main(lambda program, options: Bench(program, files={"sensors.conf": SENSORS}, heads="AB")))
