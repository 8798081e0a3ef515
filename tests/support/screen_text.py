"""A reader of text on screen images: where a string stands, drawn in one of
the display's fonts and one pen, as the committed glyph files
(src/display/fonts/data/) and the LCD driver's placement make it.

    fonts = ScreenFonts()
    fonts.find(pixels, "Hello", font=2, colour=(0, 0, 0), region=(x0, y0, x1, y1))
    fonts.find(pixels, "Hello", font=2, colour=(208, 208, 208), region=..., opaque=False)   # inverse video

`pixels` is a 320 x 240 image's RGB pixels row by row; the result is the
upper-left corner of the string's first cell, or None.  A match needs every
ink pixel of every glyph in the colour and no other pixel of the glyphs'
boxes in it, nor, round a glyph whose box is all ink (an underscore, a
dash), a pixel of the ring beside its box other than the string's ink:
so the ink is told from the ground, and such a glyph drawn in the colour
of the ground it stands on is no match.
"""
import csv
import os

DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "src", "display", "fonts", "data")
WIDTH = 320


def read_glyphs(path):
    glyphs, code = {}, None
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


class ScreenFonts:
    def __init__(self, data=DATA):
        with open(os.path.join(data, "table.tsv"), encoding="utf-8") as f:
            rows = list(csv.DictReader((l for l in f if l.strip() and not l.startswith("#")), delimiter="\t"))
        self.fonts = {int(r["font"]): (r, read_glyphs(os.path.join(data, r["file"]))) for r in rows}

    def pattern(self, text, font, opaque=True):
        """The string's pixels from its first cell's upper-left corner:
        (ink, other, width, height), `other` the rest of its glyphs' boxes
        and the rings round those all ink."""
        row, glyphs = self.fonts[font]
        fbb_y, off_x, off_y = int(row["fbbY"]), int(row["offX"]), int(row["offY"])
        # A glyph's box drawn over the one before it where they overlap
        # (its blank pixels too), as the driver draws a string; in inverse
        # video the driver draws the glyphs' ink alone.
        cells, rings, x = {}, set(), 0
        for ch in text:
            advance, offx, offy, rows = glyphs[ord(ch)]
            left = x + offx - off_x
            top = fbb_y + off_y - offy - len(rows)
            for dy, r in enumerate(rows):
                for dx, c in enumerate(r):
                    at = (left + dx, top + dy)
                    cells[at] = c == "#" or (not opaque and cells.get(at, False))
            if rows and all(c == "#" for r in rows for c in r):
                width = len(rows[0])
                rings |= {(left + dx, top + dy) for dy in range(-1, len(rows) + 1) for dx in range(-1, width + 1)
                          if not (0 <= dx < width and 0 <= dy < len(rows))}
            x += advance
        for at in rings:
            cells.setdefault(at, False)
        ink = [p for p, inked in cells.items() if inked]
        other = [p for p, inked in cells.items() if not inked]
        return ink, other, x, fbb_y

    def find(self, pixels, text, font, colour, region, opaque=True):
        """`opaque` false: the string in inverse video, its glyphs' ink
        alone drawn on the bar."""
        ink, other, width, height = self.pattern(text, font, opaque)
        x0, y0, x1, y1 = region
        for y in range(y0, y1 - height + 2):
            for x in range(x0, x1 - width + 2):
                if all(pixels[(y + dy) * WIDTH + x + dx] == colour for dx, dy in ink) and \
                        not any(pixels[(y + dy) * WIDTH + x + dx] == colour for dx, dy in other
                                if 0 <= x + dx < WIDTH and 0 <= y + dy < 240):
                    return x, y
        return None
