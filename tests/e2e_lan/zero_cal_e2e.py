#!/usr/bin/python3
"""Zero and calibration keep the reading right, end to end over the raw socket
with PyVISA.

    zero_cal_e2e.py DUOFW

Starts DUOFW with a fresh state folder and drifts channel A's kesto head
(+20000 counts of zero, +3 % sensitivity, sensors.conf): the -10 dBm reading
leaves its 0.02 dB.  With the head on the power reference, CAL1:ALL? zeroes
and calibrates and answers 0; back on the input at -10 dBm, 1 GHz and with
SENS1:FREQ 1e9, FETC1? reads -10.00 +- 0.02 dB, and still does after DUOFW
restarts on the same state folder with no new calibration.

Exit 77 (skipped) when PyVISA or pyvisa-py is not installed.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from duo_e2e.bench import Bench  # noqa: E402
from duo_e2e.cases import Cases, check  # noqa: E402
from duo_e2e.instrument import replace_file  # noqa: E402
from duo_e2e.scpi import errors, set_up, until, visa_or_skip  # noqa: E402

visa_or_skip()
CASES = Cases()

DRIFT = "zero_shift = 20000\nsensitivity = 1.03\n"


def set_input_a(state_dir, text):
    """Channel A's drifted kesto head and what reaches it (sensors.conf)."""
    replace_file(os.path.join(state_dir, "sensors.conf"), "[A]\nhead = kesto\n" + DRIFT + text)


def reading(inst):
    """FETC1?'s reading; None while the channel has none (FETCh? then answers
    nothing and queues -230, as while the head is being set up after a start:
    *OPC? answers in any case)."""
    answer = inst.query("FETC1?;*OPC?").strip().split(";")
    try:
        return float(answer[0]) if len(answer) == 2 else None
    except ValueError:
        return None


def steady_near(inst, dbm, tolerance, seconds=60):
    """FETC1? reads `dbm` within `tolerance`, twice in a row, within the time."""
    def twice():
        a, b = reading(inst), reading(inst)
        return a is not None and b is not None and abs(a - dbm) <= tolerance and abs(b - dbm) <= tolerance
    return until(twice, seconds)


def first_run(inst, state_dir):
    set_input_a(state_dir, "power = -10\nfrequency = 1e9\n")
    set_up(inst, "SENS1:FREQ 1e9")
    check("the drifted head leaves its 0.02 dB",
          until(lambda: (r := reading(inst)) is not None and abs(r + 10.0) > 0.1), reading(inst))

    set_input_a(state_dir, "source = reference\n")
    check("on the reference, off until the calibration, the head reads no power",
          until(lambda: (r := reading(inst)) is not None and r < -40.0), reading(inst))
    inst.write("*CLS")   # readings asked for while the head was set up queued -230
    answer = inst.query("CAL1:ALL?").strip()
    check("CAL1:ALL? on the reference answers 0", answer.lstrip("+") == "0", answer)
    check("the calibration leaves no error", errors(inst) == [])

    set_input_a(state_dir, "power = -10\nfrequency = 1e9\n")
    check("back on the input FETC1? reads -10.00 +- 0.02 dB", steady_near(inst, -10.0, 0.02), reading(inst))


def second_run(inst, state_dir):
    check("after a restart FETC1? still reads -10.00 +- 0.02 dB", steady_near(inst, -10.0, 0.02),
          reading(inst))


@CASES.case("zero and calibration")
def first(bench):
    first_run(bench.visa(), bench.state_dir)
    bench.stop("first run ends cleanly")


CASES.case("after a restart")(lambda bench: second_run(bench.visa(), bench.state_dir))


if __name__ == "__main__":
    # A zero and calibration take a while on a loaded machine.
    sys.exit(CASES.main(lambda program, options: Bench(program, visa_timeout=180000)))
