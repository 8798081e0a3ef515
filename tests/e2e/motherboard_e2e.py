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
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from duo_e2e.bench import Bench  # noqa: E402
from duo_e2e.cases import Cases, check  # noqa: E402
from duo_e2e.instrument import RAW, Duofw  # noqa: E402

CASES = Cases()
SET_MHZ = 777
MAGIC = 0x12345678


def frequency_mhz(bench):
    return round(float(bench.raw().ask("SENS:FREQ?")) / 1e6)


def nvram_words(bench):
    head = bench.read("nvram.bin")[:8]
    return struct.unpack(">II", head) if len(head) == 8 else (None, None)


def on_fresh_folder(case):
    """`case(bench)` on a bench of its own, closed after it."""
    def run(program):
        bench = Bench(program, ports=(RAW,), shell=True)
        try:
            case(bench)
        finally:
            bench.close()
    return run


@CASES.case("fresh, then kept")
@on_fresh_folder
def fresh_then_kept(bench):
    default = frequency_mhz(bench)
    bench.raw().ask("SENS:FREQ %dMHZ;*OPC?" % SET_MHZ)
    bench.stop("fresh: SIGTERM ends duofw cleanly")
    check("fresh: presence word and magic key", nvram_words(bench) == (MAGIC, MAGIC), nvram_words(bench))
    check("fresh: 256 KB of NV RAM", len(bench.read("nvram.bin")) == 256 * 1024)
    check("second start: the setting is kept", frequency_mhz(bench) == SET_MHZ, frequency_mhz(bench))
    check("second start: no first power-up", "Restart network is completed." not in bench.fw.text())
    check("second start: the default was another", default != SET_MHZ)


@CASES.case("an earlier 512 KB store")
@on_fresh_folder
def earlier_512k_store(bench):
    tail = bytes(range(256)) * 1024
    bench.write("nvram.bin", b"\x5a" * (256 * 1024) + tail)
    bench.raw()
    bench.stop()
    data = bench.read("nvram.bin")
    check("the file keeps its length", len(data) == 512 * 1024)
    check("the part beyond the NV RAM is untouched", data[256 * 1024:] == tail)
    check("marked as initialised", nvram_words(bench) == (MAGIC, MAGIC), nvram_words(bench))


@CASES.case("shell")
@on_fresh_folder
def shell(bench):
    bench.raw()
    fw = bench.fw
    fw.type_line("MBDumpImage 32")
    check("dump done", fw.wait_for_line("DumpImage DONE", 60), fw.text()[-2000:])
    check("two rows of an erased flash", fw.text().count("F" * 32 + "\n") >= 2, fw.text()[-2000:])
    fw.type_line('MBFlashUpdate "image.bin"')
    check("flash error reported", fw.wait_for_line("MotherboardFlashCtrl: err = 0.", 60), fw.text()[-2000:])


@CASES.case("power-off")
@on_fresh_folder
def power_off(bench):
    bench.write("motherboard.conf", "ac = 0\nbattery = 1\nbattery_runtime = 0\nbattery_charge = 1\n")
    fw = Duofw(bench.program, [RAW], state_dir=bench.state_dir)
    try:
        code = fw.proc.returncode if fw.ended_within(120) else None
        check("the program ends by itself", code == 0, "exit %s\n%s" % (code, fw.text()[-3000:]))
        check("as on SIGTERM", "duofw: stopping (SIGTERM)" in fw.text(), fw.text()[-2000:])
    finally:
        fw.close()


if __name__ == "__main__":
    sys.exit(CASES.main())
