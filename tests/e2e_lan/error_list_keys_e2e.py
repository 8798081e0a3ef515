#!/usr/bin/python3
"""The error list screen from the keys end to end.

    error_list_keys_e2e.py DUOFW

Starts DUOFW on a fresh state folder; over PyVISA on the raw socket
"FOO:BAR" goes in twice (two -113 errors queued), then the keys 68
(System), 77 (Error List) and 75 (Next): the list window's first line reads
"-113: " and SYST:ERR? answers 0,"No error", the screen having taken both
errors off the queue.  An error queued while the list shows "0: No error"
waits on the queue: the list stays as it is until Next (75) shows it.
With the list shown, *RST, SYST:PRES and the Preset key (98, 95 its first
choice, 74 Confirm) each take the list away: neither its title nor its text
is left over the measurement windows, and the channel summary stands beside
them.  With ERROR_LIST_IMAGE set in the environment
the screen image read last is written to that file; with
DUO_E2E_KEEP_SCREENS naming a folder, each preset's screens with the list
and after the preset are kept there.
"""
import io
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from duo_e2e.bench import Bench  # noqa: E402
from duo_e2e.cases import Cases, check  # noqa: E402
from duo_e2e.instrument import RAW  # noqa: E402
from duo_e2e.panel import keys  # noqa: E402
from duo_e2e.scpi import block, keep_screen, pillow_or_skip, until, visa_or_skip  # noqa: E402
from screen_text import ScreenFonts  # noqa: E402

visa_or_skip()
Image = pillow_or_skip()

CASES = Cases()
IMAGE = os.environ.get("ERROR_LIST_IMAGE")
BLACK = (0, 0, 0)
FONTS = ScreenFonts()
SCREEN, COLUMN = (0, 0, 319, 239), (236, 0, 319, 239)
# The list's first line, under the window's title (the second line of an
# entry starts lower).
FIRST_LINE = (0, 45, 235, 83)
SYSTEM, ERROR_LIST, NEXT = 68, 77, 75
PRESET, SELECT, CONFIRM = 98, 95, 74


def screen(inst):
    data = block(inst, "HCOP:SDUM:DATA?")
    if IMAGE:
        with open(IMAGE, "wb") as f:
            f.write(data)
    image = Image.open(io.BytesIO(data))
    image.load()
    return list(image.convert("RGB").getdata())


@CASES.case("the error list takes the queued errors")
def error_list(bench):
    inst = bench.visa()
    inst.write("FOO:BAR")
    inst.write("FOO:BAR")
    inst.query("*OPC?")
    keys(inst, (SYSTEM, ERROR_LIST, NEXT))
    check("the list window's first line reads -113: ", first_line_reads(inst, "-113: "))
    answer = inst.query("SYST:ERR?").strip()
    check("SYST:ERR? 0, \"No error\"", answer.startswith("+0,") and "No error" in answer, answer)
    keys(inst, (ERROR_LIST,))   # Done


def first_line_reads(inst, text):
    return until(lambda: FONTS.find(screen(inst), text, 2, BLACK, FIRST_LINE) is not None, 30)


def open_list(inst):
    """The error list from the measurement windows, the first entry shown."""
    keys(inst, (SYSTEM, ERROR_LIST))
    return until(lambda: FONTS.find(screen(inst), "ERROR LIST", 2, BLACK, SCREEN) is not None, 30)


@CASES.case("an error queued while the list shows waits for Next")
def queued_while_shown(bench):
    inst = bench.visa()
    inst.write("*CLS")
    check("the list shown", open_list(inst))
    check("with no error", first_line_reads(inst, "0: No error"))
    inst.write("FOO:BAR")
    inst.query("*OPC?")
    check("the list as it was", first_line_reads(inst, "0: No error"))
    keys(inst, (NEXT,))
    check("Next shows the error queued", first_line_reads(inst, "-113: "))
    keys(inst, (ERROR_LIST,))   # Done


def list_gone(pixels):
    return all(FONTS.find(pixels, t, 2, BLACK, SCREEN) is None for t in ("ERROR LIST", "Undefined header;")) and \
        all(FONTS.find(pixels, f"Channel {c}", 2, BLACK, COLUMN) is not None for c in "AB")


# name, what presets: the commands or the keys.
PRESETS = [
    ("*RST", ["*RST"], []),
    ("SYST:PRES", ["SYST:PRES"], []),
    ("the Preset key", [], [PRESET, SELECT, CONFIRM]),
]


@CASES.case("a preset takes the error list away")
def preset_takes_list(bench):
    inst = bench.visa()
    for name, commands, codes in PRESETS:
        file = name.replace(" ", "_").replace(":", "").replace("*", "")
        inst.write("FOO:BAR")
        inst.query("*OPC?")
        check(f"{name}: the list shown", open_list(inst) and first_line_reads(inst, "-113: "))
        keep_screen(inst, f"list_before_{file}")
        for c in commands:
            inst.write(c)
        keys(inst, codes)
        inst.query("*OPC?")
        check(f"{name}: the list gone, the windows and the summary back",
              until(lambda: list_gone(screen(inst)), 30))
        keep_screen(inst, f"list_after_{file}")
        inst.write("*CLS")


if __name__ == "__main__":
    sys.exit(CASES.main(lambda program, options: Bench(program, ports=(RAW,), heads="A")))
