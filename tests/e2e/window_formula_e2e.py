#!/usr/bin/python3
"""A window set to a ratio or a difference by CALCulate:MATH or MEASure:RAT?
keeps it while FETCh? reads it, over the raw SCPI socket with PyVISA.

    window_formula_e2e.py DUOFW

Heads on A (-10 dBm) and B (-20 dBm): a plain FETCh? reads the window's
combination in the window's unit (the ratio in dB, the difference in dBm)
and leaves its expression alone; exit 77 (skipped) without PyVISA.
"""
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from duo_e2e.bench import Bench  # noqa: E402
from duo_e2e.cases import Cases, check  # noqa: E402
from duo_e2e.instrument import RAW  # noqa: E402
from duo_e2e.scpi import error_texts, visa_or_skip  # noqa: E402

visa_or_skip()
CASES = Cases()

SENSORS = """[A]
head = kesto
power = -10
[B]
head = kesto
power = -20
"""

A_W, B_W = 1e-4, 1e-5
# Expression, how it is set, the reading a plain FETCh? gives.
FORMULAS = (
    ('"(SENS1/SENS2)"', 'CALC1:MATH "(SENS1/SENS2)"', 10.0),
    ('"(SENS2/SENS1)"', 'CALC1:MATH "(SENS2/SENS1)"', -10.0),
    ('"(SENS1-SENS2)"', 'CALC1:MATH "(SENS1-SENS2)"', 10 * math.log10((A_W - B_W) / 1e-3)),
    ('"(SENS1/SENS2)"', "MEAS1:RAT?", 10.0),
)
READINGS = 6


@CASES.case("a formula's window keeps it while FETCh? reads it")
def formulas(bench):
    inst = bench.visa()
    inst.write("*CLS")
    for expression, how, reading in FORMULAS:
        if how.endswith("?"):
            inst.query(how)
        else:
            inst.write(how)
        kept, values = [], []
        for _ in range(READINGS):
            values.append(float(inst.query("FETC1?")))
            kept.append(inst.query("CALC1:MATH?").strip())
        check(f"{how}: the expression stays {expression}", set(kept) == {expression}, kept)
        check(f"{how}: FETC1? reads {reading:.2f}", all(abs(v - reading) < 0.05 for v in values), values)
    seen = error_texts(inst)
    check("no error on the way", seen == [], seen)
    inst.write('CALC1:MATH "(SENS1)"')
    check("back to A alone", abs(float(inst.query("FETC1?")) + 10) < 0.05)


if __name__ == "__main__":
    # A reading after a formula's change comes with the next measurement
    # cycle, which under the sanitizers on a loaded machine took over 10 s.
    sys.exit(CASES.main(lambda program, options: Bench(program, ports=(RAW,), files={"sensors.conf": SENSORS},
                                                       heads="AB", visa_timeout=60000)))
