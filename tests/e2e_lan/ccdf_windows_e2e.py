"""The CCDF windows end to end: PyVISA on the raw socket with the built duofw,
a dorrit head on A running free with a pulse train (sensors.conf), the
screen read as PNG (HCOP:SDUM:DATA?) with Pillow and the committed glyphs
(tests/support/screen_text.py).

  - DISP:WIND1:FORM CTRA and DISP:SCR:FORM EXP: the marker graph with its
    labels; the Gaussian trace with marker 1 on it at 0 dB reads 0 dB and
    36.79 %; marker 2 on channel A's trace placed at 5 % reads the level the
    controller gives for 5 % (within the graph's step), the pulses' 10 dB
    above the average (within 0.5 dB); the reference saved from A has the
    trace's average power;
  - DISP:SCR:FORM FSCR: the full graph, marker 2 where it was placed and
    still at 10 dB, the elapsed count in the side status line;
  - the panel's keys (SYST:KEY, LOCAL first: a client's command turns the
    panel remote) on the marker graph: arrows move the active marker a
    column each, an up arrow makes the other marker the active one;
  - the head taken out of sensors.conf while the full graph shows: the graph
    closes, the windows and the side panel come back; plugged again, FSCR
    shows it again;
  - DISP:WIND1:FORM CTAB, expanded and full screen: the six levels of
    PST1:CCDF:TAB? in "%4.2fdB"; windowed again, the marker queries need a
    CCDF window (-221).

    ccdf_windows_e2e.py DUOFW

Exit 77 (skipped) when PyVISA, pyvisa-py or Pillow is not installed.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from duo_e2e.bench import Bench  # noqa: E402
from duo_e2e.cases import Cases, check  # noqa: E402
from duo_e2e.panel import keys  # noqa: E402
from duo_e2e.scpi import ask, error_texts, errors, pillow_or_skip, screen_pixels, set_up, until, visa_or_skip  # noqa: E402
from screen_text import ScreenFonts  # noqa: E402

visa_or_skip()
pillow_or_skip()
CASES = Cases()
FONTS = ScreenFonts()
BLACK = (0, 0, 0)
SCREEN = (0, 0, 319, 239)
MARKER_WINDOW = (0, 15, 236, 223)
FULL_GRAPH_AXIS = (20, 190, 90, 215)   # where the full graph's "0.0dB" stands, below its graph
SENSORS = "[A]\nhead = dorrit\npower = 0\nfrequency = 1e9\npulse_period = 1e-3\npulse_width = 100e-6\n"
STEP = 50.0 / 200   # the marker graph's dB a point at the 50 dB span
PULSE_DB = 10.0     # the pulses above the average: 100 us in every 1 ms
LOCAL, UP, LEFT, RIGHT = 65, 93, 94, 96   # the panel's key codes


def on_screen(visa, text, font, region=SCREEN, colour=BLACK):
    return until(lambda: FONTS.find(screen_pixels(visa), text, font, colour, region) is not None, 30)


def numbers(answer):
    return [float(x) for x in answer.split(",")]


def marker(visa, m):
    return numbers(ask(visa, f"PST1:CCDF:MARK{m}:DAT?"))


def graphs(bench):
    v = bench.visa()
    v.write("*CLS")

    # Right after its head's set-up the meter may refuse the CCDF graph for
    # a moment (-221: what it needs, a free-running head and the windows
    # with no pop-up over them, not all there yet): asked until taken.
    def ccdf_trace_taken():
        v.write("DISP:WIND1:FORM CTRA")
        return errors(v) == []

    trace_taken = until(ccdf_trace_taken, 30)
    v.write("DISP:SCR:FORM EXP")
    check("the CCDF trace format and the expanded screen are taken", trace_taken and errors(v) == [])
    check("the marker graph shows its labels", on_screen(v, "Elapsed Counts:", 2, MARKER_WINDOW)
          and on_screen(v, "(%)", 13, MARKER_WINDOW))

    set_up(v, "PST1:CCDF:GAUS:STAT ON", "PST1:CCDF:GAUS:MARK1", "PST1:CCDF:MARK1:X 0")
    # The curve is drawn, and the marker read off it, by the display's next refresh.
    check("marker 1 on the Gaussian trace at 0 dB reads 0 dB and 36.79 %",
          until(lambda: marker(v, 1)[0] == 0.0 and abs(marker(v, 1)[1] - 36.79) < 0.01, 30), repr(marker(v, 1)))
    check("no errors on the Gaussian trace", errors(v) == [])

    v.write("PST1:CCDF:TRAC:MARK2")
    v.write("PST1:CCDF:MARK2:Y 5")
    level = float(ask(v, "PST1:CCDF:POW? 5"))
    check("marker 2 on channel A's trace reads the level of 5 %",
          until(lambda: abs(marker(v, 2)[0] - level) <= STEP + 0.05, 30), f"{marker(v, 2)} against {level}")
    # A pulse train of 10 % duty: the pulses stand 10 dB above the average.
    check("marker 2 reads the pulses' 10 dB", until(lambda: abs(marker(v, 2)[0] - PULSE_DB) <= 0.5, 30),
          f"{marker(v, 2)} against {PULSE_DB} ({level} at 5 %)")
    check("no errors placing the markers", errors(v) == [])

    average = float(ask(v, "PST1:CCDF:TRAC:POW:AVER?"))
    v.write("PST1:CCDF:STOR:REF")
    v.write("PST1:CCDF:REF:STAT ON")
    saved = float(ask(v, "PST1:CCDF:REF:POW:AVER?"))
    check("the reference keeps the trace's average power", errors(v) == [] and abs(saved - average) <= 0.05,
          f"{saved} against {average}")

    placed = marker(v, 2)[0]
    v.write("DISP:SCR:FORM FSCR")
    check("the full graph shows", until(lambda: full_graph_shown(v), 30))
    # The column carried over to the finer graph: the same level within its step.
    check("marker 2 stays where it was placed",
          until(lambda: abs(marker(v, 2)[0] - placed) <= 50.0 / 290 + 0.01, 30), f"{marker(v, 2)} {placed}")
    check("marker 2 still reads the pulses' 10 dB", abs(marker(v, 2)[0] - PULSE_DB) <= 0.5, repr(marker(v, 2)))
    check("the elapsed count stands in the side status line", on_screen(v, "M", 2, (240, 0, 319, 40)))
    check("no errors on the full graph", errors(v) == [])


def level_shown(pixels, value, font, region):
    """One of the texts near `value` ("%4.2fdB"): the table and the query read the statistics a moment apart."""
    for delta in (0.0, 0.01, -0.01, 0.02, -0.02):
        if FONTS.find(pixels, "%4.2fdB" % (value + delta), font, BLACK, region) is not None:
            return True
    return False


def tables(bench):
    v = bench.visa()
    v.write("DISP:SCR:FORM WIND")
    v.write("*CLS")
    v.write("DISP:WIND1:FORM CTAB")
    check("the CCDF table format is taken", errors(v) == [])
    for name, form, font in (("expanded", "EXP", 1), ("full-screen", "FSCR", 3)):
        v.write("DISP:SCR:FORM " + form)
        check(f"the {name} table shows its rows", on_screen(v, "0.0001%", font))

        def all_levels():
            rows = numbers(ask(v, "PST1:CCDF:TAB?"))[2:8]
            pixels = screen_pixels(v)
            return all(level_shown(pixels, r, font, SCREEN) for r in rows if 0 < r < 100)
        check(f"the {name} table shows the six levels of TAB?", until(all_levels, 30))
    v.write("DISP:SCR:FORM WIND")
    v.write("*CLS")
    v.write("PST1:CCDF:MARK1:DAT?")
    texts = error_texts(v)
    check("windowed, the markers need a CCDF window (-221)",
          len(texts) == 1 and texts[0].startswith("-221") and "Requires CCDF window" in texts[0], repr(texts))


def full_graph_shown(visa):
    return FONTS.find(screen_pixels(visa), "0.0dB", 13, BLACK, FULL_GRAPH_AXIS) is not None


def unplugged(bench):
    v = bench.visa()
    v.write("DISP:SCR:FORM WIND")
    v.write("DISP:WIND1:FORM CTRA")
    v.write("DISP:SCR:FORM FSCR")
    check("the full graph shows", until(lambda: full_graph_shown(v), 30))
    bench.write("sensors.conf", "")
    check("without the head the full graph closes", until(lambda: ask(v, "DISP:SCR:FORM?") != "FSCR", 60)
          and until(lambda: not full_graph_shown(v), 30))
    check("the measurement windows and the side panel come back",
          on_screen(v, "No Sensor ChA", 1, MARKER_WINDOW) and on_screen(v, "Channel A", 2, (240, 0, 319, 40)))
    bench.write("sensors.conf", SENSORS)

    def shown_again():
        v.write("DISP:SCR:FORM WIND")
        v.write("DISP:WIND1:FORM CTRA")
        v.write("DISP:SCR:FORM FSCR")
        return full_graph_shown(v)
    check("plugged again, FSCR shows the full graph", until(shown_again, 90))


def moved(visa, before, which, by):
    """Marker `which` (1 or 2) moved by `by` dB from `before`, the other one kept."""
    now = (marker(visa, 1)[0], marker(visa, 2)[0])
    other = 1 - (which - 1)
    return abs(now[which - 1] - before[which - 1] - by) < 0.01 and abs(now[other] - before[other]) < 0.01


def marker_keys(bench):
    v = bench.visa()
    set_up(v, "DISP:SCR:FORM WIND", "DISP:WIND1:FORM CTRA", "DISP:SCR:FORM EXP", "PST1:CCDF:TRAC:MARK1",
           "PST1:CCDF:MARK1:X 4", "PST1:CCDF:TRAC:MARK2", "PST1:CCDF:MARK2:X 8")
    check("both markers stand where they were placed",
          until(lambda: (marker(v, 1)[0], marker(v, 2)[0]) == (4.0, 8.0), 30), f"{marker(v, 1)} {marker(v, 2)}")
    # The panel's keys, the panel taken back to local first: an arrow moves
    # the active marker one column, an up or down arrow makes the other one active.
    before = (marker(v, 1)[0], marker(v, 2)[0])
    keys(v, [LOCAL] + [LEFT] * 4)
    first = 1 if until(lambda: moved(v, before, 1, -4 * STEP), 10) else 2
    check("four left arrows move the active marker four columns left", moved(v, before, first, -4 * STEP),
          f"{marker(v, 1)} {marker(v, 2)} from {before}")
    before = (marker(v, 1)[0], marker(v, 2)[0])
    keys(v, [LOCAL, UP] + [RIGHT] * 2)
    second = 3 - first
    check("the up arrow makes the other marker active, which two right arrows move",
          until(lambda: moved(v, before, second, 2 * STEP), 30), f"{marker(v, 1)} {marker(v, 2)} from {before}")
    check("no errors from the keys", errors(v) == [])


CASES.case("CCDF graphs")(graphs)
CASES.case("markers moved by the panel's keys")(marker_keys)
CASES.case("head unplugged and plugged")(unplugged)
CASES.case("CCDF tables")(tables)


if __name__ == "__main__":
    sys.exit(CASES.main(lambda program, options: Bench(program, pace=1, visa_timeout=100000,
                                                       files={"sensors.conf": SENSORS}, heads="A")))
