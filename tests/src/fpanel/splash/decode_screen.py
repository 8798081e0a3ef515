#!/usr/bin/python3
"""Decodes a screen image with Pillow and compares it with the screen.

    decode_screen.py KIND IMAGE PIXELS LUT WIDTH HEIGHT

KIND is bmp or png; PIXELS holds the expected palette indexes, top row
first, WIDTH x HEIGHT bytes; LUT the 256 red, green, blue triples of the
lookup table.  A PNG must be an 8-bit palette image with 256 entries, and
pngcheck (when installed) must find it clean.  Prints "ok" or what differs,
and exits 0 only when everything matches.
"""
import shutil
import struct
import subprocess
import sys

from PIL import Image


def png_header(data):
    """Bit depth, colour type and palette length from the chunks."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        return None
    at, depth, colour, plte = 8, None, None, None
    while at + 8 <= len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            depth, colour = body[8], body[9]
        elif kind == b"PLTE":
            plte = length // 3
        at += 12 + length
    return depth, colour, plte


def main():
    kind, image, pixels, lut = sys.argv[1:5]
    width, height = int(sys.argv[5]), int(sys.argv[6])
    problems = []
    data = open(image, "rb").read()
    expected_pixels = open(pixels, "rb").read()
    expected_lut = open(lut, "rb").read()
    im = Image.open(image)
    im.load()
    if im.format != kind.upper():
        problems.append(f"format {im.format}")
    if im.mode != "P":
        problems.append(f"mode {im.mode}")
    if im.size != (width, height):
        problems.append(f"size {im.size}")
    palette = im.getpalette()
    if palette is None or bytes(palette[:768]) != expected_lut or len(palette) < 768:
        problems.append("palette differs from the lookup table")
    if im.tobytes() != expected_pixels:
        got = im.tobytes()
        first = next((i for i in range(min(len(got), len(expected_pixels))) if got[i] != expected_pixels[i]), None)
        problems.append(f"pixels differ (first at byte {first}, {len(got)} bytes)")
    if kind == "bmp":
        row = (width + 3) // 4 * 4
        if len(data) != 1078 + row * height:
            problems.append(f"{len(data)} bytes")
    else:
        header = png_header(data)
        if header != (8, 3, 256):
            problems.append(f"bit depth, colour type, palette entries: {header}")
        pngcheck = shutil.which("pngcheck")
        if pngcheck:
            run = subprocess.run([pngcheck, "-q", image], capture_output=True, text=True)
            if run.returncode != 0:
                problems.append("pngcheck: " + (run.stdout + run.stderr).strip())
    print("; ".join(problems) if problems else "ok")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
