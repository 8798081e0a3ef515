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
  - with the gate on the pulse, the trace of the Gate Ctrl window (shown by
    DISP:SCR:FORM EXP), of the full-screen trace (the Zoom key), of the
    Gate Ctrl window again (the back softkey) and after a marker step is,
    in every frame from the window's first, none yet or the one made for
    the window's own graph: the pulse's top at the row of the gate's peak
    (FETC1? of "POW:PEAK ON SWEEP1", which the window's panel shows) on the
    graph's own height and as wide as 100 us is on its own width;
  - DISP:SCR:FORM? answers the format the screen shows after each zoom
    step: EXP with the Gate Ctrl window, FSCR with the full-screen trace,
    EXP with the Gate Ctrl window back; for a CCDF table (channel A free
    running) EXP zoomed, FSCR zoomed twice, WIND zoomed a third time, when
    the measurement windows come back;
  - in the trace-control window (Zoom, then Trace Control) each of X Start,
    X Scale, Y Max and Y Scale shows its value and, as the Down key walks
    the focus, only the focused field's box is yellow; Select on Y Scale
    opens its own entry ("Y Scale Div");
    its labels "X Scale Div" and "Y Scale Div" show whole, and the trigger
    icon of the Gate Ctrl and trace-control windows ends inside the graph,
    a pixel clear of its right edge.
  - with averaging off and the gate on the pulse's flat top, the tags
    window's Pk-Avg reads 0.00dB (a peak-to-average of 1), not -300.00dB.
  - one Right or Left step of marker 1 (then of marker 2, after the Marker
    key) moves that end of the gate to the next pixel of the 1 ms / 230
    grid, SENS1:SWE1:OFFS:TIME? and :TIME? give the other end where it was
    (150 us stays 150 us, not its pixel's 152 us), and the panels show the
    new start, end and length.
The screens are saved (DUO_E2E_KEEP_SCREENS) for a look.
"""
import math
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
LEFT_ARROW, RIGHT_ARROW = 94, 96
SOFT = {n: 73 + n for n in range(0, 6)}   # softkeys 0 (back) to 5 of a menu
TRACE_CONTROL, GATE_CONTROL = SOFT[4], SOFT[4]   # of the gate-control and trace-control menus
BLACK = (0, 0, 0)
SCREEN = (0, 0, 319, 239)
WIDTH = 230   # the tags and trace-control windows' trace


def shows(inst, texts, name=None, font=2, colour=BLACK):
    def found():
        pixels = screen_pixels(inst, name)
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


def set_up_pulse(inst):
    set_up(inst, "SENS1:DET:FUNC NORM", "TRIG1:SOUR INT1", "TRIG:SEQ1:LEV -10 DBM", "SENS1:TRAC:TIME 1E-3",
           "SENS1:TRAC:OFFS:TIME 0", "SENS1:SWE1:OFFS:TIME 100E-6", "SENS1:SWE1:TIME 200E-6", "INIT1:CONT ON",
           "DISP:WIND1:FORM TRAC", "DISP:WIND1:SEL1")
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
    set_up_pulse(inst)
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
    until(lambda: screen_pixels(inst, "tags_2ms.png") is not None, 2)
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


TRACE_PEN, GRATICULE = (255, 255, 0), (90, 90, 90)
ZOOM, BACK = 67, SOFT[0]
TRACE_LENGTH, PULSE_WIDTH = 1e-3, 1e-4


def graph_of(pixels):
    """The graph's bottom row and height (ten divisions), from the rows its
    graticule crosses the screen on; None without a graph."""
    rows = [y for y in range(240) if sum(1 for x in range(320) if pixels[y * 320 + x] == GRATICULE) > 150]
    if len(rows) < 2:
        return None
    return rows[-1], 10 * (rows[-1] - rows[-2])


def pulse_of(pixels, bottom, height):
    """The trace's highest row and the number of columns that reach it
    (the pulse's), None when no trace is drawn in the graph."""
    tops = []
    for x in range(320):
        column = [y for y in range(bottom - height + 1, bottom + 1) if pixels[y * 320 + x] == TRACE_PEN]
        if column:
            tops.append(min(column))
    if not tops:
        return None
    top = min(tops)
    return top, sum(1 for t in tops if t <= top + 1)


def trace_frames(inst, height, name):
    """The screens from the first one with a graph `height` high (the
    window's) until one with a trace on it, as pixel lists."""
    frames = []

    def drawn():
        pixels = screen_pixels(inst, name)
        graph = graph_of(pixels)
        if graph is None or graph[1] != height:
            return False
        frames.append(pixels)
        return pulse_of(pixels, *graph) is not None
    until(drawn, SECONDS)
    return frames


def check_trace(inst, what, height, width, peak, upper, lower, name):
    """Every frame of the window from its first holds no trace or the pulse
    drawn at the height of `peak` on its own graph, as wide as the pulse is
    on its own width, and the peak's reading in its panel."""
    frames = trace_frames(inst, height, name)
    check("%s: its graph (%d rows) shows a trace" % (what, height),
          frames and pulse_of(frames[-1], *graph_of(frames[-1])) is not None)
    for n, pixels in enumerate(frames):
        bottom, _ = graph_of(pixels)
        expected = bottom - round((peak - lower) / (upper - lower) * height)
        pulse = pulse_of(pixels, bottom, height)
        if pulse is None:
            continue
        row, columns = pulse
        check("%s, frame %d: the pulse's top at row %d for %.2f dBm (%d)" % (what, n, row, peak, expected),
              abs(row - expected) <= 1)
        check("%s, frame %d: the pulse %d columns wide (%d)" % (what, n, columns, width * PULSE_WIDTH / TRACE_LENGTH),
              abs(columns - width * PULSE_WIDTH / TRACE_LENGTH) <= 2)
    panel = "%.2fdBm" % peak
    check("%s: its panel reads the peak %s" % (what, panel),
          FONTS.find(frames[-1], panel, 2, BLACK, SCREEN) is not None if frames else False)


def display_format(inst, expected):
    answer = [None]

    def answers():
        answer[0] = inst.query("DISP:SCR:FORM?").strip()
        return answer[0] == expected
    until(answers, SECONDS)
    return answer[0]


@CASES.case("each trace window draws the trace made for its own size")
def own_size_traces(bench):
    inst = bench.visa()
    set_up_pulse(inst)
    # The gate on the pulse: the panels' peak is the pulse's.
    set_up(inst, "SENS1:SWE1:OFFS:TIME 0", "SENS1:SWE1:TIME 100E-6", 'CALC1:FEED1 "POW:PEAK ON SWEEP1"')
    inst.query("*OPC?")
    peak = float(inst.query("FETC1?"))
    upper = float(inst.query("SENS1:TRAC:LIM:UPP?"))
    lower = float(inst.query("SENS1:TRAC:LIM:LOW?"))
    inst.write("DISP:SCR:FORM EXP")
    check_trace(inst, "the Gate Ctrl window", 130, WIDTH, peak, upper, lower, "own_tags.png")
    keys(inst, (ZOOM,))
    check_trace(inst, "the full-screen trace", 170, 320, peak, upper, lower, "own_full.png")
    keys(inst, (BACK,))
    check_trace(inst, "the Gate Ctrl window again", 130, WIDTH, peak, upper, lower, "own_tags_again.png")
    keys(inst, (RIGHT_ARROW,))
    until(lambda: gate(inst)[0] > 0, SECONDS)
    check_trace(inst, "the Gate Ctrl window after a marker step", 130, WIDTH, peak, upper, lower, "own_step.png")
    inst.write("DISP:SCR:FORM WIND")
    inst.query("*OPC?")


def graph_height(inst):
    graph = graph_of(screen_pixels(inst))
    return graph[1] if graph is not None else None


def show_gate_ctrl(inst):
    """The pulse set up and the Gate Ctrl window shown (DISP:SCR:FORM EXP)."""
    set_up_pulse(inst)
    inst.write("DISP:SCR:FORM EXP")
    check("the Gate Ctrl window shows", until(lambda: graph_height(inst) == 130, SECONDS))


@CASES.case("DISP:SCR:FORM? after the zoom steps")
def zoom_steps(bench):
    inst = bench.visa()
    show_gate_ctrl(inst)
    check("DISP:SCR:FORM? answers EXP", display_format(inst, "EXP") == "EXP")
    keys(inst, (ZOOM,))
    check("the Zoom key shows the full-screen trace", until(lambda: graph_height(inst) == 170, SECONDS))
    check("with the full-screen trace DISP:SCR:FORM? answers FSCR", display_format(inst, "FSCR") == "FSCR")
    keys(inst, (BACK,))
    check("the back softkey brings the Gate Ctrl window back", until(lambda: graph_height(inst) == 130, SECONDS))
    check("with the Gate Ctrl window back DISP:SCR:FORM? answers EXP", display_format(inst, "EXP") == "EXP")
    inst.write("DISP:SCR:FORM WIND")
    check("DISP:SCR:FORM WIND answers WIND", display_format(inst, "WIND") == "WIND")

    # The CCDF table takes a free-running channel.
    set_up(inst, "TRIG1:SOUR IMM", "DISP:WIND1:FORM CTAB", "DISP:WIND1:SEL1")
    check("the upper window shows the CCDF table", inst.query("DISP:WIND1:FORM?").strip() == "CTAB")
    keys(inst, (ZOOM,))
    check("the CCDF table zoomed: EXP", display_format(inst, "EXP") == "EXP")
    until(lambda: screen_pixels(inst, "ccdf_table_exp.png") is not None, 2)
    keys(inst, (ZOOM,))
    check("the CCDF table zoomed twice: FSCR", display_format(inst, "FSCR") == "FSCR")
    until(lambda: screen_pixels(inst, "ccdf_table_full.png") is not None, 2)
    keys(inst, (ZOOM,))
    check("zoomed a third time: WIND", display_format(inst, "WIND") == "WIND")
    until(lambda: screen_pixels(inst, "ccdf_table_third.png") is not None, 2)
    set_up(inst, "TRIG1:SOUR INT1", "DISP:WIND1:FORM TRAC")
    inst.query("*OPC?")


YELLOW, WHITE = (255, 255, 0), (255, 255, 255)
DOWN_ARROW, SELECT = 97, 95
ENTRY_TITLE = (0, 140, 239, 200)   # where an entry's pop-up shows its title, above the fields' labels
# The trace-control window's fields, top to bottom, with the values set_up_pulse
# leaves (1 ms, the default Y axis).
FIELDS = [("X Start", "0.000 s"), ("X Scale", "100.0us"), ("Y Max", "20.000dBm"), ("Y Scale", "7.000dB")]


def field_boxes(pixels):
    """Each field's value found on screen and its box's colour beside the
    value's first character (None for a value not shown)."""
    boxes = {}
    for label, value in FIELDS:
        at = FONTS.find(pixels, value, 2, BLACK, (0, 140, 130, 239))
        boxes[label] = None if at is None else pixels[(at[1] + 3) * 320 + at[0] - 2]
    return boxes


ICON_PEN = (160, 160, 160)   # the trigger icon's box and slope


def icon_inside_graph(pixels):
    """The trigger icon (its pen in the graph's top rows) ends inside the
    graph, a pixel clear of its right edge (the graticule's last column)."""
    columns = [x for x in range(320) if sum(1 for y in range(240) if pixels[y * 320 + x] == GRATICULE) > 100]
    icon = [x for y in range(15, 60) for x in range(240) if pixels[y * 320 + x] == ICON_PEN]
    return bool(columns) and bool(icon) and max(icon) <= max(columns) - 2


@CASES.case("the trace-control window's fields")
def trace_control_fields(bench):
    inst = bench.visa()
    show_gate_ctrl(inst)
    check("the Gate Ctrl window's trigger icon inside its graph", icon_inside_graph(screen_pixels(inst, "gate_icon.png")))
    keys(inst, (TRACE_CONTROL,))
    for n, (label, _) in enumerate(FIELDS):
        if n > 0:
            keys(inst, (DOWN_ARROW,))
        wanted = {other: YELLOW if other == label else WHITE for other, _ in FIELDS}
        boxes = [None]

        def focused():
            boxes[0] = field_boxes(screen_pixels(inst, "fields_%d.png" % n))
            return boxes[0] == wanted
        check("with the focus on %s each field shows its value, %s's box yellow" % (label, label),
              until(focused, SECONDS), boxes[0])
    pixels = screen_pixels(inst, "fields_labels.png")
    for label in ("X Scale Div", "Y Scale Div"):
        # Found whole: its glyphs' boxes clear of the value box's black edge.
        check("the label %s shown whole" % label, FONTS.find(pixels, label, 2, BLACK, (0, 140, 130, 239)) is not None)
    check("the Trace Ctrl window's trigger icon inside its graph", icon_inside_graph(pixels))
    # Select edits the field with the focus (the last one).
    keys(inst, (SELECT,))

    def entry():
        return FONTS.find(screen_pixels(inst, "fields_select.png"), "Y Scale Div", 2, BLACK, ENTRY_TITLE) is not None
    check("Select on Y Scale opens its entry, \"Y Scale Div\"", until(entry, SECONDS))
    # The next case starts in the Gate Ctrl window with no entry open.
    keys(inst, (SOFT[1],))   # Cancel
    check("Cancel closes the entry", until(lambda: not entry(), SECONDS))
    keys(inst, (GATE_CONTROL,))


@CASES.case("peak-to-average of a flat gate")
def flat_gate(bench):
    inst = bench.visa()
    set_up_pulse(inst)
    set_up(inst, "SENS1:AVER OFF", "SENS1:SWE1:OFFS:TIME 10E-6", "SENS1:SWE1:TIME 80E-6", "DISP:SCR:FORM EXP")
    inst.query("*OPC?")
    check("the tags window shows the gate's Pk-Avg of 1 as 0.00dB",
          shows(inst, ["Pk-Avg:", "0.00dB"], "tags_flat_gate.png"))
    check("not as -300.00dB", FONTS.find(screen_pixels(inst), "-300.00dB", 2, BLACK, SCREEN) is None)
    inst.write("SENS1:AVER ON")
    inst.write("DISP:SCR:FORM WIND")
    inst.query("*OPC?")


MARKER = SOFT[3]   # Gate Ctrl's Marker 1/2 key
# One marker step of the Gate Ctrl window on the 1 ms trace, gates whose ends
# lie between pixels of its 230 (20 us is pixel 4.6, 150 us 34.5, 153 us
# 35.2): (marker, key, gate start, gate length), marker 1's rows first.
MARKER_STEPS = [
    (1, RIGHT_ARROW, 20e-6, 130e-6),
    (1, LEFT_ARROW, 20e-6, 130e-6),
    (2, RIGHT_ARROW, 20e-6, 133e-6),
    (2, LEFT_ARROW, 20e-6, 133e-6),
]


@CASES.case("a marker step moves that marker only")
def one_marker_step(bench):
    inst = bench.visa()
    set_up(inst)
    pixel = TRACE_LENGTH / WIDTH
    active = 1
    for n, (marker, key, start, length) in enumerate(MARKER_STEPS):
        what = "marker %d %s, gate %s for %s" % (marker, "Right" if key == RIGHT_ARROW else "Left",
                                                 reading(start, "s"), reading(length, "s"))
        for command in ("DISP:SCR:FORM WIND", "SENS1:SWE1:OFFS:TIME %r" % start, "SENS1:SWE1:TIME %r" % length,
                        "DISP:SCR:FORM EXP"):
            inst.write(command)
        inst.query("*OPC?")
        check("%s: the Gate Ctrl window shows the gate's ends" % what,
              shows(inst, ["Time:", reading(start, "s"), reading(start + length, "s")], "marker_step_%d.png" % n))
        if marker != active:
            keys(inst, (MARKER,))
            active = marker
        (start0, end0), (start1, end1) = step(inst, key)
        moved, kept = (start0, end0) if marker == 1 else (end0, start0)
        now, still = (start1, end1) if marker == 1 else (end1, start1)
        expected = (math.floor(moved / pixel + 0.5) + (1 if key == RIGHT_ARROW else -1)) * pixel
        check("%s: the marker on the next pixel (%r, %r)" % (what, now, expected), abs(now - expected) < 1e-9)
        check("%s: the other end where it was (%r -> %r)" % (what, kept, still), abs(still - kept) < 1e-10)
        texts = [reading(start1, "s"), reading(end1, "s"), reading(end1 - start1, "s")]
        check("%s: the panels show the start, end and length %r" % (what, texts),
              shows(inst, texts, "marker_step_%d_after.png" % n))
    keys(inst, (MARKER,))   # marker 1 again for the cases after
    inst.write("DISP:SCR:FORM WIND")
    inst.query("*OPC?")


if __name__ == "__main__":
    sys.exit(CASES.main(lambda program, options: Bench(program, files={"sensors.conf": SENSORS}, heads="A")))
