#!/usr/bin/python3
"""The right-hand column after a set-up screen's own back key, end to end.

    screen_exits_e2e.py DUOFW

Starts DUOFW with a kesto head on A and reads the screen as PNG
(HCOP:SDUM:DATA?), read with the committed glyphs
(tests/support/screen_text.py).  Each path opens a screen from the
measurement windows and leaves it by the back key of the screen itself:
  - Meas Setup (71, then 73);
  - Channel Setup (69, then 73);
  - Offsets (69, 77, then 73 to the channel set-up and 73 again);
  - System (68, then 73), which always came back;
after which the column beside the measurement windows is the channel
summary again ("Channel A" and "Channel B" in it).  Each path goes in once
by SYST:KEY and once through the panel's FIFO on a local meter: the Local
key first, each key's arrival read on the console, the screen with the
set-up shown read from the web server's /display.bmp (which no remote
interface sees) and the screen after the back keys over SCPI once they are
in, as a client's command makes the meter remote.  With
DUO_E2E_KEEP_SCREENS naming a folder, each path's screen with the set-up
shown and after its back key are kept there.
"""
import io
import os
import re
import sys
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))

from duo_e2e.bench import Bench  # noqa: E402
from duo_e2e.cases import Cases, check  # noqa: E402
from duo_e2e.instrument import RAW  # noqa: E402
from duo_e2e.panel import key_taken, press, write_key  # noqa: E402
from duo_e2e.scpi import pillow_or_skip, screen_pixels, until  # noqa: E402
from screen_text import ScreenFonts  # noqa: E402

Image = pillow_or_skip()

CASES = Cases()
SENSORS = "[A]\nhead = kesto\npower = -10\n"
BLACK = (0, 0, 0)
FONTS = ScreenFonts()
SECONDS = 30
COLUMN = (236, 0, 319, 239)       # the softkeys' or the summary's column
MEASUREMENT_AREA = (0, 0, 235, 239)
HTTP = 80                         # the instrument's web server
KEY_LINE = re.compile(r"display_keyPress: key (\d+)\b")

# The panel's key codes.
SYSTEM, CHANNEL_SETUP, MEAS_SETUP, LOCAL, PROBE = 68, 69, 71, 65, 81
BACK, OFFSETS = 73, 77            # the first softkey; the channel set-up's fourth

# name, the keys that open the screen, its title, the keys that leave it.
PATHS = [
    ("Meas Setup", [MEAS_SETUP], "Measurement Setup", [BACK]),
    ("Channel Setup", [CHANNEL_SETUP], "Channel A Setup", [BACK]),
    ("Offsets", [CHANNEL_SETUP, OFFSETS], "Channel A Offset Setup", [BACK, BACK]),
    ("System", [SYSTEM], None, [BACK]),
]


def summary_shown(pixels):
    return all(FONTS.find(pixels, f"Channel {c}", 2, BLACK, COLUMN) is not None for c in "AB")


def title_shown(pixels, title):
    if title is None:
        return FONTS.find(pixels, "Sys/Inputs", 2, BLACK, COLUMN) is not None
    return FONTS.find(pixels, title, 2, BLACK, MEASUREMENT_AREA) is not None


def file_name(route, name, step):
    return f"{route}_{name.replace(' ', '_').lower()}_{step}.png"


def screen_until(visa, condition, keep):
    """True once the screen shows `condition` (false when the time is up);
    the last picture kept under `keep`."""
    ok = until(lambda: condition(screen_pixels(visa)), SECONDS)
    screen_pixels(visa, keep=keep)
    return ok


def open_by_keys(visa, keys, title, keep):
    """The opening keys until the screen shows (the start-up's sensor
    summary takes the first keys)."""
    def shown():
        press(visa, *keys)
        return title_shown(screen_pixels(visa), title)
    ok = until(shown, SECONDS)
    screen_pixels(visa, keep=keep)
    return ok


@CASES.case("the summary column after each screen's back key, by SYST:KEY")
def by_command(bench):
    visa = bench.visa()
    check("the summary column at first", screen_until(visa, summary_shown, None))
    for name, keys, title, back in PATHS:
        check(f"{name} shown", open_by_keys(visa, keys, title, file_name("command", name, "shown")))
        press(visa, *back)
        check(f"{name}: the summary column back after its back key",
              screen_until(visa, summary_shown, file_name("command", name, "left")))


def web_screen(bench, keep):
    """The screen as the web server serves it (/display.bmp), which no
    remote interface sees: the meter stays local."""
    data = urllib.request.urlopen("http://127.0.0.1:%d/display.bmp" % bench.port(HTTP), timeout=30).read()
    image = Image.open(io.BytesIO(data))
    image.load()
    folder = os.environ.get("DUO_E2E_KEEP_SCREENS")
    if folder and keep:
        image.save(os.path.join(folder, keep))
    return list(image.convert("RGB").getdata())


def seen(bench, codes, since):
    """True once task FPAN has logged each of `codes` in turn after the
    first `since` characters of the console."""
    fw = bench.fw
    for code in codes:
        at = []

        def logged():
            m = KEY_LINE.search(fw.text(), since)
            while m is not None and int(m.group(1)) != code:
                m = KEY_LINE.search(fw.text(), m.end())
            at[:] = [m.end()] if m is not None else []
            return m is not None
        if not until(logged, SECONDS):
            return False
        since = at[0]
    return True


def panel_keys(bench, codes):
    """`codes` through the panel's FIFO on a local meter: the Local key,
    then the keypad's 7 (which the measurement windows leave alone) until
    FPAN sees it, as the keys come back with the display's next cycle after
    Local; then `codes`, true once FPAN has seen each of them in turn."""
    write_key(bench, f"0x{LOCAL:02X}")
    if not key_taken(bench, f"0x{PROBE:02X}", f"display_keyPress: key {PROBE}"):
        return False
    return panel_keys_as_local(bench, codes)


def panel_keys_as_local(bench, codes):
    """`codes` through the panel's FIFO on a meter that is local; true once
    FPAN has seen each of them in turn and none was refused."""
    since = len(bench.fw.text())
    for code in codes:
        write_key(bench, f"0x{code:02X}")
    return seen(bench, codes, since) and "KEYBOARD DISABLED" not in bench.fw.text()[since:]


@CASES.case("the summary column after each screen's back key, from the panel")
def from_panel(bench):
    visa = bench.visa()
    bench.fw.type_line("messOn")   # the console's line of each key FPAN sees
    check("the summary column at first", screen_until(visa, summary_shown, None))
    for name, keys, title, back in PATHS:
        check(f"{name}: the panel's keys taken", panel_keys(bench, keys), bench.fw.text()[-2000:])
        check(f"{name} shown", until(lambda: title_shown(web_screen(bench, None), title), SECONDS))
        web_screen(bench, file_name("panel", name, "shown"))
        check(f"{name}: the back keys taken", panel_keys_as_local(bench, back), bench.fw.text()[-2000:])
        check(f"{name}: the summary column back after its back key",
              screen_until(visa, summary_shown, file_name("panel", name, "left")))


if __name__ == "__main__":
    sys.exit(CASES.main(lambda program, options: Bench(program, ports=(RAW, HTTP), files={"sensors.conf": SENSORS},
                                                        heads="A", shell=True)))
