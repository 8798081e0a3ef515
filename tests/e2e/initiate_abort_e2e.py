#!/usr/bin/python3
"""A single measurement started and aborted, end to end over the raw SCPI
socket with PyVISA (pyvisa-py backend).

    initiate_abort_e2e.py DUOFW

Starts DUOFW with a fresh state folder and a Kesto head on A, turns
continuous measuring off and checks:
  - INIT1;:ABOR1 then FETC1?: the aborted cycle leaves no result, and the
    fetch says so at once with -230 "Data corrupt or stale" (not a wait that
    ends in -310 "meas complete timed out");
  - a second ABOR1 with nothing running changes nothing: -230 again;
  - INIT1 after the abort: FETC1? reads the head's power.
Exit 77 (skipped) when PyVISA or pyvisa-py is not installed.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from duo_e2e.bench import Bench  # noqa: E402
from duo_e2e.cases import Cases, check  # noqa: E402
from duo_e2e.instrument import RAW  # noqa: E402
from duo_e2e.scpi import error_texts, errors, set_up, visa_or_skip  # noqa: E402

visa_or_skip()
CASES = Cases()
POWER = -10   # dBm
SENSORS = "[A]\nhead = kesto\npower = %s\n" % POWER


@CASES.case("a fetch after an aborted single measurement")
def fetch_after_abort(bench):
    inst = bench.visa()
    set_up(inst, "*CLS", "INIT1:CONT OFF;:UNIT1:POW DBM")
    for what, message in (("INIT1;:ABOR1", "INIT1;:ABOR1"), ("a second ABOR1", "ABOR1")):
        inst.write(message)
        inst.write("FETC1?")
        seen = errors(inst)
        check("%s, then FETC1?: stale data at once" % what, seen == [-230], seen)
    inst.write("INIT1")
    reading = float(inst.query("FETC1?"))
    check("INIT1 after the abort: FETC1? reads the head", abs(reading - POWER) < 0.5, reading)
    check("no error on the way", error_texts(inst) == [])


if __name__ == "__main__":
    sys.exit(CASES.main(lambda program, options: Bench(program, ports=(RAW,), heads="A",
                                                       files={"sensors.conf": SENSORS})))
