#!/usr/bin/python3
"""What the screen shows of the instrument's own states, as a client on the
raw socket sees it in the screen images, and a window's units that follow
the measurement it shows.

    screen_states_e2e.py DUOFW

Starts DUOFW with a kesto head on channel A (sensors.conf) and its target
shell; images are HCOPy:SDUMp:DATA? over the raw socket with PyVISA,
decoded with Pillow and read with the text reader of tests/support.
- *TST? sent over telnet: while it runs the screen shows the self-test
  window's heading and its rows, the first test's name beside "Testing...",
  and no measurement window; once it has answered the windows are back.
- Over the GPIB controller endpoint, remote enable on: SYST:REM shows RMT
  on the status line, SYST:LOC LCL, in the web server's image of the
  screen (a screen read over the bus or the LAN after SYST:LOC would make
  the meter remote again).
- The lower window's second measurement (UNIT4) in W, its first (UNIT2) in
  dBm: DISP:WIND2:SEL2 makes the lower window show the second, and
  DISP:WIND2:ANAL:UPP? answers in W; DISP:WIND2:SEL1 takes it back to the
  first's dBm.
With DUO_E2E_SCREENS set, the images the checks read are kept in that
folder.
"""
import io
import os
import sys
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from duo_e2e.gpib import WAIT_MS, GpibBench  # noqa: E402
from duo_e2e.cases import Cases, check  # noqa: E402
from duo_e2e.instrument import CONTROL, RAW, TELNET  # noqa: E402
from duo_e2e.scpi import block, error_texts, pillow_or_skip, set_up, telnet_served, until, visa_or_skip  # noqa: E402
from screen_text import ScreenFonts  # noqa: E402

visa_or_skip()
Image = pillow_or_skip()

CASES = Cases()
HTTP = 80                          # the instrument's web server
BLACK = (0, 0, 0)
STATUS_LINE = (1, 0, 236, 14)      # x0, y0, x1, y1 inclusive: the texts' cells, frame rows included
# The annunciators' cells: LCL's reach two rows below the status line
# (blank rows of its font, over the window below).
STATUS_TEXTS = (1, 0, 236, 16)
MEASUREMENT_AREA = (0, 15, 237, 224)
FONTS = ScreenFonts()
SCREENS = os.environ.get("DUO_E2E_SCREENS")   # a folder to keep the images in, when set


def pixels_of(data):
    image = Image.open(io.BytesIO(data))
    image.load()
    return list(image.convert("RGB").getdata())


def screen(inst, name=None):
    data = block(inst, "HCOP:SDUM:DATA?")
    if SCREENS and name:
        with open(os.path.join(SCREENS, name), "wb") as f:
            f.write(data)
    return pixels_of(data)


def shows(pixels, text, region, font=2):
    return FONTS.find(pixels, text, font, BLACK, region) is not None


def screen_showing(inst, wanted, seconds=120, name=None):
    """An image for which `wanted` (pixels -> bool) holds, or None after `seconds`."""
    found = []
    until(lambda: found.append(screen(inst)) or wanted(found[-1]), seconds)
    if not wanted(found[-1]):
        return None
    if SCREENS and name:
        screen(inst, name)   # kept: the next image, which a person looks at
    return found[-1]


def self_test_rows(pixels):
    return (shows(pixels, "TEST", MEASUREMENT_AREA) and shows(pixels, "RESULT", MEASUREMENT_AREA)
            and shows(pixels, "Test Point Voltages", MEASUREMENT_AREA))


@CASES.case("the self-test rows while *TST? runs")
def self_test_screen(bench):
    inst = bench.visa()
    check("before, no self-test row on the screen", not self_test_rows(screen(inst, "before_tst.png")))
    telnet = telnet_served(bench.port(TELNET), 900)
    if not check("a telnet client is served", telnet is not None):
        return
    telnet.send("*TST?\r\n")
    running = screen_showing(inst, lambda p: self_test_rows(p) and shows(p, "Testing...", MEASUREMENT_AREA),
                             name="during_tst.png")
    check("while *TST? runs the screen shows the heading, the first row and Testing...", running is not None)
    if running is not None:
        check("the test named first has its row", shows(running, "Test Point Voltages", MEASUREMENT_AREA))
        check("the measurement windows gave way: no dBm reading",
              not shows(running, "dBm", MEASUREMENT_AREA, font=2), None)
    answer = telnet.read_until(b"SCPI> ")
    check("*TST? answers a pass", b"+0" in answer, answer)
    telnet.close()
    after = screen_showing(inst, lambda p: not self_test_rows(p), 60, name="after_tst.png")
    check("once answered, the self-test rows are gone", after is not None)
    check("no error", error_texts(inst) == [])


def web_screen(bench, name=None):
    """The screen image as the web server serves it (/display.bmp), which
    no remote interface sees."""
    url = "http://127.0.0.1:%d/display.bmp" % bench.port(HTTP)
    data = urllib.request.urlopen(url, timeout=30).read()
    if SCREENS and name:
        Image.open(io.BytesIO(data)).save(os.path.join(SCREENS, name))
    return pixels_of(data)


def status_shows(pixels, text):
    return FONTS.find(pixels, text, 2, BLACK, STATUS_TEXTS) is not None


def annunciator(bench, name=None):
    p = web_screen(bench, name)
    return {t for t in ("RMT", "LCL") if status_shows(p, t)}


@CASES.case("SYST:REM shows RMT and SYST:LOC LCL")
def remote_and_local(bench):
    # Over the bus, read on the web server's image: a LAN client goes remote
    # with each message it ends, and the bus with each listen address under
    # remote enable, so that a screen read over either after SYST:LOC would
    # show remote again at once.
    a = bench.address()
    bench.recover()   # the raw socket's session goes; SYST:LOC takes its remote state too
    bus = bench.bus()
    bus.ren(True)
    bus.write(a, "SYST:REM\n")
    check("after SYST:REM the status line shows RMT",
          until(lambda: annunciator(bench, "remote.png") == {"RMT"}, 60), annunciator(bench))
    bus.write(a, "SYST:LOC\n")
    check("after SYST:LOC it shows LCL",
          until(lambda: annunciator(bench, "local.png") == {"LCL"}, 60), annunciator(bench))
    bus.write(a, "SYST:REM\n")
    check("and SYST:REM shows RMT again", until(lambda: annunciator(bench) == {"RMT"}, 60), annunciator(bench))
    data, end = bus.query(a, "SYST:ERR?\n", WAIT_MS)
    check("no error", data.startswith(b"+0,"), data)


@CASES.case("the lower window's analogue limits in the unit of the measurement it shows")
def selected_window_units(bench):
    inst = bench.visa()
    set_up(inst, "*RST", "UNIT4:POW W", "UNIT2:POW DBM", "DISP:WIND2:FORM ANAL", "DISP:WIND2:SEL2")
    check("DISP:WIND2:SEL2? answers 1", inst.query("DISP:WIND2:SEL2?").strip().lstrip("+") == "1")
    upper = inst.query("DISP:WIND2:ANAL:UPP?").strip()
    check("DISP:WIND2:ANAL:UPP? answers watts (the second measurement's unit)", 0 < float(upper) < 10, upper)
    inst.write("DISP:WIND2:SEL1")
    upper = inst.query("DISP:WIND2:ANAL:UPP?").strip()
    check("after DISP:WIND2:SEL1 it answers dBm again (the first's)", float(upper) >= 10, upper)
    check("no error", error_texts(inst) == [])


if __name__ == "__main__":
    # A *TST? takes minutes of instrument time: the CW path checks, and the
    # range calibrator's settling after a start.
    sys.exit(CASES.main(lambda program, options: GpibBench(
        program, ports=(RAW, CONTROL, TELNET, HTTP), files={"sensors.conf": "[A]\nhead = kesto\n"}, heads="A",
        shell=True, visa_timeout=400000)))
