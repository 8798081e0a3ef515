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

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from duo_e2e.bench import Bench  # noqa: E402
from duo_e2e.cases import CannotStart, Cases, check  # noqa: E402
from duo_e2e.ftp import eeprom_with_login  # noqa: E402
from duo_e2e.instrument import FTP, RAW  # noqa: E402

CASES = Cases()
SET_MHZ = 777


def frequency_mhz(inst):
    return round(float(inst.ask("SENS:FREQ?")) / 1e6)


def error(inst):
    return inst.ask("SYST:ERR?").strip()


class GoodState:
    """A used instrument's state folder, made once: a frequency of its own,
    registers 1 to 3 saved; each case starts on a copy of it."""

    def __init__(self, program):
        self.program = program
        self.bench = Bench(program, ports=(RAW, FTP), raw_wait=30,
                           files={"eeprom.bin": eeprom_with_login("meter", "Kill5afe")})
        self.default = None

    def copy(self):
        """A bench on a copy of the good state."""
        if self.default is None:
            self.make()
        bench = Bench(self.program, ports=(RAW, FTP), raw_wait=30)
        shutil.copytree(self.bench.state_dir, bench.state_dir, dirs_exist_ok=True)
        return bench

    def make(self):
        try:
            inst = self.bench.raw()
        except CannotStart as e:
            raise CannotStart("the good state: " + str(e))
        default = frequency_mhz(inst)
        for reg in (1, 2, 3):
            inst.ask("SENS:FREQ %dMHZ;*SAV %d;*OPC?" % (100 + reg, reg))
        inst.ask("SENS:FREQ %dMHZ;*OPC?" % SET_MHZ)
        check("good state: no error", error(inst).startswith("+0"))
        self.bench.stop("good state: SIGTERM ends duofw cleanly")
        self.default = default

    def close(self):
        self.bench.close()


def register_path(folder, reg):
    return os.path.join(folder, "tffs", "save", "state", "%02d" % reg)


def cut(path, size):
    with open(path, "r+b") as f:
        f.truncate(size)


def case_intact(fw, inst, folder, default):
    check("the frequency is kept over a restart", frequency_mhz(inst) == SET_MHZ)
    for reg in (1, 2, 3):
        inst.send("*RCL %d\n" % reg)
        check("*RCL %d" % reg, frequency_mhz(inst) == 100 + reg and error(inst).startswith("+0"))


def damage_registers(folder):
    cut(register_path(folder, 3), 0)
    cut(register_path(folder, 2), os.path.getsize(register_path(folder, 2)) // 2)


def case_registers(fw, inst, folder, default):
    # An empty file has not even the version block; a cut one fails its checksum.
    for reg, detail in ((2, "storage fault"), (3, "saved state version is not supported")):
        inst.send("*CLS;*RCL %d\n" % reg)
        e = error(inst)
        check("*RCL %d of a damaged file is -314 %s" % (reg, detail), e.startswith("-314") and detail in e, e)
        check("the damaged register changes nothing", frequency_mhz(inst) == SET_MHZ)
    inst.send("*CLS;*RCL 1\n")
    check("the intact register recalls", frequency_mhz(inst) == 101 and error(inst).startswith("+0"))
    inst.ask("SENS:FREQ 303MHZ;*SAV 3;*OPC?")
    inst.ask("SENS:FREQ 1MHZ;*RCL 3;*OPC?")
    check("a new save mends the register", frequency_mhz(inst) == 303 and error(inst).startswith("+0"))


def damage_nvram(folder):
    cut(os.path.join(folder, "nvram.bin"), 4096)


def case_nvram(fw, inst, folder, default):
    check("settings back to their defaults", frequency_mhz(inst) == default,
          "%d MHz, default %d MHz" % (frequency_mhz(inst), default))
    inst.send("*RCL 1\n")
    check("the registers are still there", frequency_mhz(inst) == 101 and error(inst).startswith("+0"))


def damage_eeprom(folder):
    cut(os.path.join(folder, "eeprom.bin"), 300)


def case_eeprom(fw, inst, folder, default):
    check("the frequency is kept", frequency_mhz(inst) == SET_MHZ)
    with open(os.path.join(folder, "eeprom.bin"), "rb") as f:
        image = f.read()
    check("the chip's size again, the rest erased",
          len(image) == 1024 and image[300:512].count(b"\xff") > 100, len(image))


def damage_register_names(folder):
    path = os.path.join(folder, "tffs", "save", "state", "StateConfiguration")
    size = os.path.getsize(path)
    with open(path, "r+b") as f:
        f.write(b"\0" * size)


def case_register_names(fw, inst, folder, default):
    # The log task prints its lines after the instrument already answers.
    check("logged", fw.wait_for_line("StateConfiguration is damaged", 60), fw.text()[-3000:])
    e = error(inst)
    check("reported as -315", e.startswith("-315"), e)
    for reg in (1, 2, 3):
        inst.send("*RCL %d\n" % reg)
        e = error(inst)
        check("*RCL %d recalls" % reg, frequency_mhz(inst) == 100 + reg and e.startswith("+0"),
              e)
    check("the names are the defaults", inst.ask("MEM:STAT:DEF? 'State1'").strip() == "+1")


def eeprom_damage(data):
    def damage(folder):
        with open(os.path.join(folder, "eeprom.bin"), "wb") as f:
            f.write(data)
    return damage


def case_eeprom_blank(fw, inst, folder, default):
    check("the factory boot table written, the file named",
          fw.wait_for_line("eeprom.bin holds no boot table (erased or damaged): the factory table is written", 60),
          fw.text()[-3000:])
    check("the frequency is kept", frequency_mhz(inst) == SET_MHZ)


def case_sensor_range(fw, inst, folder, default):
    mark = len(fw.text())
    with open(os.path.join(folder, "sensors.conf"), "w") as f:
        f.write("[A]\nhead = kesto\npower = 1e308\n")
    check("refused with its key and value",
          fw.wait_for_line("sensors.conf line 3: power = 1e308 is outside", 60, since=mark), fw.text()[-3000:])


STALE = ["tffs/save/state/.03~new-Ab12Cd", "tffs/.upload.bin~new-000000"]
KEPT = ["tffs/.hidden", "tffs/notes~new-Ab12Cd"]


def damage_temporaries(folder):
    os.makedirs(os.path.join(folder, "tffs", "save", "state"), exist_ok=True)
    for name in STALE + KEPT:
        with open(os.path.join(folder, name), "wb") as f:
            f.write(b"half written")


def case_temporaries(fw, inst, folder, default):
    check("removed", not any(os.path.exists(os.path.join(folder, n)) for n in STALE))
    check("other files kept", all(os.path.exists(os.path.join(folder, n)) for n in KEPT))
    inst.send("*RCL 3\n")
    check("the register recalls", frequency_mhz(inst) == 103 and error(inst).startswith("+0"))


def damaged(damage, verify):
    """The case: `damage` done to a copy of the good state, duofw started on
    it, `verify(fw, inst, folder, default)`, a clean stop."""
    def run(good):
        bench = good.copy()
        try:
            if damage is not None:
                damage(bench.state_dir)
            verify(bench.fw, bench.raw(), bench.state_dir, good.default)
        finally:
            bench.close()
    return run


for name, damage, verify in (
        ("intact", None, case_intact),
        ("registers", damage_registers, case_registers),
        ("NV RAM cut", damage_nvram, case_nvram),
        ("EEPROM cut", damage_eeprom, case_eeprom),
        ("temporaries", damage_temporaries, case_temporaries),
        ("register names zeroed", damage_register_names, case_register_names),
        ("EEPROM erased", eeprom_damage(b"\xff" * 1024), case_eeprom_blank),
        ("EEPROM zeroed", eeprom_damage(b"\0" * 1024), case_eeprom_blank),
        ("EEPROM empty", eeprom_damage(b""), case_eeprom_blank),
        ("sensor input out of range", None, case_sensor_range)):
    CASES.case(name)(damaged(damage, verify))


if __name__ == "__main__":
    sys.exit(CASES.main(lambda program, options: GoodState(program)))
