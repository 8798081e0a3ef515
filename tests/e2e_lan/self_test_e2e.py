#!/usr/bin/python3
"""The instrument self test and the service diagnostics around it over the
raw socket with PyVISA.

    self_test_e2e.py DUOFW

Starts DUOFW (its simulated kesto head on channel A) with a fresh state
folder: *TST? passes with no error and no questionable bit 9, and the head
reads its -10 dBm again after the CW path checks; with the fan
failed in motherboard.conf it fails with -330 "Fan Fault", questionable
bit 9 and the fan's device condition bit 13, and passes again once the fan
is restored, clearing bit 13; two failures queue two errors with their own
texts.
Then the screen image (a BMP that a plain reader decodes as 320 x 240 at
8 bits a pixel), the diagnostic variable 13, and the confidence check typed
on the target shell with a key from the front panel, which traces a pass
on the power reference.
"""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from duo_e2e.bench import Bench  # noqa: E402
from duo_e2e.cases import Cases, check  # noqa: E402
from duo_e2e.instrument import replace_file  # noqa: E402
from duo_e2e.scpi import error_texts, set_up, until, visa_or_skip  # noqa: E402

visa_or_skip()
CASES = Cases()


def set_conditions(fw, **values):
    """Rewrites the named settings of motherboard.conf."""
    path = os.path.join(fw.state_dir, "motherboard.conf")
    with open(path) as f:
        lines = f.read().splitlines()
    out = []
    for line in lines:
        name = line.split("=")[0].strip()
        out.append(f"{name} = {values[name]}" if name in values else line)
    with open(path + ".new", "w") as f:
        f.write("\n".join(out) + "\n")
    os.replace(path + ".new", path)


def bmp_size(data):
    """Width, height and bits a pixel of a BMP file, read as any plain reader would."""
    if data[:2] != b"BM" or len(data) < 54:
        return None
    size, = struct.unpack_from("<I", data, 2)
    width, height, planes, bits = struct.unpack_from("<iiHH", data, 18)
    offset, = struct.unpack_from("<I", data, 10)
    if size != len(data) or offset + width * abs(height) * bits // 8 > len(data):
        return None
    return width, height, bits


def fan_volts(inst):
    return float(inst.query("DIAG:HW:MB:ADC? FAN"))


def battery_passes(inst):
    return int(inst.query("DIAG:BIST:RTCB:TEST?")) == 1


def read_again(inst, fan_failed, battery_low=False):
    """Waits until the motherboard has read motherboard.conf again (it does
    on its tick): the fan's and the battery's readings show the new
    settings, so that one *TST? then sees them."""
    return until(lambda: (fan_volts(inst) < 0.1) == fan_failed and battery_passes(inst) != battery_low)


def self_test(inst, fw):
    # A failed fan switches the instrument off two minutes on, which the
    # simulated clock reaches within seconds: the service bypass keeps it on.
    set_up(inst, "DIAG:SHUT:BYP ON", "*CLS")
    check("*TST? of a fresh meter passes", inst.query("*TST?").strip() == "+0")
    check("no error after it", error_texts(inst) == [])
    check("no questionable bit 9", int(inst.query("STAT:QUES:EVEN?")) & (1 << 9) == 0)
    reading = float(inst.query("FETC1?"))
    check("the head reads its -10 dBm again after the CW path check", abs(reading + 10.0) < 0.1, reading)

    set_conditions(fw, fan_failed=1)
    check("the fan reads as failed", read_again(inst, True))
    inst.write("*CLS")
    check("*TST? with the fan failed fails", inst.query("*TST?").strip() == "+1")
    e = error_texts(inst)
    check("one -330 Fan Fault", len(e) == 1 and e[0].startswith("-330,") and "Fan Fault" in e[0], e)
    check("questionable bit 9 set", int(inst.query("STAT:QUES:EVEN?")) & (1 << 9) != 0)
    check("device condition bit 13 (the fan) set", int(inst.query("STAT:DEV:COND?")) & (1 << 13) != 0)

    set_conditions(fw, fan_failed=0)
    check("the fan reads as running", read_again(inst, False))
    check("*TST? with the fan restored passes", inst.query("*TST?").strip() == "+0")
    check("without error", error_texts(inst) == [])
    check("and clears device condition bit 13", int(inst.query("STAT:DEV:COND?")) & (1 << 13) == 0)

    set_conditions(fw, fan_failed=1, rtc_battery_voltage=1000)
    check("the fan and the battery read as failed", read_again(inst, True, battery_low=True))
    check("*TST? with two faults fails", inst.query("*TST?").strip() == "+1")
    e = error_texts(inst)
    check("two -330 with their own texts",
          len(e) == 2 and "Fan Fault" in e[0] and "RTC Battery Fault" in e[1] and all(x.startswith("-330,") for x in e),
          e)
    set_conditions(fw, fan_failed=0, rtc_battery_voltage=3000)
    check("both read as mended", read_again(inst, False))
    check("and *TST? passes once both are mended", inst.query("*TST?").strip() == "+0")
    error_texts(inst)


def diagnostics(inst):
    inst.write("DIAG:DISP:BMP?")
    head = inst.read_bytes(7)
    check("the screen block's header is #577878", head == b"#577878", head)
    if head == b"#577878":
        image = inst.read_bytes(77878)
        check("a 320 x 240 BMP at 8 bits a pixel", bmp_size(image) == (320, 240, 8), bmp_size(image))
        check("the block ends the message", inst.read_bytes(1) == b"\n")
    inst.write("DIAG:SETV 13,1")
    check("DIAG:SETV? 13 answers 512", float(inst.query("DIAG:SETV? 13")) == 512.0)
    inst.write("DIAG:BIST:MUX 8")
    e = error_texts(inst)
    check("DIAG:BIST:MUX 8 is refused", len(e) == 1 and e[0].startswith("-224,"), e)


def on_reference(inst, fw):
    """Channel A's head connected to the power reference, once it reads the
    reference switched off (nothing)."""
    replace_file(os.path.join(fw.state_dir, "sensors.conf"), "[A]\nhead = kesto\nsource = reference\n")

    def reads_nothing():
        try:
            return float(inst.query("FETC1?")) < -60.0
        except ValueError:
            return False
    check("the head is on the switched-off reference", until(reads_nothing), error_texts(inst))


def confidence_check(fw):
    # The earlier cases' connection left the panel remote, which ignores its
    # keys: back to local first (the keys are pressed until one is taken).
    fw.type_line("SocketsRemoteGoToLocal")
    fw.type_line("messOn 2")
    fw.type_line("confidenceCheck")
    check("the check asks for a key", fw.wait_for_line("Press any key", 30), fw.text()[-2000:])
    panel = os.path.join(fw.state_dir, "panel")

    # The front panel's task takes keys too: press until the check has one.
    def pressed():
        with open(panel, "w") as f:
            f.write("NUMERIC_0\n")
        return "current measurement" in fw.text()
    check("the check takes a key", until(pressed, 60), fw.text()[-2000:])
    asked = fw.text().index("Press any key")
    check("the check traces a pass",
          until(lambda: "    Passed" in fw.text()[asked:], 60), fw.text()[asked:][-2000:])


CASES.case("the self test")(lambda bench: self_test(bench.visa(), bench.fw))
CASES.case("diagnostics")(lambda bench: diagnostics(bench.visa()))
CASES.case("on the power reference")(lambda bench: on_reference(bench.visa(), bench.fw))


@CASES.case("the confidence check")
def confidence(bench):
    bench.recover()
    confidence_check(bench.fw)


if __name__ == "__main__":
    # A *TST? takes minutes of instrument time: the CW path checks of both
    # channels, and the range calibrator's settling after a start.
    sys.exit(CASES.main(lambda program, options: Bench(program, shell=True, visa_timeout=400000, heads="A")))
