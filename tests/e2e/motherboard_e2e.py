#!/usr/bin/python3
"""The motherboard of a fresh instrument, end to end.

    motherboard_e2e.py DUOFW

- A fresh state folder is a factory-new instrument: the first start is a
  first power-up (the network is restarted with its factory settings), and
  once it ends nvram.bin holds the presence word and the magic key
  (0x12345678 at offsets 0 and 4) in a 256 KB NV RAM.
- A second start of the same program on that folder is neither a first
  power-up nor the first after a download: a setting made before is kept.
- An nvram.bin of 512 KB, as an earlier firmware left it, is read and kept
  whole.
- The target shell dumps the start of the configuration flash (an erased
  flash of a new board) and reports the flash's error code.
- With mains off and an empty battery in motherboard.conf the battery
  monitor's first poll powers the instrument off: the power-off bit ends
  the program as SIGTERM does (exit status 0).
"""
import os
import shutil
import struct
import sys
import tempfile

from duofw_session import failures
from duofw_process import Duofw
from kill_storage_e2e import RAW, check, open_answering

SET_MHZ = 777
MAGIC = 0x12345678


def start(program, state_dir, first_power_up):
    fw = Duofw(program, [RAW], state_dir=state_dir)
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


def nvram_words(folder):
    with open(os.path.join(folder, "nvram.bin"), "rb") as f:
        head = f.read(8)
    return struct.unpack(">II", head) if len(head) == 8 else (None, None)


def case_fresh_then_kept(program, folder):
    fw, inst = start(program, folder, first_power_up=True)
    if not check("fresh: a first power-up that answers", inst is not None, fw.text()[-3000:]):
        stop(fw, inst, "fresh")
        return
    default = frequency_mhz(inst)
    inst.query("SENS:FREQ %dMHZ;*OPC?" % SET_MHZ)
    stop(fw, inst, "fresh")
    check("fresh: presence word and magic key", nvram_words(folder) == (MAGIC, MAGIC), nvram_words(folder))
    check("fresh: 256 KB of NV RAM", os.path.getsize(os.path.join(folder, "nvram.bin")) == 256 * 1024)

    fw, inst = start(program, folder, first_power_up=False)
    if check("second start answers", inst is not None, fw.text()[-3000:]):
        check("second start: the setting is kept", frequency_mhz(inst) == SET_MHZ, frequency_mhz(inst))
        check("second start: no first power-up", "Restart network is completed." not in fw.text())
        check("second start: the default was another", default != SET_MHZ)
    stop(fw, inst, "second start")


def case_earlier_512k_store(program, folder):
    path = os.path.join(folder, "nvram.bin")
    tail = bytes(range(256)) * 1024
    with open(path, "wb") as f:
        f.write(b"\x5a" * (256 * 1024) + tail)
    fw, inst = start(program, folder, first_power_up=True)
    check("512 KB store: a first power-up that answers", inst is not None, fw.text()[-3000:])
    stop(fw, inst, "512 KB store")
    check("512 KB store: the file keeps its length", os.path.getsize(path) == 512 * 1024)
    with open(path, "rb") as f:
        f.seek(256 * 1024)
        check("512 KB store: the part beyond the NV RAM is untouched", f.read() == tail)
    check("512 KB store: marked as initialised", nvram_words(folder) == (MAGIC, MAGIC), nvram_words(folder))


def case_shell(program, folder):
    fw = Duofw(program, [RAW], state_dir=folder, shell=True)
    inst = open_answering(fw.port(RAW), fw)
    if check("shell: duofw answers", inst is not None, fw.text()[-3000:]):
        fw.type_line("MBDumpImage 32")
        check("shell: dump done", fw.wait_for_line("DumpImage DONE", 60), fw.text()[-2000:])
        check("shell: two rows of an erased flash", fw.text().count("F" * 32 + "\n") >= 2, fw.text()[-2000:])
        fw.type_line('MBFlashUpdate "image.bin"')
        check("shell: flash error reported", fw.wait_for_line("MotherboardFlashCtrl: err = 0.", 60), fw.text()[-2000:])
    stop(fw, inst, "shell")


def case_power_off(program, folder):
    with open(os.path.join(folder, "motherboard.conf"), "w") as f:
        f.write("ac = 0\nbattery = 1\nbattery_runtime = 0\nbattery_charge = 1\n")
    fw = Duofw(program, [RAW], state_dir=folder)
    try:
        code = fw.proc.wait(120)
    except Exception:
        code = None
    check("power-off: the program ends by itself", code == 0, "exit %s\n%s" % (code, fw.text()[-3000:]))
    check("power-off: as on SIGTERM", "duofw: stopping (SIGTERM)" in fw.text(), fw.text()[-2000:])
    fw.close()


def main():
    program = sys.argv[1]
    for case in (case_fresh_then_kept, case_earlier_512k_store, case_shell, case_power_off):
        folder = tempfile.mkdtemp(prefix="duofw-mb-")
        try:
            case(program, folder)
        finally:
            shutil.rmtree(folder, ignore_errors=True)
    for f in failures:
        print("FAILED:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
