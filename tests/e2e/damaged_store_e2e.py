#!/usr/bin/python3
"""Start-up on a damaged store: what a kill or a power loss can leave of the
files written in place, and of register files written by a firmware that
still wrote them in place.

    damaged_store_e2e.py DUOFW

A good state folder is made first (a frequency set, registers 1 to 3 saved,
a file uploaded).  Each case starts DUOFW on a copy of it with one kind of
damage and checks that the instrument answers, treats the damage as a
damaged store, and ends cleanly on SIGTERM:
- register files empty or cut: *RCL gives -314 "Save/recall memory lost",
  the other registers recall, and a new *SAV mends the register;
- NV RAM file cut short (its contents lost, as with a flat battery): a first
  power-up, every setting back to its default;
- EEPROM image cut short: the missing bytes read as an erased chip;
- temporary files of interrupted replacements: removed, other files kept;
- register names file zeroed: logged, the names the defaults, every saved
  register recalls;
- EEPROM image erased, zeroed or empty: the factory boot table is written
  (logged with the file's name) and duofw starts;
- a sensor input outside what a head can be given (power = 1e308): refused
  with a log line naming key and value.
"""
import os
import shutil
import sys
import tempfile

from duofw_session import failures
from duofw_process import Duofw
from kill_storage_e2e import FTP, RAW, check, eeprom_with_login, open_answering

SET_MHZ = 777


def start(program, state_dir, first_power_up=False):
    fw = Duofw(program, [RAW, FTP], state_dir=state_dir)
    if first_power_up and not fw.wait_for_line("Restart network is completed.", 120):
        return fw, None
    return fw, open_answering(fw.port(RAW), fw)


def stop(fw, inst, name):
    if inst is not None:
        inst.close()
    problems = fw.stop()
    check(name + ": SIGTERM ends duofw cleanly", not problems, "\n".join(problems))
    fw.close()


def frequency_mhz(inst):
    return round(float(inst.query("SENS:FREQ?")) / 1e6)


def error(inst):
    return inst.query("SYST:ERR?").strip()


def make_good_state(program, folder):
    """A used instrument: a frequency of its own, registers 1 to 3 saved."""
    with open(os.path.join(folder, "eeprom.bin"), "wb") as f:
        f.write(eeprom_with_login())
    fw, inst = start(program, folder, first_power_up=True)
    if not check("good state: duofw answers", inst is not None, fw.text()[-3000:]):
        stop(fw, inst, "good state")
        return None
    default = frequency_mhz(inst)
    for reg in (1, 2, 3):
        inst.query("SENS:FREQ %dMHZ;*SAV %d;*OPC?" % (100 + reg, reg))
    inst.query("SENS:FREQ %dMHZ;*OPC?" % SET_MHZ)
    check("good state: no error", error(inst).startswith("+0"))
    stop(fw, inst, "good state")
    return default


def register_path(folder, reg):
    return os.path.join(folder, "tffs", "save", "state", "%02d" % reg)


def cut(path, size):
    with open(path, "r+b") as f:
        f.truncate(size)


def case_intact(fw, inst, folder, default):
    check("intact: the frequency is kept over a restart", frequency_mhz(inst) == SET_MHZ)
    for reg in (1, 2, 3):
        inst.write("*RCL %d" % reg)
        check("intact: *RCL %d" % reg, frequency_mhz(inst) == 100 + reg and error(inst).startswith("+0"))


def damage_registers(folder):
    cut(register_path(folder, 3), 0)
    cut(register_path(folder, 2), os.path.getsize(register_path(folder, 2)) // 2)


def case_registers(fw, inst, folder, default):
    # An empty file has not even the version block; a cut one fails its checksum.
    for reg, detail in ((2, "storage fault"), (3, "saved state version is not supported")):
        inst.write("*CLS;*RCL %d" % reg)
        e = error(inst)
        check("registers: *RCL %d of a damaged file is -314 %s" % (reg, detail), e.startswith("-314") and detail in e, e)
        check("registers: the damaged register changes nothing", frequency_mhz(inst) == SET_MHZ)
    inst.write("*CLS;*RCL 1")
    check("registers: the intact register recalls", frequency_mhz(inst) == 101 and error(inst).startswith("+0"))
    inst.query("SENS:FREQ 303MHZ;*SAV 3;*OPC?")
    inst.query("SENS:FREQ 1MHZ;*RCL 3;*OPC?")
    check("registers: a new save mends the register", frequency_mhz(inst) == 303 and error(inst).startswith("+0"))


def damage_nvram(folder):
    cut(os.path.join(folder, "nvram.bin"), 4096)


def case_nvram(fw, inst, folder, default):
    check("NV RAM cut: settings back to their defaults", frequency_mhz(inst) == default,
          "%d MHz, default %d MHz" % (frequency_mhz(inst), default))
    inst.write("*RCL 1")
    check("NV RAM cut: the registers are still there", frequency_mhz(inst) == 101 and error(inst).startswith("+0"))


def damage_eeprom(folder):
    cut(os.path.join(folder, "eeprom.bin"), 300)


def case_eeprom(fw, inst, folder, default):
    check("EEPROM cut: the frequency is kept", frequency_mhz(inst) == SET_MHZ)
    with open(os.path.join(folder, "eeprom.bin"), "rb") as f:
        image = f.read()
    check("EEPROM cut: the chip's size again, the rest erased",
          len(image) == 1024 and image[300:512].count(b"\xff") > 100, len(image))


def damage_register_names(folder):
    path = os.path.join(folder, "tffs", "save", "state", "StateConfiguration")
    size = os.path.getsize(path)
    with open(path, "r+b") as f:
        f.write(b"\0" * size)


def case_register_names(fw, inst, folder, default):
    # The log task prints its lines after the instrument already answers.
    check("register names zeroed: logged", fw.wait_for_line("StateConfiguration is damaged", 60), fw.text()[-3000:])
    e = error(inst)
    check("register names zeroed: reported as -315", e.startswith("-315"), e)
    for reg in (1, 2, 3):
        inst.write("*RCL %d" % reg)
        e = error(inst)
        check("register names zeroed: *RCL %d recalls" % reg, frequency_mhz(inst) == 100 + reg and e.startswith("+0"),
              e)
    check("register names zeroed: the names are the defaults", inst.query("MEM:STAT:DEF? 'State1'").strip() == "+1")


def eeprom_damage(data):
    def damage(folder):
        with open(os.path.join(folder, "eeprom.bin"), "wb") as f:
            f.write(data)
    return damage


def case_eeprom_blank(fw, inst, folder, default):
    check("EEPROM blank: the factory boot table written, the file named",
          fw.wait_for_line("eeprom.bin holds no boot table (erased or damaged): the factory table is written", 60),
          fw.text()[-3000:])
    check("EEPROM blank: the frequency is kept", frequency_mhz(inst) == SET_MHZ)


def case_sensor_range(fw, inst, folder, default):
    mark = len(fw.text())
    with open(os.path.join(folder, "sensors.conf"), "w") as f:
        f.write("[A]\nhead = kesto\npower = 1e308\n")
    check("sensor input out of range: refused with its key and value",
          fw.wait_for_line("sensors.conf line 3: power = 1e308 is outside", 60, since=mark), fw.text()[-3000:])


STALE = ["tffs/save/state/.03~new-Ab12Cd", "tffs/.upload.bin~new-000000"]
KEPT = ["tffs/.hidden", "tffs/notes~new-Ab12Cd"]


def damage_temporaries(folder):
    os.makedirs(os.path.join(folder, "tffs", "save", "state"), exist_ok=True)
    for name in STALE + KEPT:
        with open(os.path.join(folder, name), "wb") as f:
            f.write(b"half written")


def case_temporaries(fw, inst, folder, default):
    check("temporaries: removed", not any(os.path.exists(os.path.join(folder, n)) for n in STALE))
    check("temporaries: other files kept", all(os.path.exists(os.path.join(folder, n)) for n in KEPT))
    inst.write("*RCL 3")
    check("temporaries: the register recalls", frequency_mhz(inst) == 103 and error(inst).startswith("+0"))


CASES = [
    ("intact", None, case_intact, False),
    ("registers", damage_registers, case_registers, False),
    ("NV RAM cut", damage_nvram, case_nvram, True),
    ("EEPROM cut", damage_eeprom, case_eeprom, False),
    ("temporaries", damage_temporaries, case_temporaries, False),
    ("register names zeroed", damage_register_names, case_register_names, False),
    ("EEPROM erased", eeprom_damage(b"\xff" * 1024), case_eeprom_blank, False),
    ("EEPROM zeroed", eeprom_damage(b"\0" * 1024), case_eeprom_blank, False),
    ("EEPROM empty", eeprom_damage(b""), case_eeprom_blank, False),
    ("sensor input out of range", None, case_sensor_range, False),
]


def main():
    program = sys.argv[1]
    work = tempfile.mkdtemp(prefix="duofw-damaged-")
    try:
        good = os.path.join(work, "good")
        os.mkdir(good)
        default = make_good_state(program, good)
        if default is not None:
            for name, damage, verify, first_power_up in CASES:
                folder = os.path.join(work, name.replace(" ", "_"))
                shutil.copytree(good, folder)
                if damage is not None:
                    damage(folder)
                fw, inst = start(program, folder, first_power_up)
                if check(name + ": duofw answers", inst is not None, fw.text()[-3000:]):
                    verify(fw, inst, folder, default)
                stop(fw, inst, name)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("failed: " + ", ".join(failures) if failures else "all checks passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
