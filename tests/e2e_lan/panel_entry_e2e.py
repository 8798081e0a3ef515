#!/usr/bin/python3
"""Front-panel value entry end to end: keys set what the commands set, the
Local key, and the menus as the screen images show them.

    panel_entry_e2e.py DUOFW

Each case starts DUOFW on a fresh state folder and talks PyVISA over the raw
socket.  A row of the entry table: after *RST its keys go in with SYST:KEY
(the keypad's codes: 87 one, 89 three, 91 zero, 92 the point, 84 five, 90
minus on an empty entry) and its query answers the row's value; then the
saved settings (the block of *LRN?) equal the ones after *RST and the
row's command:
  - RES 4, then 72, 76 (Display, Resolution): RES? 1 (wrapped), like RES 1;
  - 72, 77, 75 (Display, Units, W): UNIT1:POW? W, like UNIT1:POW W;
  - analog display, 72, 78, 74, 74 (Display, its second page, Analog
    Scaling, Max), "1", "0", 74 (dBm): ANAL:UPP? 10, like ANAL:UPP 10;
  - analog display, 72, 78, 74, 75 (Min), "-1.5", 74 (dBm): ANAL:LOW? -1.5;
  - analog display in W, Max, "3", 74 (mW): ANAL:UPP? 0.003, like
    ANAL:UPP 0.003; then Max, "3", Cancel leaves 0.003.
Ends crossed by a watts entry (analog display in W, its maximum 10 mW and
minimum 5 mW): Max, "3", mW leaves the minimum 0.01 dB below the new 3 mW
maximum, Min, "2", "0", mW the maximum 0.01 dB above the new 20 mW minimum.
Local: before a client talks, the System key from the panel FIFO acts;
once one has talked, FIFO keys log "KEYBOARD DISABLED"; 65 (Local) gives
the keys back and the next FIFO key acts.
Screens (HCOPy:SDUMp:DATA?, Pillow, the text reader of tests/support):
after *RST the summary column names channels A to D; 68 shows the
"Sys/Inputs" column with its four labels; with the display menu shown,
RES 2 marks "2" in the Resolution key's list as the keys' step does, and
with the units menu shown UNIT1:POW W marks its W key.
Refusals (a wexel head on A, on the clock at pace 1, the screen read from
/display.bmp while the key's SYST:KEY waits): in the measurement
configuration's Trace Ref Lvl 1 entry, which holds 14 characters (the
14 digits drawn in the smaller font that keeps them inside the box), a
fifteenth shows the attention pop-up "entry full / key not taken" (and
"KEY NOT TAKEN" on the console) and the entry keeps its 14; its % key then
refuses the value as out of range with "value out of range / previous
value retained", and the field shows 10.000 again.
"""
import io
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from duo_e2e.sensors import WEXEL_A  # noqa: E402
from duo_e2e.bench import Bench  # noqa: E402
from duo_e2e.cases import Cases, check  # noqa: E402
from duo_e2e.instrument import RAW  # noqa: E402
from duo_e2e.panel import key_read, key_taken, keys, write_key  # noqa: E402
from duo_e2e.scpi import block, error_texts, learned, pillow_or_skip, set_up, until, visa_or_skip  # noqa: E402
from screen_text import ScreenFonts  # noqa: E402

visa_or_skip()
Image = pillow_or_skip()

CASES = Cases()
BLACK, KEY_FACE = (0, 0, 0), (208, 208, 208)   # a label's pen; a marked choice is drawn in the key's face


# The softkey column: the title, then the keys 1 to 5 (x0, y0, x1, y1).
def key_region(key):
    return (236, 0, 319, 34) if key == 0 else (236, 35 + 44 * (key - 1), 319, 34 + 44 * key)


def fresh(program):
    return Bench(program, ports=(RAW,), shell=True, heads="A")


def on_fresh(program, body):
    bench = fresh(program)
    try:
        body(bench)
    finally:
        bench.close()


def reset(inst):
    inst.write("*RST")
    inst.query("*OPC?")


def entry_row(program, name, setup, codes, query, value, command):
    """The row's keys after *RST and its setup answer `value`; the saved
    settings then equal those after *RST, the setup and `command`."""
    def body(bench):
        inst = bench.visa()
        reset(inst)
        set_up(inst, *setup)
        keys(inst, codes)
        got = inst.query(query).strip()
        check(f"{name}: {query} {value}", float(got) == float(value) if value[0] in "+-0123456789" else got == value,
              got)
        by_keys = learned(inst)
        errors = error_texts(inst)
        check(f"{name}: no error", errors == [], errors)
        reset(inst)
        set_up(inst, *setup)
        inst.write(command)
        inst.query("*OPC?")
        by_command = learned(inst)
        differ = [i for i, (a, b) in enumerate(zip(by_keys, by_command)) if a != b]
        check(f"{name}: *LRN? as after {command}", by_keys == by_command,
              f"{len(by_keys)} and {len(by_command)} bytes, first differences at {differ[:8]}")
    on_fresh(program, body)


ANALOG = ["DISP:WIND1:FORM ANAL"]
MAX, MIN = [72, 78, 74, 74], [72, 78, 74, 75]


@CASES.case("the resolution key wraps from 4 to 1")
def resolution(program):
    entry_row(program, "resolution", ["DISP:WIND1:NUM1:RES 4"], [72, 76], "DISP:WIND1:NUM1:RES?", "1",
              "DISP:WIND1:NUM1:RES 1")


@CASES.case("the units menu's W key")
def units_watts(program):
    entry_row(program, "units", [], [72, 77, 75], "UNIT1:POW?", "W", "UNIT1:POW W")


@CASES.case("the analog maximum typed in dBm")
def analog_max(program):
    entry_row(program, "analog max", ANALOG, MAX + [87, 91, 74], "DISP:WIND1:ANAL:UPP?", "10",
              "DISP:WIND1:ANAL:UPP 10")


@CASES.case("the analog minimum typed in dBm")
def analog_min(program):
    entry_row(program, "analog min", ANALOG, MIN + [90, 87, 92, 84, 74], "DISP:WIND1:ANAL:LOW?", "-1.5",
              "DISP:WIND1:ANAL:LOW -1.5")


@CASES.case("the analog maximum typed in mW")
def analog_max_milliwatts(program):
    setup = ANALOG + ["UNIT1:POW W"]
    entry_row(program, "analog max mW", setup, MAX + [89, 74], "DISP:WIND1:ANAL:UPP?", "0.003",
              "DISP:WIND1:ANAL:UPP 0.003")

    def cancel(bench):
        inst = bench.visa()
        reset(inst)
        set_up(inst, *setup, "DISP:WIND1:ANAL:UPP 0.003")
        keys(inst, MAX + [89, 73])   # "3", Cancel
        got = inst.query("DISP:WIND1:ANAL:UPP?").strip()
        check("Cancel leaves the old maximum", float(got) == 0.003, got)
    on_fresh(program, cancel)


LIMIT_STEP = 1.0023028502   # 0.01 dB: how far apart the scale ends are kept


@CASES.case("the analog scale ends crossed by a watts entry")
def crossed_ends(program):
    setup = ANALOG + ["UNIT1:POW W", "DISP:WIND1:ANAL:UPP 0.01", "DISP:WIND1:ANAL:LOW 0.005"]
    rows = [("Max 3 mW under the minimum", MAX + [89, 74], 0.003, 0.003 / LIMIT_STEP),
            ("Min 20 mW over the maximum", MIN + [88, 91, 74], 0.02 * LIMIT_STEP, 0.02)]

    def body(bench):
        inst = bench.visa()
        for name, codes, upper, lower in rows:
            reset(inst)
            for c in setup:
                inst.write(c)
            keys(inst, codes)
            got = [float(inst.query(f"DISP:WIND1:ANAL:{end}?")) for end in ("UPP", "LOW")]
            check(f"{name}: the ends {upper:.9g} and {lower:.9g}",
                  all(abs(g - e) <= 1e-8 * e for g, e in zip(got, (upper, lower))), got)
            errors = error_texts(inst)
            check(f"{name}: no error", errors == [], errors)
    on_fresh(program, body)


@CASES.case("Local: the panel's keys while a client has talked")
def local(program):
    def body(bench):
        bench.fw.type_line("messOn")
        check("the panel's keys act before a client talks",
              key_read(bench, 81), bench.fw.text()[-2000:])
        inst = bench.visa()
        inst.query("*IDN?")
        check("a panel key once a client has talked is refused",
              key_taken(bench, "0x44", "KEYBOARD DISABLED"), bench.fw.text()[-2000:])
        write_key(bench, "0x41")   # Local
        check("Local gives the keys back", key_read(bench, 81),
              bench.fw.text()[-2000:])
    on_fresh(program, body)


def screen(inst):
    image = Image.open(io.BytesIO(block(inst, "HCOP:SDUM:DATA?")))
    image.load()
    return list(image.convert("RGB").getdata())


def shows(inst, fonts, texts, colour=BLACK):
    """Waits for a screen image on which each (text, region) is drawn."""
    found = []

    def all_there():
        pixels = screen(inst)
        found[:] = [t for t, r in texts if fonts.find(pixels, t, 2, colour, r) is None]
        return not found
    return until(all_there, 30), found


@CASES.case("the menus on the screen images")
def screens(program):
    def body(bench):
        fonts = ScreenFonts()
        inst = bench.visa()
        reset(inst)
        summary = [(f"Channel {c}", (236, 0, 319, 239)) for c in "ABCD"]
        ok, missing = shows(inst, fonts, summary)
        check("the initial menu shows the summary column", ok, missing)
        keys(inst, [68])
        system = [("Sys/Inputs", key_region(0)), ("Remote", key_region(1)), ("Tables", key_region(2)),
                  ("Save/", key_region(3)), ("Error", key_region(4))]
        ok, missing = shows(inst, fonts, system)
        check("68 shows the Sys/Inputs column and its labels", ok, missing)
        reset(inst)
        keys(inst, [72])
        resolution = key_region(3)
        ok, missing = shows(inst, fonts, [("Resolution", resolution)])
        check("the display menu's Resolution key", ok, missing)
        ok, _ = shows(inst, fonts, [("3", resolution)], KEY_FACE)
        check("after *RST its list marks 3", ok)
        inst.write("DISP:WIND1:NUM1:RES 2")
        ok, _ = shows(inst, fonts, [("2", resolution)], KEY_FACE)
        check("RES 2 marks 2", ok)
        check("and 3 no longer", fonts.find(screen(inst), "3", 2, KEY_FACE, resolution) is None)
        keys(inst, [76, 76, 76, 76])   # round to 2 again by the key
        ok, _ = shows(inst, fonts, [("2", resolution)], KEY_FACE)
        check("the keys' steps mark it the same way", ok)
        keys(inst, [77])
        watts = key_region(2)
        ok, missing = shows(inst, fonts, [("dBm/W", key_region(0)), ("W", watts)])
        check("the units menu with its W key", ok, missing)
        check("W not marked in dBm", fonts.find(screen(inst), "W", 2, KEY_FACE, watts) is None)
        inst.write("UNIT1:POW W")
        ok, _ = shows(inst, fonts, [("W", watts)], KEY_FACE)
        check("UNIT1:POW W marks W", ok)
        errors = error_texts(inst)
        check("no error", errors == [], errors)
    on_fresh(program, body)


# Refusals (their pop-ups, held while the key's command waits: read from the
# web server's /display.bmp, which no remote interface sees, on the clock
# at pace 1, so that the 2.5 and 3.75 s they stand outlast the reads).
HTTP = 80
WEXEL = WEXEL_A
MEAS_CONFIG = [65, 68, 78, 77]   # Local, System, its second page, Meas Config
PERCENT = 74                     # of the entry's menu
TYPED = "12345678901234"         # the fourteen characters an entry holds
DIGIT_KEYS = {"7": 81, "8": 82, "9": 83, "5": 84, "4": 85, "6": 86, "1": 87, "2": 88, "3": 89, "0": 91}


def web_pixels(bench):
    import urllib.request
    data = urllib.request.urlopen("http://127.0.0.1:%d/display.bmp" % bench.port(HTTP), timeout=30).read()
    return list(Image.open(io.BytesIO(data)).convert("RGB").getdata())


def pop_up_while(bench, inst, code, lines, seconds=30):
    """Presses `code` with SYST:KEY, whose answer waits for the key's
    handling, and reads the web screen meanwhile: True once an attention
    pop-up's lines `lines` show."""
    fonts = ScreenFonts()
    inst.write(f"SYST:KEY {code}")
    def found():
        pixels = web_pixels(bench)
        return all(any(fonts.find(pixels, t, f, BLACK, (0, 100, 236, 224)) is not None for f in (1, 2))
                   for t in lines)
    shown = until(found, seconds)
    inst.query("*OPC?")
    return shown


@CASES.case("refusals: a key the full entry cannot take, a value out of range")
def refusals(program):
    def body(bench):
        inst = bench.visa()
        fonts = ScreenFonts()
        def entry_shows(text):
            # In font 1, or font 2 once it is wider than the entry's box holds
            # in font 1 (the fourteen digits).
            def found():
                pixels = web_pixels(bench)
                return any(fonts.find(pixels, text, f, BLACK, (0, 100, 236, 224)) is not None for f in (1, 2))
            return until(found, 30)
        # Each key once the screen shows what the one before it did.
        keys(inst, MEAS_CONFIG[:1])
        for code, label in zip(MEAS_CONFIG[1:], ("Sys/Inputs", "Meas", "Trace Ref Lvl 1")):
            keys(inst, [code])
            until(lambda: fonts.find(web_pixels(bench), label, 2, BLACK, (0, 0, 319, 239)) is not None, 30)
        check("System, its second page, Meas Config: the measurement configuration",
              until(lambda: fonts.find(web_pixels(bench), "Trace Ref Lvl 1", 2, BLACK, (0, 16, 236, 120)), 30))
        for n in range(1, len(TYPED) + 1):
            keys(inst, [DIGIT_KEYS[TYPED[n - 1]]])
            if not entry_shows(TYPED[:n]):
                break
        check(f"the entry holds {TYPED}", entry_shows(TYPED))
        since = len(bench.fw.text())
        check("a fifteenth character: the attention pop-up says it is not taken",
              pop_up_while(bench, inst, DIGIT_KEYS["5"], ["entry full", "key not taken"]))
        check("and the console", "KEY NOT TAKEN: entry full" in bench.fw.text()[since:])
        check(f"the entry still holds {TYPED}", entry_shows(TYPED))
        check("%: the value is out of range, the pop-up says so",
              pop_up_while(bench, inst, PERCENT, ["value out of range", "previous value retained"]))
        check("and Trace Ref Lvl 1 shows the level before, 10.000",
              until(lambda: fonts.find(web_pixels(bench), "10.000", 2, BLACK, (100, 60, 200, 90)) is not None, 30))
    bench = Bench(program, ports=(RAW, HTTP), files={"sensors.conf": WEXEL}, heads="A", pace=1)
    try:
        body(bench)
    finally:
        bench.close()


if __name__ == "__main__":
    sys.exit(CASES.main())
