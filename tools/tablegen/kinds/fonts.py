"""Display fonts: the compiled fonts of the font manager.

Data files:
  table.tsv      font, name, first, count, fbbX, fbbY, offX, offY, default,
                 advance (lo-hi or one value), source, handdrawn, file: one
                 row a font, numbered 0.. without gaps (source and handdrawn
                 are tools/fontconv.py's)
  *.glyphs       the glyph file a row names (format: tools/fontconv.py)
  other files    (the faces' licence notice) are not read

Writes fonts_table.h (the declaration of initialFontTable) and
fonts_table.cpp: per font its CompFont, its CharInfo array in code order and
its bitmap, each glyph bbx x bby bits from its bitmapIndex, rows one after
another, most significant bit first.  Refuses a glyph whose ink lies outside
its font's box, a code missing from or beyond the font's range, a code
given twice, and an advance outside the font's range.
"""
import os
import sys

COLUMNS = ["font", "name", "first", "count", "fbbX", "fbbY", "offX", "offY", "default", "advance", "file"]


def read_glyphs(path):
    glyphs = {}
    code = None
    with open(path, encoding="utf-8") as f:
        for lineno, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if line.startswith(";"):
                continue
            if line.startswith("char "):
                w = line.split()
                if len(w) != 7 or w[2] != "advance" or w[4] != "offset":
                    sys.exit(f"{path}:{lineno}: char CODE advance N offset X Y expected")
                code = int(w[1])
                if code in glyphs:
                    sys.exit(f"{path}:{lineno}: code {code} given twice")
                glyphs[code] = {"advance": int(w[3]), "offx": int(w[5]), "offy": int(w[6]), "rows": [], "line": lineno}
            elif line:
                if code is None or set(line) - set("#."):
                    sys.exit(f"{path}:{lineno}: a row of '#' and '.' belongs after a char line")
                rows = glyphs[code]["rows"]
                if rows and len(rows[0]) != len(line):
                    sys.exit(f"{path}:{lineno}: rows of one glyph have one width")
                rows.append(line)
            else:
                code = None
    return glyphs


def check(path, font, g, code):
    where = f"{path}:{g['line']}: code {code}"
    lo, hi = font["advance"]
    if not lo <= g["advance"] <= hi:
        sys.exit(f"{where}: advance {g['advance']} outside {lo}-{hi}")
    rows = g["rows"]
    if not rows:
        return
    w, h = len(rows[0]), len(rows)
    x0, y0 = font["offX"], font["offY"]
    if g["offx"] < x0 or g["offx"] + w > x0 + font["fbbX"] or g["offy"] < y0 or g["offy"] + h > y0 + font["fbbY"]:
        sys.exit(f"{where}: the glyph ({w} x {h} at {g['offx']}, {g['offy']}) lies outside the font's box")
    if w > 255 or h > 255:
        sys.exit(f"{where}: glyph too large")


def pack(rows):
    bits = "".join(r.replace("#", "1").replace(".", "0") for r in rows)
    bits += "0" * (-len(bits) % 8)
    return [int(bits[i:i + 8], 2) for i in range(0, len(bits), 8)]


def parse_fonts(tables):
    found = {t.name: t for t in tables}
    if "table" not in found:
        sys.exit("fonts: data file table.tsv missing")
    t = found["table"]
    for c in COLUMNS:
        if c not in t.columns:
            sys.exit(f"{t.path}: column {c} missing")
    fonts = []
    for r in t.rows:
        try:
            f = {c: int(r[c]) for c in COLUMNS if c not in ("name", "file", "advance")}
            lo, _, hi = r["advance"].partition("-")
            f["advance"] = (int(lo), int(hi or lo))
        except ValueError:
            sys.exit(f"{t.path}:{r['_line']}: numbers expected")
        if f["font"] != len(fonts):
            sys.exit(f"{t.path}:{r['_line']}: font {len(fonts)} expected")
        f["name"], f["path"] = r["name"], os.path.join(os.path.dirname(t.path), r["file"])
        fonts.append(f)
    return fonts


def font_arrays(f):
    glyphs = read_glyphs(f["path"])
    codes = range(f["first"], f["first"] + f["count"])
    missing = [c for c in codes if c not in glyphs]
    extra = sorted(set(glyphs) - set(codes))
    if missing or extra:
        sys.exit(f"{f['path']}: codes missing {missing[:8]}, codes beyond the font {extra[:8]}")
    bitmap, infos = [], []
    for c in codes:
        g = glyphs[c]
        check(f["path"], f, g, c)
        rows = g["rows"]
        w, h = (len(rows[0]), len(rows)) if rows else (0, 0)
        infos.append(f"    {{{len(bitmap)}, {w}, {h}, {g['offx']}, {g['offy']}, {g['advance']}}},   // {c}\n")
        bitmap += pack(rows)
    return infos, bitmap or [0]


def generate(tables, out):
    fonts = parse_fonts(tables)
    h = ['#pragma once\n\n#include "src/display/fonts/dsfonts.h"\n\n']
    h.append(f"inline constexpr int INITIAL_FONT_COUNT = {len(fonts)};\n")
    h.append("// The compiled fonts by font number.\n")
    h.append("extern const CompFont* const initialFontTable[INITIAL_FONT_COUNT];\n")
    out.write("fonts_table.h", "".join(h))
    c = ['#include "fonts_table.h"\n\nnamespace {\n\n']
    for f in fonts:
        infos, bitmap = font_arrays(f)
        n = f["font"]
        c.append(f"const CharInfo glyphs{n}[] = {{\n")
        c.extend(infos)
        c.append("};\n")
        c.append(f"const uint8_t bitmap{n}[] = {{\n")
        for i in range(0, len(bitmap), 16):
            c.append("    " + ", ".join(f"0x{b:02x}" for b in bitmap[i:i + 16]) + ",\n")
        c.append("};\n")
        c.append(f"const CompFont {f['name']} = {{{f['count']}, {f['first']}, {f['fbbX']}, {f['fbbY']}, "
                 f"{f['offX']}, {f['offY']}, {f['default']}, glyphs{n}, bitmap{n}}};\n\n")
    c.append("}  // namespace\n\nconst CompFont* const initialFontTable[INITIAL_FONT_COUNT] = {\n")
    c.extend(f"    &{f['name']},\n" for f in fonts)
    c.append("};\n")
    out.write("fonts_table.cpp", "".join(c))
