#!/usr/bin/python3
"""What the console prints of the normal course of work, end to end: the
console is duofw's standard output, read whole.

    console_lines_e2e.py DUOFW

A wexel head on A with a pulse train (1 ms period, 100 us wide, 0 dBm).
Checks:
  - the start logs no key before any is pressed: no "not recognised" line
    and no line of key 255 (the keyboard's empty first read);
  - with the trace on, the board leaves the pulse slots of its transition
    reply that hold no pulse empty on every trace fetch: the console says
    nothing of them (no "PulseDuration=" line) while TRAC1:MEAS:PULS:DUR?
    reads the 100 us pulse;
  - the numeric keypad's keys (81 to 92), pressed with SYST:KEY into an
    entry that takes them, log no "not recognised" line.
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))

from duo_e2e.sensors import WEXEL_PULSE_A  # noqa: E402
from duo_e2e.bench import Bench  # noqa: E402
from duo_e2e.cases import Cases, check  # noqa: E402
from duo_e2e.panel import keys  # noqa: E402
from duo_e2e.scpi import ask, set_up, until, visa_or_skip  # noqa: E402

visa_or_skip()
CASES = Cases()
SECONDS = 60
SENSORS = WEXEL_PULSE_A
LOCAL, CHANNEL, DOWN = 65, 69, 97
KEYPAD = range(81, 93)
CANCEL = 73   # the entry menu's first key


@CASES.case("no key logged at the start")
def start(bench):
    bench.visa()   # started, and the head found
    text = bench.fw.text()
    logged = [line for line in text.splitlines() if "not recognised" in line or "key 255" in line]
    check("no key logged before any is pressed", logged == [], logged[:3])


@CASES.case("a pulse train's empty pulse slots")
def empty_slots(bench):
    inst = bench.visa()
    since = len(bench.fw.text())
    # Two pulses in the 2 ms trace, which starts 100 us before the trigger:
    # eight of the ten pulse slots empty on every fetch.
    set_up(inst, "SENS1:DET:FUNC NORM", "TRIG1:SOUR INT1", "TRIG:SEQ1:LEV -10", "SENS1:TRAC:TIME 2E-3",
           "SENS1:TRAC:OFFS:TIME -1E-4", "INIT1:CONT ON", "DISP:WIND1:FORM TRAC", "DISP:WIND1:SEL1")
    inst.query("*OPC?")
    durations = []
    check("TRAC1:MEAS:PULS:DUR? reads the 100 us pulse", until(
        lambda: durations.append(float(ask(inst, "TRAC1:MEAS:PULS:DUR?"))) or abs(durations[-1] - 1e-4) < 2e-6,
        SECONDS), durations[-3:])
    printed = bench.fw.text()[since:]
    check("no PulseDuration= line", "PulseDuration=" not in printed,
          f"{printed.count('PulseDuration=')} lines, the first: "
          + printed[printed.find("PulseDuration="):][:80])


@CASES.case("the keypad's keys in an entry")
def keypad(bench):
    inst = bench.visa()
    since = len(bench.fw.text())
    # Channel, Down: the channel set-up's frequency field, whose entry the
    # first digit opens.
    keys(inst, [LOCAL, CHANNEL, DOWN] + list(KEYPAD) + [CANCEL])
    printed = bench.fw.text()[since:]
    check("no key logged as not recognised", "not recognised" not in printed,
          [line for line in printed.splitlines() if "not recognised" in line][:3])


if __name__ == "__main__":
    sys.exit(CASES.main(lambda program, options: Bench(program, files={"sensors.conf": SENSORS}, heads="A")))
