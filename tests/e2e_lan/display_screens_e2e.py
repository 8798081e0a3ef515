#!/usr/bin/python3
"""The front-panel display's self-test screens and lookup table over the LAN,
read back as the screen images a client sees.

    display_screens_e2e.py DUOFW

Starts DUOFW on a state folder and port offset of its own; screen images are
DIAGnostic:DISPlay:BMP? over the raw socket with PyVISA, decoded with Pillow.
DIAG:FPAN:DISP:GRID shows a 320 x 240 image, black (pen 1) but for white
(pen 8) grid lines at columns 80, 160, 239 and rows 60, 120, 179 and the
one-pixel ring at the edges; a second GRID changes nothing; GRID:END gives
the earlier image back pixel for pixel, and a second GRID:END is harmless.
DIAG:FPAN:DISP:LUT 5,16,32,48 makes LUT? 5 answer 1056816 and the image's
palette entry 5 (16, 32, 48).  On the target shell, getDisplayBmp writes the
one-bit screen bitmap into the state folder's flash volume (a reader opens
it as 320 x 240 at 1 bit) and refuses a name with a folder part.  DIAG:FPAN:DISP:TEST, sent over telnet while
images are read over the raw socket by a plain client, turns the whole screen the colours of
pens 1, 2, 3, 4 and 8 in that order, then the earlier image returns.

The colour sequence holds each colour one second of the instrument's time:
this script runs the simulated clock at pace 1, where that second is at
least one of the PC's, and an image read takes a few milliseconds of it.
"""
import io
import os
import select
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from duo_e2e.bench import Bench  # noqa: E402
from duo_e2e.cases import Cases, check  # noqa: E402
from duo_e2e.instrument import CONTROL, RAW, TELNET  # noqa: E402
from duo_e2e.line_client import LineClient  # noqa: E402
from duo_e2e.scpi import block, error_texts, pillow_or_skip, telnet_served, until, visa_or_skip  # noqa: E402

visa_or_skip()
Image = pillow_or_skip()

CASES = Cases()
BLACK, WHITE, STATUS_LINE = (0, 0, 0), (255, 255, 255), (182, 203, 218)   # pens 1, 8 and 17
SEQUENCE = [(0, 0, 0), (160, 0, 0), (0, 240, 0), (0, 0, 240), (255, 255, 255)]   # pens 1, 2, 3, 4, 8
GRID_COLUMNS, GRID_ROWS = {0, 80, 160, 239, 319}, {0, 60, 120, 179, 239}


def screen(inst):
    """The screen image: (Pillow image, its pixels as RGB)."""
    data = block(inst, "DIAG:DISP:BMP?\n" if isinstance(inst, LineClient) else "DIAG:DISP:BMP?")
    image = Image.open(io.BytesIO(data))
    image.load()
    return image, list(image.convert("RGB").getdata())


def uniform(pixels):
    """The one colour of an image of one colour, else None."""
    return pixels[0] if all(p == pixels[0] for p in pixels) else None


def drawn(pixels, earlier):
    """The display's own screen over the splash (its status line in pen 17's
    colour), the same as the image before it."""
    return pixels[7 * 320 + 150] == STATUS_LINE and pixels == earlier


def settled(inst):
    """The display's own screen, once the display task has drawn it over the splash."""
    found = [None]
    until(lambda: found.append(screen(inst)[1]) or drawn(found[-1], found[-2]), 60)
    check("the display draws its own screen over the splash", drawn(found[-1], found[-2]))
    return found[-1]


def outside_readings(pixels):
    """The pixels but those of the two channel areas (x below 237, rows 15 to 225)."""
    return [p for i, p in enumerate(pixels) if not (i % 320 < 237 and 15 <= i // 320 <= 225)]


def grid_expected():
    return [WHITE if x in GRID_COLUMNS or y in GRID_ROWS else BLACK for y in range(240) for x in range(320)]


@CASES.case("the colour sequence")
def colour_sequence(bench):
    # A plain client of the raw socket, which reads each image as soon as
    # the one before is in.
    inst = bench.raw()
    before = settled(inst)
    telnet = telnet_served(bench.port(TELNET), 60)
    check("a telnet client is served", telnet is not None)
    if telnet is None:
        return
    telnet.send("DIAG:FPAN:DISP:TEST;*OPC?\r\n")
    seen = []
    # Images until the telnet client has its answer (after the echo of its
    # line): the sequence is over.
    while b"+1" not in telnet.data:
        colour = uniform(screen(inst)[1])
        if colour is not None and (not seen or seen[-1] != colour):
            seen.append(colour)
        if select.select([telnet.sock], [], [], 0)[0]:
            chunk = telnet.sock.recv(65536)
            check("the telnet connection stays open", chunk)
            if not chunk:
                return
            telnet.data += chunk
    telnet.read_until(b"SCPI> ")
    telnet.send("SYST:ERR?\r\n")
    answer = telnet.read_until(b"SCPI> ")
    check("the sequence gives no error", b'+0,"No error"' in answer, answer)
    telnet.close()
    shown = [c for c in seen if c in SEQUENCE]
    check("the whole screen takes the colours of pens 1, 2, 3, 4, 8 in that order", shown == SEQUENCE, seen)
    # The readings in the channel areas move with the input's noise; the
    # rest of the screen comes back pixel for pixel.
    after = screen(inst)[1]
    check("then the earlier image returns", outside_readings(after) == outside_readings(before)
          and uniform(after) is None)
    check("without an error", inst.ask("SYST:ERR?") == '+0,"No error"', inst.ask("SYST:ERR?"))


@CASES.case("the grid screen")
def grid(bench):
    bench.recover()   # the raw socket serves one client at a time
    inst = bench.visa()
    before = settled(inst)
    inst.write("DIAG:FPAN:DISP:GRID")
    image, pixels = screen(inst)
    check("a 320 x 240 image", image.size == (320, 240), image.size)
    wrong = [(i % 320, i // 320) for i, (p, e) in enumerate(zip(pixels, grid_expected())) if p != e]
    check("black but for the white grid lines and the ring at the edges", not wrong, wrong[:10])
    inst.write("DIAG:FPAN:DISP:GRID")
    check("a second GRID changes nothing", screen(inst)[1] == pixels)
    inst.write("DIAG:FPAN:DISP:GRID:END")
    check("GRID:END gives the earlier image back pixel for pixel", screen(inst)[1] == before)
    inst.write("DIAG:FPAN:DISP:GRID:END")
    check("a second GRID:END is harmless", screen(inst)[1] == before)
    check("without an error", error_texts(inst) == [], error_texts(inst))


@CASES.case("the lookup table")
def lookup_table(bench):
    inst = bench.visa()
    inst.write("DIAG:FPAN:DISP:LUT 5,16,32,48")
    check("LUT? 5 answers 1056816", inst.query("DIAG:FPAN:DISP:LUT? 5").strip() == "+1056816")
    image, _ = screen(inst)
    palette = image.getpalette()
    check("the image's palette entry 5 is (16, 32, 48)", palette is not None and palette[15:18] == [16, 32, 48],
          palette[15:18] if palette else None)
    check("without an error", error_texts(inst) == [])


def shell_value(fw, line):
    """The value the target shell prints for `line`, None when it prints none."""
    since = len(fw.text())
    fw.type_line(line)
    if not fw.wait_for_line("value = ", 60, since):
        return None
    rest = fw.text()[since:]
    return int(rest[rest.index("value = ") + 8:].split(" ")[0])


@CASES.case("the screen bitmap from the target shell")
def shell_bitmap(bench):
    bench.recover()
    inst = bench.visa()
    inst.write("DIAG:FPAN:DISP:GRID")
    inst.query("*OPC?")
    fw = bench.fw
    check("the file's size is its value", shell_value(fw, 'getDisplayBmp "screen.bmp", 0, 0, 320, 240, 0') == 10678)
    path = os.path.join(fw.state_dir, "tffs", "screen.bmp")
    check("the file is in the state folder's flash volume", os.path.exists(path), path)
    if os.path.exists(path):
        image = Image.open(path)
        with open(path, "rb") as f:
            head = f.read(54)
        check("a reader opens it as 320 x 240 at 1 bit", image.size == (320, 240) and head[28] == 1,
              (image.size, head[28]))
        # Every pixel of the grid screen (pens 1 and 8) is not pen 16: a set bit, colour 1 (black).
        indices = list(image.getdata())
        check("every pixel of the grid screen is a set bit", indices == [1] * (320 * 240), indices.count(0))
        check("colour 0 is white and colour 1 black", image.getpalette()[:6] == [255, 255, 255, 0, 0, 0],
              image.getpalette()[:6])
    for name in ("../escape.bmp", "sub/dir.bmp", ""):
        check(f"the name {name!r} is refused", shell_value(fw, f'getDisplayBmp "{name}", 0, 0, 320, 240, 0') == -1)
    check("nothing is written outside the flash volume", not os.path.exists(os.path.join(fw.state_dir, "escape.bmp")))
    inst.write("DIAG:FPAN:DISP:GRID:END")
    check("without an error", error_texts(inst) == [])


if __name__ == "__main__":
    sys.exit(CASES.main(lambda program, options: Bench(program, ports=(RAW, TELNET, CONTROL), pace=1, shell=True,
                                                       heads="A")))
