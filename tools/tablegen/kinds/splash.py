"""Splash picture: an 8-bit Windows bitmap file drawn from a palette and a
list of shapes.

Data files (by name):
  table.tsv    field, value: name (the byte array), width, height, colours
               (palette entries), trailer (zero bytes after the pixel rows)
  palette.tsv  first, last, red0, green0, blue0, red1, green1, blue1: entries
               first..last run evenly from the first colour to the second;
               together the rows give every entry 0..colours-1 once
  shapes.tsv   shape, colour, geometry: drawn in order, later over earlier.
               colour is an entry, or first-last for a ramp.  Geometry is
               whitespace-separated numbers; x runs right, y down, angles
               are degrees counter-clockwise from the right:
                 rect    x y w h
                 frame   x y w h thickness
                 vramp   x y w h          (ramp top to bottom)
                 disc    cx cy r
                 arc     cx cy r0 r1 a0 a1  (ramp along the arc, a0 to a1
                                             clockwise, a0 > a1)
                 ticks   cx cy r0 r1 a0 a1 step halfwidth
                 needle  cx cy length angle halfwidth

Writes splash_table.h (declarations of the array and its size) and
splash_table.cpp (the file image, rows bottom-up, each row padded to a
multiple of 4 bytes).
"""
import math
import struct
import sys

from gentab import table_header

SHAPE_ARGS = {"rect": 4, "frame": 5, "vramp": 4, "disc": 3, "arc": 6, "ticks": 8, "needle": 5}


def fail(table, row, msg):
    sys.exit(f"{table.path}:{row['_line']}: {msg}")


def number(table, row, text):
    try:
        return float(text)
    except ValueError:
        fail(table, row, f"not a number: {text!r}")


def palette(table, colours):
    entries = [None] * colours
    for r in table.rows:
        first, last = int(r["first"]), int(r["last"])
        if not 0 <= first <= last < colours:
            fail(table, r, f"entries {first}..{last} outside 0..{colours - 1}")
        c0 = [int(r[k]) for k in ("red0", "green0", "blue0")]
        c1 = [int(r[k]) for k in ("red1", "green1", "blue1")]
        if not all(0 <= v <= 255 for v in c0 + c1):
            fail(table, r, "colour values run 0..255")
        span = last - first
        for i in range(first, last + 1):
            t = (i - first) / span if span else 0.0
            if entries[i] is not None:
                fail(table, r, f"entry {i} given twice")
            entries[i] = tuple(round(a + (b - a) * t) for a, b in zip(c0, c1))
    missing = [i for i, e in enumerate(entries) if e is None]
    if missing:
        sys.exit(f"{table.path}: entries {missing[:5]}... not given")
    return entries


def colour_range(table, row, text, colours):
    parts = text.split("-")
    try:
        first, last = int(parts[0]), int(parts[-1])
    except ValueError:
        fail(table, row, f"colour {text!r}: an entry or first-last")
    if len(parts) > 2 or not 0 <= first <= last < colours:
        fail(table, row, f"colour {text!r} outside 0..{colours - 1}")
    return first, last


def ramp(first, last, t):
    t = min(max(t, 0.0), 1.0)
    return first + min(int(t * (last - first + 1)), last - first)


def segment_distance(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)
    t = min(max(t, 0.0), 1.0)
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


def polar(cx, cy, r, a):
    return cx + r * math.cos(math.radians(a)), cy - r * math.sin(math.radians(a))


def draw(pixels, width, height, shape, first, last, g):
    def each(x0, y0, x1, y1):
        for y in range(max(0, int(y0)), min(height, int(math.ceil(y1)) + 1)):
            for x in range(max(0, int(x0)), min(width, int(math.ceil(x1)) + 1)):
                yield x, y

    if shape == "rect":
        x, y, w, h = map(int, g)
        for px, py in each(x, y, x + w - 1, y + h - 1):
            pixels[py][px] = first
    elif shape == "frame":
        x, y, w, h, t = map(int, g)
        for px, py in each(x, y, x + w - 1, y + h - 1):
            if px < x + t or px >= x + w - t or py < y + t or py >= y + h - t:
                pixels[py][px] = first
    elif shape == "vramp":
        x, y, w, h = map(int, g)
        for px, py in each(x, y, x + w - 1, y + h - 1):
            pixels[py][px] = ramp(first, last, (py - y) / h)
    elif shape == "disc":
        cx, cy, r = g
        for px, py in each(cx - r, cy - r, cx + r, cy + r):
            if math.hypot(px - cx, py - cy) <= r:
                pixels[py][px] = first
    elif shape == "arc":
        cx, cy, r0, r1, a0, a1 = g
        for px, py in each(cx - r1, cy - r1, cx + r1, cy + r1):
            if not r0 <= math.hypot(px - cx, py - cy) <= r1:
                continue
            a = math.degrees(math.atan2(cy - py, px - cx))
            while a < a1:
                a += 360
            if a <= a0:
                pixels[py][px] = ramp(first, last, (a0 - a) / (a0 - a1))
    elif shape == "ticks":
        cx, cy, r0, r1, a0, a1, step, half = g
        a = a0
        while a >= a1 - 1e-9:
            (ax, ay), (bx, by) = polar(cx, cy, r0, a), polar(cx, cy, r1, a)
            for px, py in each(min(ax, bx) - half, min(ay, by) - half, max(ax, bx) + half, max(ay, by) + half):
                if segment_distance(px, py, ax, ay, bx, by) <= half:
                    pixels[py][px] = first
            a -= step
    elif shape == "needle":
        cx, cy, length, angle, half = g
        bx, by = polar(cx, cy, length, angle)
        for px, py in each(min(cx, bx) - half, min(cy, by) - half, max(cx, bx) + half, max(cy, by) + half):
            if segment_distance(px, py, cx, cy, bx, by) <= half:
                pixels[py][px] = first


def bitmap(width, height, entries, pixels, trailer):
    row_bytes = (width + 3) // 4 * 4
    offset = 54 + 4 * len(entries)
    size = offset + row_bytes * height + trailer
    out = bytearray(b"BM")
    out += struct.pack("<IHHI", size, 0, 0, offset)
    out += struct.pack("<IiiHHIIiiII", 40, width, height, 1, 8, 0, row_bytes * height, 2882, 2882,
                       len(entries), len(entries))
    for red, green, blue in entries:
        out += bytes((blue, green, red, 0))
    for y in range(height - 1, -1, -1):
        out += bytes(pixels[y]) + b"\xff" * (row_bytes - width)
    out += bytes(trailer)
    return bytes(out)


def generate(tables, out):
    found = {t.name: t for t in tables}
    for need in ("palette", "shapes"):
        if need not in found:
            sys.exit(f"splash: data file {need}.tsv missing")
    header = table_header(tables, "splash", ("name", "width", "height", "colours", "trailer"))
    name = header["name"]
    width, height = int(header["width"]), int(header["height"])
    colours, trailer = int(header["colours"]), int(header["trailer"])
    if not 0 < colours <= 256 or width <= 0 or height <= 0 or trailer < 0:
        sys.exit("splash: table.tsv: sizes out of range")

    entries = palette(found["palette"], colours)
    st = found["shapes"]
    pixels = [[0] * width for _ in range(height)]
    for r in st.rows:
        shape = r["shape"]
        if shape not in SHAPE_ARGS:
            fail(st, r, f"shape must be one of {', '.join(SHAPE_ARGS)}")
        g = [number(st, r, v) for v in r["geometry"].split()]
        if len(g) != SHAPE_ARGS[shape]:
            fail(st, r, f"{shape} takes {SHAPE_ARGS[shape]} numbers")
        first, last = colour_range(st, r, r["colour"], colours)
        draw(pixels, width, height, shape, first, last, g)

    image = bitmap(width, height, entries, pixels, trailer)
    out.write("splash_table.h",
              "#pragma once\n\n#include <cstdint>\n\n"
              f"// The splash picture: an 8-bit Windows bitmap file of {width} x {height} pixels\n"
              f"// with {colours} palette entries.\n"
              f"extern const uint8_t {name}[{len(image)}];\n"
              f"extern const uint32_t {name}Size;\n")
    lines = []
    for i in range(0, len(image), 24):
        lines.append("    " + ",".join(f"0x{b:02x}" for b in image[i:i + 24]) + ",\n")
    out.write("splash_table.cpp",
              '#include "src/fpanel/splash_table.h"\n\n'
              f"const uint8_t {name}[{len(image)}] = {{\n" + "".join(lines) + "};\n"
              f"const uint32_t {name}Size = sizeof {name};\n")
