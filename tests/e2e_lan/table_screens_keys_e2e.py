#!/usr/bin/python3
"""The register list and the correction-table lists from the keys end to end.

    table_screens_keys_e2e.py DUOFW

Starts DUOFW on a fresh state folder with a 622x-a head on A; over PyVISA on the raw socket the
keys go in by SYST:KEY and the screen comes back as HCOP:SDUM:DATA? PNGs,
read with Pillow and the display's glyphs:
- System (68), Save/Recall (76): the ten registers with their names, each
  "Available" as MEM:STAT:CAT? has them, register 1 highlighted; Up on it
  changes nothing; Down three times highlights register 4; Save and
  Confirm there, *RST and *RCL 4 bring the setting back, and the list
  shows register 4 "Used";
- register 4's name edited by keys (Edit Name, the keypad's backspace and
  Delete Char down to its last character, Insert Char's "A": "4A") is
  taken; the same edit with register 10 named "4A" is refused and
  MEM:STAT:CAT? keeps every name;
- System, Tables (75), Meter (74), Sensor Cal Tables (74): tables 0 to 9;
  Down ten times shows tables 5 to 14 with table 10 highlighted; table 7
  selected and switched on for channel A by SCPI turns its row "A";
- a point inserted into table 10 by keys (Edit, Insert, 1.5 GHz, 98 %)
  reads back by MEM:TABL as the same point sent by SCPI does, and the
  table's file is the one SCPI writes;
- System, Tables, Meter, Freq. Dep. Offset (75): the tables "A" to "J"; an
  offset of 3 dB inserted into table A by keys reads back as 3 dB (the
  panel's unit: the table holds a ratio of 10^0.3);
- with a USB sensor on C, its table from System, Tables, Sensor Ch C: its
  point moved to 5 GHz and a point inserted at 3 GHz send the sensor its
  frequencies and then its offsets, sorted and paired (usb_sensor_C.log);
- a preset while any of the three lists shows closes it.
With TABLE_SCREENS_IMAGES set to a folder, each screen image read last in
a case is written there.
"""
import hashlib
import io
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from duo_e2e.bench import Bench  # noqa: E402
from duo_e2e.cases import Cases, check  # noqa: E402
from duo_e2e.instrument import RAW  # noqa: E402
from duo_e2e.panel import keys  # noqa: E402
from duo_e2e.scpi import block, pillow_or_skip, set_up, until, visa_or_skip  # noqa: E402
from screen_text import ScreenFonts  # noqa: E402

visa_or_skip()
Image = pillow_or_skip()

CASES = Cases()
IMAGES = os.environ.get("TABLE_SCREENS_IMAGES")
BLACK = (0, 0, 0)   # a list's text; in inverse video its cell is black behind grey ink
UP, DOWN = 93, 97
DIGIT = {"0": 91, "1": 87, "3": 89, "5": 84, "8": 82, "9": 83, ".": 92}
FONTS = ScreenFonts()
SENSORS = "[A]\nhead = 622x-a\n"   # a head that takes the meter's cal-factor tables


def row(i, x0=0, x1=236):
    """The region of list row i (0 first), from x0 to x1."""
    return (x0, 41 + 15 * i, x1, 41 + 15 * i + 20)


STATUS = (170, 236)   # the channel-use and register-status column


def inverse(pixels, i):
    """Row i's name cell is in inverse video: mostly black behind its ink."""
    x0, y0, x1, y1 = 34, 46 + 15 * i, 60, 46 + 15 * i + 10
    black = sum(pixels[y * 320 + x] == BLACK for y in range(y0, y1) for x in range(x0, x1))
    return black > 0.5 * (x1 - x0) * (y1 - y0)


def highlighted(pixels, rows=10):
    return [i for i in range(rows) if inverse(pixels, i)]


def screen(inst, name):
    data = block(inst, "HCOP:SDUM:DATA?")
    if IMAGES:
        with open(os.path.join(IMAGES, name + ".png"), "wb") as f:
            f.write(data)
    image = Image.open(io.BytesIO(data))
    image.load()
    return list(image.convert("RGB").getdata())


def shows(inst, name, texts, lit):
    """Waits for a screen on which each (text, region) is drawn in black and
    only row `lit` is highlighted; what was missing on the last one."""
    missing = []

    def all_there():
        pixels = screen(inst, name)
        missing[:] = [t for t, r in texts if FONTS.find(pixels, t, 2, BLACK, r) is None]
        if highlighted(pixels) != [lit]:
            missing.append(("highlighted rows", highlighted(pixels)))
        return not missing
    return until(all_there, 30), missing


def table_files(bench, folder):
    """The digests of the table files under tffs/save/FOLDER, by name."""
    path = os.path.join(bench.state_dir, "tffs", "save", folder)
    digests = {}
    for name in sorted(os.listdir(path)):
        with open(os.path.join(path, name), "rb") as f:
            digests[name] = hashlib.sha256(f.read()).hexdigest()
    return digests


def typed(text):
    return [DIGIT[c] for c in text]


def fresh(inst):
    set_up(inst, "*RST", "*CLS")
    inst.query("*OPC?")


@CASES.case("the register list")
def registers(bench):
    inst = bench.visa()
    fresh(inst)
    names = [n.strip('"') for n in inst.query("MEM:STAT:CAT?").strip().split(",")]
    inst.write("UNIT1:POW W")
    keys(inst, (68, 76, UP))
    texts = [(names[r], row(r - 1)) for r in range(2, 11)]
    texts += [("Available", row(r - 1, *STATUS)) for r in range(1, 11)]
    ok, missing = shows(inst, "registers", texts, 0)
    check("ten registers Available as MEM:STAT:CAT? names them, register 1 highlighted", ok, missing)
    keys(inst, (DOWN, DOWN, DOWN))
    ok, missing = shows(inst, "register4", [(names[1], row(0))], 3)
    check("Down three times highlights register 4 only", ok, missing)
    keys(inst, (74, 74))   # Save, Confirm
    inst.write("*RST")
    check("*RST sets the unit back", inst.query("UNIT1:POW?").strip() == "DBM")
    inst.write("*RCL 4")
    check("*RCL 4 brings the saved unit back", inst.query("UNIT1:POW?").strip() == "W")
    keys(inst, (68, 76))
    ok, missing = shows(inst, "register4used", [("Used", row(3, *STATUS)), ("Available", row(2, *STATUS))], 0)
    check("the list shows register 4 Used", ok, missing)
    keys(inst, (DOWN,) * 12)
    ok, missing = shows(inst, "register10", [(names[1], row(0))], 9)
    check("Down stops on register 10", ok, missing)
    error = inst.query("SYST:ERR?").strip()
    check("no error", error.startswith("+0,"), error)


def register_names(inst):
    return [n.strip('"') for n in inst.query("MEM:STAT:CAT?").strip().split(",")]


@CASES.case("a register renamed by keys")
def register_renamed(bench):
    inst = bench.visa()
    fresh(inst)
    # Register 4, Edit Name; backspace and Delete Char leave one character
    # (the character wheel keeps one), Insert Char types "A" after it; Enter.
    rename = (68, 76, DOWN, DOWN, DOWN, 76) + (79,) * 20 + (76,) * 20 + (75, 74)
    names = register_names(inst)
    keys(inst, rename)
    renamed = register_names(inst)
    check("the name typed is taken", renamed == names[:4] + ["4A"] + names[5:], renamed)
    inst.write(f"MEM:STAT:DEF '{names[4]}',4")
    inst.write("MEM:STAT:DEF '4A',10")
    names = register_names(inst)
    keys(inst, rename + (73,))   # the entry starts again after the refusal: Cancel
    kept = register_names(inst)
    check("register 10's name refused for register 4, every name kept", kept == names, kept)
    error = inst.query("SYST:ERR?").strip()
    check("no error", error.startswith("+0,"), error)


@CASES.case("the cal-factor table list")
def cal_factor_tables(bench):
    inst = bench.visa()
    fresh(inst)
    keys(inst, (68, 75, 74, 74))
    ok, missing = shows(inst, "cftables", [(str(t), row(t, 0, 30)) for t in range(10)], 0)
    check("tables 0 to 9 listed, table 0 highlighted", ok, missing)
    keys(inst, (DOWN,) * 10)
    ok, missing = shows(inst, "cftables5", [("5", row(0, 0, 30)), ("14", row(9, 0, 30)), ("10", row(5, 0, 30)),
                                            ("off", row(5, *STATUS))], 5)
    check("Down from table 9 shows tables 5 to 14 with table 10 highlighted", ok, missing)
    catalogue = inst.query("MEM:CAT:TABL?").strip()
    names = [e.split(",")[0] for e in catalogue.split('"')[1::2]]
    inst.write(f'SENS1:CORR:CSET1:SEL "{names[7]}";:SENS1:CORR:CSET1:STAT ON')
    ok, missing = shows(inst, "cftablesA", [("A", row(2, *STATUS)), ("off", row(5, *STATUS))], 5)
    check("the row of the table channel A takes turns A while the list shows", ok, missing)
    error = inst.query("SYST:ERR?").strip()
    check("no error", error.startswith("+0,"), error)


@CASES.case("a cal-factor point inserted by keys")
def cal_factor_point(bench):
    inst = bench.visa()
    fresh(inst)
    before = table_files(bench, "cfTables")
    # The list, table 10 (the first empty one), Edit, Insert, 1.5 GHz, 98 %.
    keys(inst, (68, 75, 74, 74) + (DOWN,) * 10 + (74, 75, *typed("1.5"), 74, *typed("98"), 74))
    inst.write('MEM:TABL:SEL "CUSTOM_0"')
    by_keys = (inst.query("MEM:TABL:FREQ?").strip(), inst.query("MEM:TABL:GAIN?").strip())
    check("the table holds 1.5 GHz at 98 % beside its 100 % reference",
          by_keys == ("1.500000e+09", "1.000000e+02,9.800000e+01"), by_keys)
    after = table_files(bench, "cfTables")
    changed = [name for name in after if before.get(name) != after[name]]
    check("one table file changed", len(changed) == 1, changed)
    inst.write("MEM:CLE:TABL")
    inst.write("MEM:TABL:FREQ 1.5GHZ")
    inst.write("MEM:TABL:GAIN 100,98")
    by_scpi = (inst.query("MEM:TABL:FREQ?").strip(), inst.query("MEM:TABL:GAIN?").strip())
    check("the same point by SCPI reads back the same", by_scpi == by_keys, by_scpi)
    again = table_files(bench, "cfTables")
    check("and leaves the same file", [again.get(name) for name in changed] == [after[name] for name in changed])
    error = inst.query("SYST:ERR?").strip()
    check("no error", error.startswith("+0,"), error)


@CASES.case("the offset table list")
def offset_tables(bench):
    inst = bench.visa()
    fresh(inst)
    keys(inst, (68, 75, 74, 75))
    ok, missing = shows(inst, "fdotables", [(chr(ord("A") + t), row(t, 0, 30)) for t in range(10)], 0)
    check("tables A to J listed, A highlighted", ok, missing)
    keys(inst, (DOWN,) * 12)
    ok, missing = shows(inst, "fdotablesJ", [("A", row(0, 0, 30))], 9)
    check("Down stops on J", ok, missing)


@CASES.case("an offset point inserted by keys")
def offset_point(bench):
    inst = bench.visa()
    fresh(inst)
    # The list, table A, Edit, Insert, 1.5 GHz, 3 dB.
    keys(inst, (68, 75, 74, 75, 74, 75, *typed("1.5"), 74, *typed("3"), 74))
    inst.write('MEM:TABL:SEL "CUSTOM_A"')
    freq, gain = inst.query("MEM:TABL:FREQ?").strip(), inst.query("MEM:TABL:GAIN?").strip()
    check("the table holds 1.5 GHz", freq == "1.500000e+09", freq)
    check("at 3 dB", abs(float(gain) - 3) < 1e-6, gain)
    error = inst.query("SYST:ERR?").strip()
    check("no error", error.startswith("+0,"), error)


def sent_to_sensor(log, since):
    """The table commands the meter sent the USB sensor after offset `since` of its log."""
    with open(log) as f:
        text = f.read()[since:]
    return [line[2:] for line in text.splitlines() if line.startswith("> MEM:TABL:")]


@CASES.case("a USB sensor's offset table edited by keys")
def usb_sensor_table(bench):
    inst = bench.visa()
    fresh(inst)
    log = os.path.join(bench.state_dir, "usb_sensor_C.log")
    check("a USB sensor on C", bench.fw.replace_sensors(SENSORS + "[C]\nhead = usb\n"))
    check("its tables read", until(lambda: os.path.exists(log) and "MEM:CAT:TABL?" in open(log).read(), 60))
    # System, Tables, Sensor Ch C: its list, once the meter has the sensor
    # (the key does nothing before), showing the sensor's tables.
    def c_list():
        keys(inst, (68, 75, 75))
        return FONTS.find(screen(inst, "usb_c_list"), "TABLE2", 2, BLACK, (0, 41, 236, 200)) is not None
    check("channel C's table list", until(c_list, 60))
    since = os.path.getsize(log)
    # Edit; Down to the one point, Change, 5 GHz.
    keys(inst, (74, DOWN, 74, *typed("5"), 74))
    moved = []

    def sent_both(into, since):
        into[:] = sent_to_sensor(log, since)
        return any(c.startswith("MEM:TABL:GAIN ") for c in into)
    until(lambda: sent_both(moved, since), 30)
    check("the change sends the frequencies, then the offsets",
          moved[-4:][1::2] == ["MEM:TABL:FREQ 5.000GHz", "MEM:TABL:GAIN 100.0"], moved)
    since = os.path.getsize(log)
    # Insert 3 GHz at 90 %: it sorts before the point at 5 GHz.
    keys(inst, (75, *typed("3"), 74, *typed("90"), 74))
    inserted = []
    until(lambda: sent_both(inserted, since), 30)
    check("the frequencies sorted, then the offsets in the same order",
          inserted[-4:][1::2] == ["MEM:TABL:FREQ 3.000GHz, 5.000GHz", "MEM:TABL:GAIN 90.0, 100.0"], inserted)
    keys(inst, (77, 77))   # Done, Done
    check("the sensor on C taken away", bench.fw.replace_sensors(SENSORS))
    error = inst.query("SYST:ERR?").strip()
    check("no error", error.startswith("+0,"), error)


@CASES.case("a preset closes each list")
def preset_closes(bench):
    inst = bench.visa()
    lists = (("the register list", (68, 76), "Available", STATUS),
             ("the cal-factor list", (68, 75, 74, 74), "6221A", (0, 236)),
             ("the offset-table list", (68, 75, 74, 75), "CUSTOM_B", (0, 236)))
    for name, walk, text, columns in lists:
        fresh(inst)
        keys(inst, walk)
        ok, missing = shows(inst, name.replace(" ", "_"), [(text, (columns[0], 41, columns[1], 200))],
                            highlighted(screen(inst, "before"))[0])
        check(f"{name} shows", ok, missing)
        inst.write("SYST:PRES")
        inst.query("*OPC?")

        def gone():
            pixels = screen(inst, name.replace(" ", "_") + "_preset")
            return FONTS.find(pixels, text, 2, BLACK, (columns[0], 41, columns[1], 200)) is None \
                and not highlighted(pixels)
        check(f"after a preset {name} is gone, nothing highlighted", until(gone, 30))


if __name__ == "__main__":
    sys.exit(CASES.main(lambda program, options: Bench(program, ports=(RAW,), files={"sensors.conf": SENSORS},
                                                       heads="A")))
