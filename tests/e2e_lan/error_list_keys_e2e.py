#!/usr/bin/python3
"""The error list screen from the keys end to end.

    error_list_keys_e2e.py DUOFW

Starts DUOFW on a fresh state folder; over PyVISA on the raw socket
"FOO:BAR" goes in twice (two -113 errors queued), then the keys 68
(System), 77 (Error List) and 75 (Next): the list window's first line reads
"-113: " and SYST:ERR? answers 0,"No error", the screen having taken both
errors off the queue.  With ERROR_LIST_IMAGE set in the environment the
screen image read last is written to that file.
"""
import io
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from duo_e2e.bench import Bench  # noqa: E402
from duo_e2e.cases import Cases, check  # noqa: E402
from duo_e2e.instrument import RAW  # noqa: E402
from duo_e2e.panel import keys  # noqa: E402
from duo_e2e.scpi import block, pillow_or_skip, until, visa_or_skip  # noqa: E402
from screen_text import ScreenFonts  # noqa: E402

visa_or_skip()
Image = pillow_or_skip()

CASES = Cases()
IMAGE = os.environ.get("ERROR_LIST_IMAGE")
BLACK = (0, 0, 0)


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
    keys(inst, (68, 77, 75))
    fonts = ScreenFonts()
    # The list's first line, under the window's title (the second line of
    # an entry starts lower).
    first_line = (0, 45, 235, 83)
    check("the list window's first line reads -113: ",
          until(lambda: fonts.find(screen(inst), "-113: ", 2, BLACK, first_line) is not None, 30))
    answer = inst.query("SYST:ERR?").strip()
    check("SYST:ERR? 0, \"No error\"", answer.startswith("+0,") and "No error" in answer, answer)


if __name__ == "__main__":
    sys.exit(CASES.main(lambda program, options: Bench(program, ports=(RAW,), heads="A")))
