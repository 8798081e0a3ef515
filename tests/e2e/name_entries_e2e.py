#!/usr/bin/python3
"""The name entries end to end: Save/Recall's Filename and the LAN host
name, typed by keys (SYST:KEY on PyVISA's raw-socket session), the screen
read as PNG (HCOP:SDUM:DATA?) with Pillow and the committed glyphs
(tests/support/screen_text.py), the stored name read over SCPI.

    name_entries_e2e.py DUOFW

Starts DUOFW with a kesto head on A (sensors.conf).  An entry holds as many
characters as its name keeps: 14 for a register's name and for the host
name.  Checks:
  - register 3 ("State3", the entry starting on its name, the keys typed
    in front of it): of 15 digits the first 8 fill the entry to 14
    characters, "12345678State3", drawn inside its box; each of the 7 more
    is refused ("KEY NOT TAKEN: entry full" on the console) and Enter
    stores the 14 characters (MEM:STAT:CAT?);
  - the host name "abcdefghijkl": Insert Char takes a 13th and a 14th
    character ("aAAbcdefghijkl" after Enter, SYST:COMM:LAN:HNAM?), a third
    is refused and told on the console;
  - the host name "mmmmmmmmmmmmmm", wider than the box in the entry's
    font, is drawn inside the box in the smaller font;
  - on the clock at pace 1 (the pop-up stands 3.75 s, read from the web
    server's /display.bmp while the key's command waits): Insert Char on
    the full preset host name, and a 9th digit into register 1's "State1",
    each show the attention pop-up "entry full / key not taken", and the
    name stays.
Set DUO_E2E_KEEP_SCREENS to a folder to keep the screens for a look.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))

from duo_e2e.bench import Bench  # noqa: E402
from duo_e2e.cases import Cases, check  # noqa: E402
from duo_e2e.instrument import CONTROL, RAW  # noqa: E402
from duo_e2e.panel import keys, press  # noqa: E402
from duo_e2e.scpi import ask, pillow_or_skip, screen_pixels, set_up, until, visa_or_skip  # noqa: E402
from screen_text import ScreenFonts  # noqa: E402

visa_or_skip()
pillow_or_skip()

CASES = Cases()
FONTS = ScreenFonts()
SENSORS = "[A]\nhead = kesto\npower = -10\n"
SECONDS = 30
WIDTH = 320
BLACK = (0, 0, 0)
SCREEN = (0, 0, 319, 239)
HTTP = 80

LOCAL, SYSTEM, SELECT, DOWN = 65, 68, 95, 97
SOFT = {n: 73 + n for n in range(6)}   # softkey positions 0 .. 5
SAVE_RECALL, EDIT_NAME = SOFT[3], SOFT[3]
CANCEL, ENTER, INSERT_CHAR = SOFT[0], SOFT[1], SOFT[2]   # of the name entries' menus
REMOTE_INTERFACES, DHCP_SCREEN = SOFT[1], SOFT[1]
DIGIT = {"7": 81, "8": 82, "9": 83, "5": 84, "4": 85, "6": 86, "1": 87, "2": 88, "3": 89, "0": 91}

# The entries' boxes on the screen (x0, y0, x1, y1), their raised frames
# included: the edit pop-up's (register and table names) and the message
# pop-up's (the other entries).
EDIT_BOX = (14, 141, 230, 167)
MESSAGE_BOX = (57, 141, 216, 167)
FRAME = 3   # the frame's lines on each side


def inside(box):
    x0, y0, x1, y1 = box
    return (x0 + FRAME, y0 + FRAME, x1 - FRAME, y1 - FRAME)


def ink_span(pixels, box):
    """The first and last column of the box, frame included, where the
    text's ink (black) stands in the rows inside the frame; None when none."""
    x0, y0, x1, y1 = box
    columns = [x for x in range(x0, x1 + 1)
               if any(pixels[y * WIDTH + x] == BLACK for y in range(y0 + FRAME, y1 - FRAME + 1))]
    return (columns[0], columns[-1]) if columns else None


def in_box(pixels, box, texts, font):
    """True when each of the texts stands inside the box in `font` and the
    ink keeps a clear pixel from the frame on both sides."""
    span = ink_span(pixels, box)
    if span is None or span[0] < box[0] + FRAME + 1 or span[1] > box[2] - FRAME - 1:
        return False
    return all(FONTS.find(pixels, p, font, BLACK, inside(box)) is not None for p in texts)


def shown(session, box, texts, font=1, keep=None):
    return until(lambda: in_box(screen_pixels(session, keep), box, texts, font), SECONDS)


def refusals(bench, since):
    return bench.fw.text()[since:].count("KEY NOT TAKEN: entry full")


def register_names(session):
    return [n.strip('"') for n in ask(session, "MEM:STAT:CAT?").split(",")]


def open_register(session, down):
    """Save/Recall with register 1 + `down` highlighted, its name's entry open."""
    press(session, LOCAL, SYSTEM, SAVE_RECALL)
    check("Save/Recall shows its list",
          until(lambda: FONTS.find(screen_pixels(session), "State2", 2, BLACK, SCREEN) is not None, SECONDS))
    press(session, *([DOWN] * down), EDIT_NAME)


def open_host_name(session, name):
    """The DHCP screen's host-name entry open on `name`."""
    set_up(session, "SYST:COMM:LAN:DHCP ON", 'SYST:COMM:LAN:HNAM "%s"' % name)
    press(session, LOCAL, SYSTEM, REMOTE_INTERFACES)
    check("the Remote Interfaces screen",
          until(lambda: FONTS.find(screen_pixels(session), "Remote Interfaces", 2, BLACK, SCREEN) is not None,
                SECONDS))
    press(session, DHCP_SCREEN)
    check("the DHCP screen",
          until(lambda: FONTS.find(screen_pixels(session), "Network - DHCP", 2, BLACK, SCREEN) is not None, SECONDS))
    press(session, SELECT)


class Benches:
    """The instrument on the clock at the kit's pace, and one at pace 1 for
    the pop-ups that stand for a time, each started on first use."""

    def __init__(self, program):
        self.program, self._kit, self._timed = program, None, None

    @property
    def kit(self):
        if self._kit is None:
            self._kit = Bench(self.program, files={"sensors.conf": SENSORS}, heads="A")
        return self._kit

    @property
    def timed(self):
        if self._timed is None:
            self._timed = Bench(self.program, ports=(RAW, CONTROL, HTTP), files={"sensors.conf": SENSORS}, heads="A",
                                pace=1)
        return self._timed

    def recover(self):
        for bench in (self._kit, self._timed):
            if bench is not None:
                bench.recover()

    def close(self):
        for bench in (self._kit, self._timed):
            if bench is not None:
                bench.close()


@CASES.case("a register's name holds 14 characters, inside its box")
def register_name(benches):
    bench = benches.kit
    visa = bench.visa()
    open_register(visa, 2)
    check("register 3's name in its entry", shown(visa, EDIT_BOX, ["tate3"], keep="register_entry.png"))
    since = len(bench.fw.text())
    press(visa, *[DIGIT[d] for d in "123456789012345"])
    check("8 of 15 digits fill the entry to 14 characters, inside its box",
          shown(visa, EDIT_BOX, ["12345678", "tate3"], keep="register_entry_typed.png"))
    check("each of the 7 digits past them is told", until(lambda: refusals(bench, since) == 7, SECONDS),
          refusals(bench, since))
    press(visa, ENTER)
    check("Enter stores the 14 characters", until(lambda: register_names(visa)[3] == "12345678State3", SECONDS),
          register_names(visa))


@CASES.case("the host name entry takes characters up to 14")
def host_name_room(benches):
    bench = benches.kit
    visa = bench.visa()
    open_host_name(visa, "abcdefghijkl")
    check("the host name in its entry", shown(visa, MESSAGE_BOX, ["bcdefghijkl"], keep="host_entry.png"))
    since = len(bench.fw.text())
    press(visa, INSERT_CHAR, INSERT_CHAR)
    check("Insert Char twice: 14 characters, inside the box",
          shown(visa, MESSAGE_BOX, ["a", "bcdefghijkl"], keep="host_entry_14.png"))
    check("taken without a refusal", refusals(bench, since) == 0)
    press(visa, INSERT_CHAR)
    check("a third is told", until(lambda: refusals(bench, since) == 1, SECONDS), refusals(bench, since))
    press(visa, ENTER)
    check("Enter stores the 14 characters",
          until(lambda: ask(visa, "SYST:COMM:LAN:HNAM?").strip('"') == "aAAbcdefghijkl", SECONDS),
          ask(visa, "SYST:COMM:LAN:HNAM?"))


@CASES.case("a host name wider than the box in the entry's font stays inside it")
def wide_host_name(benches):
    visa = benches.kit.visa()
    open_host_name(visa, "m" * 14)
    check("drawn inside the box in the smaller font",
          shown(visa, MESSAGE_BOX, ["m" * 13], font=2, keep="host_entry_wide.png"))
    press(visa, CANCEL)


def web_pixels(bench, keep):
    """The screen as the web server's /display.bmp gives it (RGB pixels),
    kept as `keep` (a PNG) in DUO_E2E_KEEP_SCREENS."""
    import io
    import urllib.request
    from PIL import Image
    data = urllib.request.urlopen("http://127.0.0.1:%d/display.bmp" % bench.port(HTTP), timeout=30).read()
    image = Image.open(io.BytesIO(data)).convert("RGB")
    folder = os.environ.get("DUO_E2E_KEEP_SCREENS")
    if folder:
        image.save(os.path.join(folder, keep))
    return list(image.getdata())


def pop_up_while(bench, visa, code, keep):
    """Presses `code` with SYST:KEY, whose session waits while the key is
    handled (and the pop-up stands), and reads the screen meanwhile where
    no SCPI session is needed, from the web server: True once the attention
    pop-up's "entry full" and "key not taken" show."""
    visa.write("SYST:KEY %d" % code)

    def told():
        pixels = web_pixels(bench, keep)
        return all(any(FONTS.find(pixels, t, f, BLACK, SCREEN) is not None for f in (1, 2))
                   for t in ("entry full", "key not taken"))
    seen = until(told, SECONDS)
    visa.query("*OPC?")
    return seen


@CASES.case("a key the full entry cannot take shows so")
def full_entries(benches):
    bench = benches.timed
    visa = bench.visa()
    preset = ask(visa, "SYST:COMM:LAN:HNAM?").strip('"')
    check("the preset host name has 14 characters (%r)" % preset, len(preset) == 14)
    open_host_name(visa, preset)
    check("the host name in its entry", shown(visa, MESSAGE_BOX, [preset[1:]]))
    check("Insert Char on the full host name: entry full, key not taken",
          pop_up_while(bench, visa, INSERT_CHAR, "host_entry_full.png"))
    press(visa, ENTER)
    check("the host name stays", ask(visa, "SYST:COMM:LAN:HNAM?").strip('"') == preset)

    open_register(visa, 0)
    keys(visa, [DIGIT[d] for d in "12345678"])
    check("register 1's entry full", shown(visa, EDIT_BOX, ["12345678", "tate1"]))
    check("a 9th digit: entry full, key not taken", pop_up_while(bench, visa, DIGIT["9"], "register_entry_full.png"))
    press(visa, ENTER)
    check("Enter stores the 14 characters", register_names(visa)[1] == "12345678State1", register_names(visa))


if __name__ == "__main__":
    sys.exit(CASES.main(lambda program, options: Benches(program)))
