"""A USB power sensor on channel C end to end over the raw socket with
PyVISA: once sensors.conf plugs it, the device condition register shows
its sensor-connected bit (bit 7), a window showing channel C reads the
sensor's input, a new input level in sensors.conf is read in its turn,
MEASure? of channel C asks the sensor, a table of the sensor's own takes
lists sent through the meter (its transcript in the state folder shows
the texts the meter sent), a channel offset and that table as the cal
factor at the channel's frequency move the reading by what they are
worth, and pulling the sensor clears the bit.

    usb_channel_e2e.py <path of duofw>

Exit 77 (skipped) when PyVISA or pyvisa-py is not installed.
"""
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from duo_e2e.bench import Bench  # noqa: E402
from duo_e2e.cases import Cases, check  # noqa: E402
from duo_e2e.instrument import replace_file  # noqa: E402
from duo_e2e.scpi import errors, head_on, set_up, until, visa_or_skip  # noqa: E402

visa_or_skip()
CASES = Cases()
SECONDS = 30


def write_conf(fw, text):
    replace_file(os.path.join(fw.state_dir, "sensors.conf"), text)


def condition(inst):
    return int(inst.query("STAT:DEV:COND?"))


def sensor_transcript(fw):
    try:
        with open(os.path.join(fw.state_dir, "usb_sensor_C.log")) as f:
            return f.read().splitlines()
    except FileNotFoundError:
        return []


def reads(inst, dbm):
    try:
        return abs(float(inst.query("FETC1?")) - dbm) <= 0.02
    except ValueError:
        return False


@CASES.case("plugged")
def plugged(bench):
    inst = bench.visa()
    check("no sensor on C at first", not head_on(inst, "C"), repr(condition(inst)))
    write_conf(bench.fw, "[A]\nhead = kesto\n[C]\nhead = usb\npower = -10\n")
    check("plugging it sets the condition bit", until(lambda: head_on(inst, "C"), SECONDS),
          repr(condition(inst)))


@CASES.case("the link polls the sensor")
def polled(bench):
    # The link waits for the sensor's own zero (*OPC?), then polls it.
    check("the link polls the sensor", until(lambda: "> INIT:CONT?" in sensor_transcript(bench.fw), SECONDS),
          "\n".join(sensor_transcript(bench.fw)[-20:]))
    transcript = sensor_transcript(bench.fw)
    check("after the sensor's *OPC?", "> *OPC?" in transcript[:transcript.index("> INIT:CONT?")], "")


@CASES.case("a window on channel C")
def window(bench):
    inst = bench.visa()
    inst.write('CALC1:MATH "(SENS3)"')
    check("window 1 shows channel C", errors(inst) == [], "")
    check("window 1 reads the sensor's -10 dBm", until(lambda: reads(inst, -10.0), SECONDS),
          inst.query("FETC1?"))
    write_conf(bench.fw, "[A]\nhead = kesto\n[C]\nhead = usb\npower = -20\n")
    check("and follows its input to -20 dBm", until(lambda: reads(inst, -20.0), SECONDS),
          inst.query("FETC1?"))
    answer = inst.query("FETC1? DEF,DEF,(@3)")
    check("FETC1? of channel C reads -20 dBm", abs(float(answer) + 20.0) <= 0.02, repr(answer))
    answer = inst.query("MEAS1? DEF,DEF,(@3)")
    check("MEAS1? of channel C reads -20 dBm", abs(float(answer) + 20.0) <= 0.02, repr(answer))
    check("MEASure? gives no error", errors(inst) == [], "")


@CASES.case("the sensor's own table")
def sensor_table(bench):
    inst = bench.visa()
    # A table of the sensor's own, edited through the meter.
    set_up(inst, 'MEM:USB:TABL:SEL "TABLE1"', "MEM:USB:TABL:FREQ 50 MHZ,1.5 GHZ", "MEM:USB:TABL:GAIN 98.5,97")
    transcript = sensor_transcript(bench.fw)
    for line in ("> MEM:TABL:FREQ 50.000MHz,1.500GHz", "> MEM:TABL:GAIN 98.5,97.0"):
        check(f"the sensor's transcript holds {line!r}", line in transcript, "\n".join(transcript[-20:]))


@CASES.case("corrections")
def corrections(bench):
    inst = bench.visa()
    # The corrections the meter sends take effect in the sensor's
    # readings: a 3 dB channel offset, then the table's 80 % at
    # 50 MHz as a cal factor; switched off, the reading is back.
    measured = lambda: float(inst.query("MEAS1? DEF,DEF,(@3)"))  # noqa: E731
    inst.write("SENS3:FREQ 50 MHZ")
    inst.write("MEM:USB:TABL:GAIN 80,97")
    plain = measured()
    inst.write("SENS3:CORR:GAIN2 3")
    offset = measured()
    check("a 3 dB offset on C raises its reading 3 dB", abs(offset - plain - 3.0) <= 0.02, (plain, offset))
    inst.write("SENS3:CORR:CSET2 'TABLE1'")
    inst.write("SENS3:CORR:CSET2:STAT ON")
    check("the corrections are taken", errors(inst) == [], "")
    fdo = float(inst.query("SENS3:CORR:FDOF?"))
    check("the sensor's offset at 50 MHz is the table's 80 %", abs(fdo - 80.0) < 1e-6, fdo)
    both = measured()
    check("the 80 % cal factor raises it by 0.97 dB more",
          abs(both - offset - 10 * math.log10(100 / 80)) <= 0.02, (plain, offset, both))
    inst.write("SENS3:CORR:GAIN2:STAT OFF")
    inst.write("SENS3:CORR:CSET2:STAT OFF")
    off = measured()
    check("switched off, the reading is the plain one again", abs(off - plain) <= 0.02, (plain, off))
    check("and no error", errors(inst) == [], "")


@CASES.case("pulled")
def pulled(bench):
    inst = bench.visa()
    inst.write('CALC1:MATH "(SENS1)"')
    write_conf(bench.fw, "[A]\nhead = kesto\n[C]\nhead = none\n")
    check("pulling it clears the bit", until(lambda: not head_on(inst, "C"), SECONDS),
          repr(condition(inst)))
    check("no errors at the end", errors(inst) == [], "")


if __name__ == "__main__":
    # A reading of channel C waits for the link's next poll of the sensor,
    # which a sanitizer build on a loaded machine can take long for.
    sys.exit(CASES.main(lambda program, options: Bench(program, visa_timeout=90000)))
