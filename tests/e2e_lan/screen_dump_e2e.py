#!/usr/bin/python3
"""The hard-copy screen dump and the identification indicator, as a client
on the raw socket sees them.

    screen_dump_e2e.py DUOFW

Starts DUOFW on a state folder and port offset of its own, with its target
shell; PyVISA over the raw socket.  HCOPy:SDUMp:DATA? answers "#", a digit
count, the length and that many bytes: a PNG file (pngcheck finds no fault,
Pillow reads 320 x 240 with a palette); after HCOP:SDUM:DATA:FORM BMP the
same block form carries a BMP equal pixel for pixel to DIAGnostic:DISPlay:BMP?'s,
and :FORM? answers the value last set.

LXI:IDENtify ON shows the box at x 80-239, rows 90-149: pen 10 with
"IDENTIFY" in font 3 and pen 21, then the colours swapped; LXI:IDEN? 1; a
key from the panel is refused.  After OFF the box goes, LXI:IDEN? 0, and
once SocketsRemoteGoToLocal on the shell has made the panel local, a key
reaches FPAN.
"""
import io
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from duo_e2e.bench import Bench  # noqa: E402
from duo_e2e.cases import Cases, check  # noqa: E402
from duo_e2e.instrument import RAW  # noqa: E402
from duo_e2e.panel import key_read, write_key  # noqa: E402
from duo_e2e.scpi import block, error_texts, pillow_or_skip, until, visa_or_skip  # noqa: E402
from screen_text import ScreenFonts  # noqa: E402

visa_or_skip()
Image = pillow_or_skip()

CASES = Cases()
BOX = (80, 90, 239, 149)          # x0, y0, x1, y1 inclusive
BOX_PEN, TEXT_PEN = 10, 21


def raw_block(inst, query):
    """The answer's bytes up to the line end: '#', the digit count, the length and the data."""
    inst.write(query)
    head = inst.read_bytes(2)
    digits = head[1:2]
    count = inst.read_bytes(int(digits)) if digits.isdigit() and digits != b"0" else b""
    data = inst.read_bytes(int(count)) if count else b""
    inst.read_bytes(1)   # the line end
    return head, count, data


def pens(data):
    """The pen (palette index) of every pixel of an image file, row by row."""
    image = Image.open(io.BytesIO(data))
    image.load()
    return image, list(image.getdata())


def at(pixels, x, y):
    return pixels[y * 320 + x]


def box(pixels):
    return [at(pixels, x, y) for y in range(BOX[1], BOX[3] + 1) for x in range(BOX[0], BOX[2] + 1)]


def rgb(data):
    image = Image.open(io.BytesIO(data))
    image.load()
    return list(image.convert("RGB").getdata())


def dump(inst, form):
    """The screen dump in `form` (PNG or BMP)."""
    inst.write(f"HCOP:SDUM:DATA:FORM {form}")
    return raw_block(inst, "HCOP:SDUM:DATA?")[2]


def same_screen(first, second, taken=None, tries=5):
    """(True, None) once an image from `first` and one from `second` taken
    right after it show the same pixels (`taken`: a pair already taken, the
    first to compare); else (False, what differed)."""
    differing = None
    for _ in range(tries):
        a, b = taken if taken is not None else (first(), second())
        taken = None
        a, b = rgb(a), rgb(b)
        if a == b:
            return True, None
        differing = sum(1 for p, q in zip(a, b) if p != q)
    return False, f"{differing} pixels differed in the last of {tries} pairs"


def shown_box(inst):
    """(background pen, text pen, the image file) of the identify box in the
    screen now; the pens None when the box is not shown."""
    data = block(inst, "HCOP:SDUM:DATA?")
    inside = box(pens(data)[1])
    if set(inside) != {BOX_PEN, TEXT_PEN}:
        return None, None, data
    background = max((BOX_PEN, TEXT_PEN), key=inside.count)
    return background, TEXT_PEN if background == BOX_PEN else BOX_PEN, data


def colouring(inst):
    """(background pen, text pen) of the identify box in the screen now, None when it is not shown."""
    background, text, _ = shown_box(inst)
    return None if background is None else (background, text)


@CASES.case("the screen as a PNG and a BMP block")
def screen_dump(bench):
    inst = bench.visa()
    check("the format is PNG first", inst.query("HCOP:SDUM:DATA:FORM?").strip() == "PNG")
    head, count, data = raw_block(inst, "HCOP:SDUM:DATA?")
    check("the block starts with '#' and the digit count", head[:1] == b"#" and int(head[1:2]) == len(count), head)
    check("the length counts the file", int(count) == len(data), (count, len(data)))
    check("the file is a PNG", data[:8] == b"\x89PNG\r\n\x1a\n", data[:16])
    folder = tempfile.mkdtemp(prefix="screen-dump-")
    try:
        path = os.path.join(folder, "screen.png")
        with open(path, "wb") as f:
            f.write(data)
        result = subprocess.run(["pngcheck", path], capture_output=True, text=True)
        check("pngcheck finds no fault", result.returncode == 0, result.stdout + result.stderr)
    finally:
        shutil.rmtree(folder)
    image, _ = pens(data)
    check("320 x 240 with a palette", image.size == (320, 240) and image.mode == "P", (image.size, image.mode))
    inst.write("HCOP:SDUM:DATA:FORM BMP")
    check(":FORM? answers the value set", inst.query("HCOP:SDUM:DATA:FORM?").strip() == "BMP")
    head, count, bmp = raw_block(inst, "HCOP:SDUM:DATA?")
    check("the BMP in the same block form", head[:1] == b"#" and int(count) == len(bmp) and bmp[:2] == b"BM",
          (head, count, bmp[:2]))
    # The screen lives (the status lines, a reading's refresh) between two
    # dumps: each pair is taken again until both show one screen.
    same, differing = same_screen(lambda: dump(inst, "PNG"), lambda: dump(inst, "BMP"), (data, bmp))
    check("the same screen as the PNG", same, differing)
    same, differing = same_screen(lambda: dump(inst, "BMP"), lambda: block(inst, "DIAG:DISP:BMP?"))
    check("equal pixel for pixel to DIAG:DISP:BMP?'s", same, differing)
    inst.write("HCOP:SDUM:DATA:FORM PNG")
    check("and back to PNG", inst.query("HCOP:SDUM:DATA:FORM?").strip() == "PNG")
    check("no error", error_texts(inst) == [], error_texts(inst))


@CASES.case("the identification indicator")
def identify(bench):
    inst = bench.visa()
    fw = bench.fw
    inst.write("LXI:IDEN ON")
    check("LXI:IDEN? answers 1", inst.query("LXI:IDEN?").strip() == "1")
    first = []
    check("the box comes", until(lambda: first.append(colouring(inst)) or first[-1] is not None, 60))
    # A loaded host may take the first image after the first second: the
    # colouring is waited for rather than taken as the first seen.
    check("pen 10 behind the text in pen 21",
          until(lambda: first.append(colouring(inst)) or first[-1] == (BOX_PEN, TEXT_PEN), 60), first[-1:])
    background, text, data = shown_box(inst)
    palette = Image.open(io.BytesIO(data)).getpalette()
    found = text is not None and ScreenFonts().find(rgb(data), "IDENTIFY", 3, tuple(palette[3 * text:3 * text + 3]),
                                                     BOX) is not None
    check("it reads IDENTIFY in font 3, in the other pen", found, (background, text))
    swapped = []
    check("then the colours swap", until(lambda: swapped.append(colouring(inst)) or swapped[-1] == (TEXT_PEN, BOX_PEN), 60),
          swapped[-1:])
    fw.type_line("messOn")   # FPAN's trace of each key it reads
    since = len(fw.text())
    write_key(bench, "0x51")
    check("a key from the panel is refused", fw.wait_for_line("KEYBOARD DISABLED", 30, since), fw.text()[-2000:])
    check("and FPAN reads none", "display_keyPress: key 81" not in fw.text()[since:], fw.text()[-2000:])
    inst.write("LXI:IDEN OFF")
    check("LXI:IDEN? answers 0", inst.query("LXI:IDEN?").strip() == "0")
    check("the box goes", until(lambda: colouring(inst) is None, 60))
    fw.type_line("SocketsRemoteGoToLocal")
    check("back in local a key is taken", key_read(bench, 81), fw.text()[-2000:])
    check("no error", error_texts(inst) == [], error_texts(inst))


if __name__ == "__main__":
    sys.exit(CASES.main(lambda program, options: Bench(program, ports=(RAW,), shell=True, heads="A")))
