#!/usr/bin/python3
"""The status line, the channel summary and the conditions they show, as a
client on the raw socket sees them in the screen images.

    status_lines_e2e.py DUOFW

Starts DUOFW with a kesto head on channel A (sensors.conf), its target
shell and the simulated clock at pace 1; images are HCOPy:SDUMp:DATA? over
the raw socket with PyVISA, decoded with Pillow and read with the text
reader of tests/support.  The status line (x 1-237, rows 1-14) is pen 17's
colour and shows "RMT" once the connection has sent its first message; a
key written to the panel is refused (FPAN logs none) until
SocketsRemoteGoToLocal on the shell gives the keys back.  The summary
column (x 238-319) shows "Channel A" to "Channel D", "Sns: " and the
head's model (T4410A, whole) under A and "No
Sensor" under B, C and D.  An input that overloads channel A shows
"Overload ChA" on the status line and queues -231 "Input Overload ChA";
the text goes when the input is back in range.  CAL1:ZERO:AUTO ONCE sent
over telnet shows the wait pop-up (" Zeroing ChA ", "Please Wait") in an
image taken meanwhile, and it goes when the zero ends.
"""
import io
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from duo_e2e.bench import Bench  # noqa: E402
from duo_e2e.cases import Cases, check  # noqa: E402
from duo_e2e.instrument import RAW, TELNET, replace_file  # noqa: E402
from duo_e2e.panel import key_read, write_key  # noqa: E402
from duo_e2e.scpi import block, error_texts, pillow_or_skip, telnet_served, until, visa_or_skip  # noqa: E402
from screen_text import ScreenFonts  # noqa: E402

visa_or_skip()
Image = pillow_or_skip()

CASES = Cases()
BLACK, DARK_RED, BLUE_GREY = (0, 0, 0), (160, 0, 0), (182, 203, 218)   # pens 1, 2 and 17
STATUS_LINE = (1, 0, 236, 14)       # x0, y0, x1, y1 inclusive: the texts' cells, frame rows included
LINE_INSIDE = (2, 1, 235, 13)       # inside its frame
SUMMARY = (239, 1, 318, 238)
BLOCKS = {"A": (239, 1, 318, 60), "B": (239, 61, 318, 119), "C": (239, 120, 318, 178), "D": (239, 179, 318, 238)}
TITLE = (4, 87, 223, 106)           # the pop-up's title window
MESSAGE = (52, 126, 205, 186)       # its message window
FONTS = ScreenFonts()


def screen(inst):
    image = Image.open(io.BytesIO(block(inst, "HCOP:SDUM:DATA?")))
    image.load()
    return list(image.convert("RGB").getdata())


def shows(pixels, text, region, colour=BLACK, font=2):
    return FONTS.find(pixels, text, font, colour, region) is not None


def screen_showing(inst, text, region, colour=BLACK, seconds=60):
    """An image in which `text` stands in `region`, or None after `seconds`."""
    found = []
    until(lambda: found.append(screen(inst)) or shows(found[-1], text, region, colour), seconds)
    return found[-1] if shows(found[-1], text, region, colour) else None


def set_input_a(bench, dbm):
    replace_file(os.path.join(bench.state_dir, "sensors.conf"), f"[A]\nhead = kesto\npower = {dbm}\n")


@CASES.case("the status line and the summary column")
def status_and_summary(bench):
    inst = bench.visa()
    pixels = screen_showing(inst, "RMT", STATUS_LINE)
    check("the status line shows RMT", pixels is not None)
    if pixels is None:
        return
    line = [pixels[y * 320 + x] for y in range(LINE_INSIDE[1], LINE_INSIDE[3] + 1)
            for x in range(LINE_INSIDE[0], LINE_INSIDE[2] + 1)]
    check("the status line is pen 17's colour but for its text", set(line) == {BLUE_GREY, BLACK}, set(line))
    check("LCL is not shown", not shows(pixels, "LCL", STATUS_LINE))
    pixels = screen_showing(inst, "Sns: T4410A", BLOCKS["A"])
    check("Sns: and the head's model under channel A", pixels is not None)
    if pixels is None:
        return
    for channel, region in BLOCKS.items():
        check(f"Channel {channel} in the summary", shows(pixels, f"Channel {channel}", region))
        if channel != "A":
            check(f"No Sensor under channel {channel}", shows(pixels, "No Sensor", region))
    fw = bench.fw
    fw.type_line("messOn")   # FPAN's trace of each key it reads
    since = len(fw.text())
    write_key(bench, "0x51")
    check("a key from the panel is refused", fw.wait_for_line("KEYBOARD DISABLED", 30, since), fw.text()[-2000:])
    check("and FPAN reads none", "display_keyPress: key 81" not in fw.text()[since:], fw.text()[-2000:])
    fw.type_line("SocketsRemoteGoToLocal")
    check("back in local a key is taken", key_read(bench, 81), fw.text()[-2000:])
    check("no error", error_texts(inst) == [], error_texts(inst))


@CASES.case("an overload of channel A")
def overload(bench):
    inst = bench.visa()
    set_input_a(bench, 30)
    check("Overload ChA on the status line", screen_showing(inst, "Overload ChA", STATUS_LINE, DARK_RED) is not None)
    errors = []
    check("SYST:ERR? has -231 Input Overload ChA",
          until(lambda: errors.extend(error_texts(inst)) or any(e.startswith("-231") and "Input Overload ChA" in e
                                                                  for e in errors), 60), errors)
    set_input_a(bench, -10)
    gone = []
    check("the text goes when the input is back in range",
          until(lambda: gone.append(screen(inst)) or not shows(gone[-1], "Overload ChA", STATUS_LINE, DARK_RED), 60))
    error_texts(inst)


@CASES.case("the zero's pop-up while telnet zeroes")
def zero_popup(bench):
    inst = bench.visa()
    telnet = telnet_served(bench.port(TELNET), 60)
    check("a telnet client is served", telnet is not None)
    if telnet is None:
        return
    telnet.send("CAL1:ZERO:AUTO ONCE;*OPC?\r\n")
    pixels = screen_showing(inst, "Zeroing ChA", TITLE)
    check("the wait pop-up's title reads Zeroing ChA", pixels is not None)
    check("and its message Please Wait", pixels is not None and shows(pixels, "Please Wait", MESSAGE))
    answer = telnet.read_until(b"SCPI> ")
    check("the zero ends", b"+1" in answer or b"1" in answer, answer)
    gone = []
    check("the pop-up goes", until(lambda: gone.append(screen(inst)) or not shows(gone[-1], "Zeroing ChA", TITLE), 60))
    telnet.close()


if __name__ == "__main__":
    sys.exit(CASES.main(lambda program, options: Bench(
        program, ports=(RAW, TELNET), files={"sensors.conf": "[A]\nhead = kesto\n"}, heads="A", pace=1,
        shell=True)))
