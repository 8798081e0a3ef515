#!/usr/bin/python3
"""Draws the pictures of the web interface's file set (src/web/data/files/
image/ and navbar/): the maker's mark, the banner marks, the arrows, the
tab images of the navigation bar in their three states, the picture of the
instrument and the LXI mark, all drawn here from shapes and the DejaVu
fonts.  Run by hand when a picture changes; the files are committed.

    webpictures.py [FOLDER]    (default: src/web/data/files of this clone)
"""
import os
import sys

from PIL import Image, ImageDraw, ImageFont

BLUE = (0x33, 0x66, 0x99)
DARK = (0x1f, 0x3d, 0x5c)
LIGHT = (0x99, 0xbb, 0xdd)
WHITE = (255, 255, 255)
GREY = (0xcc, 0xcc, 0xcc)
FONTS = "/usr/share/fonts/truetype/dejavu/"


def font(size, bold=True):
    return ImageFont.truetype(FONTS + ("DejaVuSans-Bold.ttf" if bold else "DejaVuSans.ttf"), size)


def centred(draw, box, text, fnt, fill):
    l, t, r, b = draw.textbbox((0, 0), text, font=fnt)
    x = box[0] + (box[2] - box[0] - (r - l)) // 2 - l
    y = box[1] + (box[3] - box[1] - (b - t)) // 2 - t
    draw.text((x, y), text, font=fnt, fill=fill)


def save_gif(img, path):
    img.convert("P", palette=Image.ADAPTIVE, colors=32).save(path, optimize=True)


def maker_mark(w, h):
    img = Image.new("RGB", (w, h), BLUE)
    d = ImageDraw.Draw(img)
    d.ellipse((8, 8, h - 8, h - 8), outline=WHITE, width=4)
    d.arc((18, 18, h - 18, h - 18), 40, 320, fill=WHITE, width=4)
    d.text((h + 4, h // 2 - 16), "CORVANE", font=font(26), fill=WHITE)
    return img


def web_mark(w, h):
    img = Image.new("RGB", (w, h), BLUE)
    d = ImageDraw.Draw(img)
    for i in range(3):
        d.arc((10 + 6 * i, 10 + 6 * i, 50 - 6 * i, 50 - 6 * i), 200, 340, fill=LIGHT, width=3)
    d.text((62, 10), "Web-Enabled", font=font(17), fill=WHITE)
    d.text((62, 33), "Instrument", font=font(15, False), fill=WHITE)
    return img


def banner(w, h):
    img = Image.new("RGB", (w, h), BLUE)
    d = ImageDraw.Draw(img)
    for x in range(0, w, 12):
        d.line((x, h - 6, x + 6, h - 1), fill=LIGHT)
    centred(d, (0, 0, w, h - 6), "Power Meter", font(20), WHITE)
    return img


def arrow(up, over):
    img = Image.new("RGB", (15, 15), WHITE)
    d = ImageDraw.Draw(img)
    colour = DARK if over else BLUE
    d.polygon([(2, 11), (12, 11), (7, 3)] if up else [(2, 4), (12, 4), (7, 12)], fill=colour)
    return img


def instrument(w, h):
    """A front view of a two-channel bench power meter."""
    img = Image.new("RGB", (w, h), WHITE)
    d = ImageDraw.Draw(img)
    d.rounded_rectangle((4, 20, w - 5, h - 21), 10, fill=(0xd8, 0xd8, 0xd4), outline=(0x70, 0x70, 0x70), width=2)
    d.rectangle((18, 34, 128, 116), fill=(0x20, 0x30, 0x40))
    d.text((28, 50), "-12.34", font=font(22), fill=(0x9f, 0xe0, 0xff))
    d.text((96, 82), "dBm", font=font(11, False), fill=(0x9f, 0xe0, 0xff))
    for i in range(6):
        d.rectangle((134, 36 + 13 * i, 148, 45 + 13 * i), fill=(0x90, 0x90, 0x90))
    for r in range(4):
        for c in range(3):
            d.rectangle((160 + 20 * c, 36 + 20 * r, 175 + 20 * c, 50 + 20 * r), fill=(0x60, 0x60, 0x66))
    for x in (40, 100):
        d.ellipse((x - 11, h - 56, x + 11, h - 34), fill=(0xb0, 0x90, 0x40), outline=(0x50, 0x50, 0x50))
        d.ellipse((x - 4, h - 49, x + 4, h - 41), fill=(0x30, 0x30, 0x30))
    d.text((30, h - 32), "A", font=font(10), fill=(0x30, 0x30, 0x30))
    d.text((90, h - 32), "B", font=font(10), fill=(0x30, 0x30, 0x30))
    return img


def lxi_mark(w, h):
    """The three letters in a frame, as a JPEG with fine shading."""
    img = Image.new("RGB", (w, h), WHITE)
    d = ImageDraw.Draw(img)
    for y in range(h):
        shade = 255 - (y * 60) // h
        d.line((0, y, w, y), fill=(shade, shade, 255))
    d.rounded_rectangle((w // 12, h // 8, w - w // 12, h - h // 8), h // 10, outline=DARK, width=max(2, h // 30))
    centred(d, (0, 0, w, h), "LXI", font(h // 2), DARK)
    return img


TABS = [("welcome", "Welcome"), ("connected", "Get Connected"), ("remote", "Remote Panel"),
        ("config", "Configuration"), ("image", "Screen Image"), ("data", "Data Table"), ("status", "Status"),
        ("help", "Help"), ("info", "Information"), ("print", "Print")]


def tab(label, state):
    back = {"": BLUE, "-over": (0x4d, 0x80, 0xb3), "-down": WHITE}[state]
    text = DARK if state == "-down" else WHITE
    img = Image.new("RGB", (120, 24), back)
    d = ImageDraw.Draw(img)
    d.rectangle((0, 0, 119, 23), outline=DARK)
    if state == "-down":
        d.rectangle((0, 0, 5, 23), fill=BLUE)
    centred(d, (6, 0, 120, 24), label, font(11), text)
    return img


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "src", "web", "data", "files")
    image, navbar = os.path.join(folder, "image"), os.path.join(folder, "navbar")
    os.makedirs(image, exist_ok=True)
    os.makedirs(navbar, exist_ok=True)
    save_gif(maker_mark(230, 60), os.path.join(image, "corvane.gif"))
    save_gif(web_mark(234, 60), os.path.join(image, "web-enable.gif"))
    save_gif(banner(300, 40), os.path.join(image, "instrumentBanner.gif"))
    save_gif(instrument(240, 180), os.path.join(image, "instrumentImage.gif"))
    Image.new("RGB", (1, 1), WHITE).convert("P").save(os.path.join(image, "filltrans.gif"), transparency=0)
    rule = Image.new("RGB", (296, 4), BLUE)
    ImageDraw.Draw(rule).line((0, 3, 295, 3), fill=LIGHT)
    save_gif(rule, os.path.join(image, "line-heading.gif"))
    for up in (True, False):
        for over in (False, True):
            save_gif(arrow(up, over), os.path.join(image, ("up" if up else "down") + ("-over" if over else "") + ".gif"))
    lxi_mark(186, 126).save(os.path.join(image, "lxi.jpg"), quality=92)
    save_gif(Image.new("RGB", (2, 2), BLUE), os.path.join(navbar, "bluebar.gif"))
    for name, label in TABS:
        for state in ("", "-over", "-down"):
            save_gif(tab(label, state), os.path.join(navbar, name + state + ".gif"))


if __name__ == "__main__":
    main()
