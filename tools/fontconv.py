#!/usr/bin/python3
"""Converts the display's text and digit fonts from TrueType faces into the
glyph files of src/display/fonts/data/ (run once; the build reads only the
glyph files).

    fontconv.py [--faces DIR] [--out DIR] [FONT...]

For each font of table.tsv whose `source` column names a face, the face is
rendered without anti-aliasing at the font's `size` (which must fit), or
where it has none at the largest pixel size whose glyphs of the font's
codes fit the font's box above and below the baseline; ink that
would still fall outside the box sideways is cut off.  Advances are the
face's, rounded and held to the font's advance range.  Codes listed in the
font's `handdrawn` column are copied from the glyph file already there
(they are drawn by hand).  Needs Python 3 with Pillow (python3-pil) and the
faces of fonts-dejavu-core (/usr/share/fonts/truetype/dejavu).

Glyph file: lines starting with ';' are comments; each glyph is a block
    char CODE advance ADVANCE offset OFFX OFFY
followed by its rows of '#' (ink) and '.' (none), top row first, and an
empty line.  OFFX and OFFY place the glyph's lower-left pixel relative to
the character origin on the baseline (y grows upward); a glyph without
rows has no ink.
"""
import argparse
import csv
import os
import sys

from PIL import Image, ImageDraw, ImageFont

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "..", "src", "display", "fonts", "data")
FACES = "/usr/share/fonts/truetype/dejavu"


def read_table(path):
    with open(path, encoding="utf-8") as f:
        lines = [l for l in f if l.strip() and not l.startswith("#")]
    return list(csv.DictReader(lines, delimiter="\t"))


def read_glyphs(path):
    """The glyphs of a glyph file: code -> (advance, offx, offy, rows)."""
    glyphs = {}
    code = None
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith(";"):
                continue
            if line.startswith("char "):
                w = line.split()
                code = int(w[1])
                glyphs[code] = (int(w[3]), int(w[5]), int(w[6]), [])
            elif line and code is not None:
                glyphs[code][3].append(line)
            else:
                code = None
    return glyphs


def render(font, ch):
    """Ink of one character: (offx, offy, rows) relative to origin and baseline."""
    size = font.size * 3
    img = Image.new("1", (size * 2, size * 2), 0)
    draw = ImageDraw.Draw(img)
    draw.fontmode = "1"
    ox, oy = size // 2, size
    draw.text((ox, oy), ch, font=font, fill=1, anchor="ls")
    box = img.getbbox()
    if box is None:
        return 0, 0, []
    left, top, right, bottom = box
    rows = ["".join("#" if img.getpixel((x, y)) else "." for x in range(left, right)) for y in range(top, bottom)]
    return left - ox, oy - bottom, rows


def fits_vertically(glyph, row):
    offx, offy, rows = glyph
    lo, hi = int(row["offY"]), int(row["offY"]) + int(row["fbbY"])
    return not rows or (offy >= lo and offy + len(rows) <= hi)


def crop_sideways(glyph, row):
    offx, offy, rows = glyph
    lo, hi = int(row["offX"]), int(row["offX"]) + int(row["fbbX"])
    if not rows:
        return glyph
    start = max(0, lo - offx)
    end = min(len(rows[0]), hi - offx)
    rows = [r[start:end] for r in rows]
    while rows and "#" not in rows[0]:
        rows.pop(0)
    while rows and "#" not in rows[-1]:
        rows.pop()
        offy += 1
    if not rows:
        return 0, 0, []
    return offx + start, offy, rows


def convert(row, faces):
    codes = range(int(row["first"]), int(row["first"]) + int(row["count"]))
    handdrawn = {int(c) for c in row["handdrawn"].split(",") if c}
    drawn = [c for c in codes if c not in handdrawn]
    path = os.path.join(faces, row["source"])
    sizes = [int(row["size"])] if row.get("size") else range(int(row["fbbY"]) * 2, 3, -1)
    for px in sizes:
        font = ImageFont.truetype(path, px)
        inks = {c: render(font, chr(c)) for c in drawn}
        if all(fits_vertically(g, row) for g in inks.values()):
            break
    else:
        sys.exit(f"{row['name']}: no size fits")
    lo, hi = (int(v) for v in row["advance"].split("-")) if "-" in row["advance"] else (int(row["advance"]),) * 2
    out = {}
    for c in drawn:
        advance = min(hi, max(lo, round(font.getlength(chr(c)))))
        offx, offy, rows = crop_sideways(inks[c], row)
        out[c] = (advance, offx, offy, rows)
    return px, out


def write(path, row, px, glyphs):
    with open(path, "w", encoding="utf-8") as f:
        f.write(f"; {row['name']}: font {row['font']}, cell {row['fbbX']} x {row['fbbY']}\n")
        if px:
            f.write(f"; converted from {row['source']} (DejaVu, see LICENSE-DejaVu) at {px} px by tools/fontconv.py\n")
        f.write("; char CODE advance ADVANCE offset OFFX OFFY, then the rows ('#' ink), top first\n\n")
        for c in sorted(glyphs):
            advance, offx, offy, rows = glyphs[c]
            f.write(f"char {c} advance {advance} offset {offx} {offy}\n")
            for r in rows:
                f.write(r + "\n")
            f.write("\n")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--faces", default=FACES)
    ap.add_argument("--out", default=DATA)
    ap.add_argument("fonts", nargs="*", type=int)
    args = ap.parse_args()
    for row in read_table(os.path.join(args.out, "table.tsv")):
        if not row["source"] or (args.fonts and int(row["font"]) not in args.fonts):
            continue
        path = os.path.join(args.out, row["file"])
        kept = read_glyphs(path) if os.path.exists(path) else {}
        px, glyphs = convert(row, args.faces)
        for c in (int(c) for c in row["handdrawn"].split(",") if c):
            if c in kept:
                glyphs[c] = kept[c]
        write(path, row, px, glyphs)
        print(f"{row['file']}: {len(glyphs)} glyphs at {px} px")


if __name__ == "__main__":
    main()
