#!/usr/bin/python3
"""The CW path's service tests on the range calibrator, against the board
model's written law of the CW front end (MbCwLaw in platform/motherboard.h).

    cw_path_laws_e2e.py DUOFW

Starts DUOFW with no heads and sets channel A's front end through
motherboard.conf before each test, over the raw socket:
  - DIAG:BIST:CW:SETT? 2000000 with a time constant tau: STR?'s results
    before the attenuator went in are the calibrator's level, those after
    it lie on the law's step response one chop apart (the board model makes
    each chop at its own time), the answer is what the settling reference
    computes from them and lies within two result periods of tau ln 100,
    and the input attenuator is out afterwards (its bit of the routing word);
  - SERV:BIST:CW1:LIN on a linear path whose amplifier ratio moves from 100
    to 100.5 after the test's zero has calibrated it: the reference
    reproduces PERR? and LIN:PERR? from CDAC? and MEAS?; every counted error
    is within 0.1 % but that of the step where MRANG? changes, which is the
    ratio's -0.5 % within 0.1;
  - SERV:BIST:CW1:LIN with a compression of 0.5 at full scale: the figure
    is above 1 % and each counted error within 0.1 points of the law's
    prediction.  A step's error shows only the difference between its own
    compression and its neighbour's, so 2 % at full scale would show as
    0.05 % at most (at the sweep's top, a quarter of full scale).
The references are plain Python: the tests' formulas on the data the
instrument returns, and the model's law to predict that data.
"""
import math
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from duo_e2e.bench import Bench  # noqa: E402
from duo_e2e.cases import Cases, check  # noqa: E402
from duo_e2e.scpi import block  # noqa: E402

CASES = Cases()
WAIT = 900  # seconds a test's reply may take (a sweep takes about a minute unloaded)

# The board model's law (platform/motherboard.h).
COUNTS_PER_CODE = 117.5
ATTENUATION = 153.7
CHOP_SECONDS = 179 / 78125  # T-Series chop period
FIRST_COUNTED = 37  # the service sweep's errors that count, steps 37 to 90
SETTLING_CODE = 2000000
TAU = 0.002  # s: the results leave the band four chops after the step, settled long before result 40
COMPRESSION = 0.5  # at full scale: a figure of about 1.3 %


def law(compression=0.0, ratio=100.0, tau=0.0):
    """motherboard.conf lines setting every key of channel A's CW law."""
    return (f"cw_compression_a = {compression}\ncw_gain_ratio_a = {ratio}\ncw_time_constant_a = {tau}\n"
            "cw_noise_a = 0\ncw_seed_a = 1\n")


def level(code, atten=False):
    """The calibrator's level, a fraction of full scale."""
    return code * COUNTS_PER_CODE / 2 ** 31 / (ATTENUATION if atten else 1.0)


def compressed(x, c):
    return x * (1 - c * abs(x))


# ---- the settling test's steps 7 to 11 ----------------------------------------------------

RATE = 436.0
PERIOD = 0.0022935779816513763
NONE = 9.91e37


def settling_time(r):
    top = sum(r[0:34]) / 34
    base = sum(r[40:100]) / 60
    upper = base + (top - base) / 100
    lower = base - (top - base) / 100
    s = next((i for i in range(99, 33, -1) if r[i] > upper or r[i] < lower), 0)
    if s == 0:
        return NONE
    t = ((s + 1) - 34.5) / RATE
    if s == 34:
        return t
    if r[s] < lower:
        step, breach = r[s + 1] - r[s], lower - r[s]
    else:
        step, breach = r[s] - r[s + 1], r[s] - upper
    return t - (PERIOD - breach / step / RATE)


def chops_into_step(r, code, tau):
    """How many chop periods after the step, by the law, each result from
    34 on lies, while it is at least 1/1000 of the step from the base."""
    top, base = level(code), level(code, True)
    return [-tau / CHOP_SECONDS * math.log((v - base) / (top - base)) for v in r[34:] if v - base > 1e-3 * (top - base)]


# ---- the service sweep's errors -----------------------------------------------------------

def step_errors(codes, meas):
    """Errors of steps 2 to 90 (element i - 2; element 89 stays 0) and the
    figure over the counted steps."""
    errors = [0.0] * 90
    hi = lo = 0.0
    for i in range(2, 91):
        rc = codes[i] / codes[i - 1]
        errors[i - 2] = (meas[i] / meas[i - 1] - rc) / rc * 100
        if i >= FIRST_COUNTED:
            hi, lo = max(hi, errors[i - 2]), min(lo, errors[i - 2])
    return errors, max(hi, -lo)


def predicted_readings(codes, compression, lower_gain=1.0, ranges=None):
    """MEAS? by the law: each step's reading minus the zero level's (0), the
    high-gain path's (meter range 1) scaled by `lower_gain`, its true ratio
    against the calibrated one."""
    readings = [compressed(level(k), compression) for k in codes]
    if ranges is not None:
        readings = [v * (lower_gain if ranges[i] == 1 else 1.0) for i, v in enumerate(readings)]
    return [v - readings[0] for v in readings]


def doubles(data):
    return list(struct.unpack(f">{len(data) // 8}d", data))


def sweep(fw, c, during=None):
    """SERV:BIST:CW1:LIN, with `during` run once the test has read its zero
    level (its calibration done, its steps not begun); the blocks after it.
    duofw is stopped as it prints the zero level and goes on once `during`
    has replaced a state file: the steps that count are over in well under
    a second of the host's time at the tests' pace, which a host too loaded
    to react at once would otherwise let the sweep reach."""
    mark = len(fw.text())
    stopped = fw.stop_at_line("zero level", since=len(fw.output)) if during is not None else None
    c.send(b"SERV:BIST:CW1:LIN\n")
    if during is not None:
        check("zero level read", stopped.wait(WAIT), fw.text()[mark:][-2000:])
        during()
    check("sweep ran", c.query("*OPC?\n") == b"+1\n")
    e = c.query("SYST:ERR?\n")
    check("sweep without error", e.startswith(b"+0,"), e)
    codes = list(struct.unpack(">91i", block(c, b"DIAG:BIST:CW:LIN:AOUT:CDAC?\n")))
    meas = doubles(block(c, b"DIAG:BIST:CW:LIN:AOUT:MEAS?\n"))
    perr = doubles(block(c, b"DIAG:BIST:CW:LIN:AOUT:PERR?\n"))
    ranges = list(block(c, b"DIAG:BIST:CW:LIN:AOUT:MRANG?\n"))
    figure = float(c.query("SERV:BIST:CW1:LIN:PERR?\n"))
    return codes, meas, perr, ranges, figure


def reproduced(name, codes, meas, perr, figure):
    """The reference's errors and figure from CDAC? and MEAS? are PERR? and
    LIN:PERR?; its errors."""
    errors, worst = step_errors(codes, meas)
    check(f"{name}: PERR? reproduced", all(abs(a - b) <= 1e-9 for a, b in zip(errors, perr)),
          [(i, a, b) for i, (a, b) in enumerate(zip(errors, perr)) if abs(a - b) > 1e-9][:5])
    check(f"{name}: LIN:PERR? reproduced", abs(figure - worst) <= 1e-6 * max(1.0, worst), (figure, worst))
    return errors


def settling_run(c):
    """One DIAG:BIST:CW:SETT?: its answer and STR?'s results."""
    answer = float(c.query(f"DIAG:BIST:CW:SETT? {SETTLING_CODE}\n".encode()))
    e = c.query("SYST:ERR?\n")
    check("settling without error", e.startswith(b"+0,"), e)
    return answer, doubles(block(c, b"DIAG:BIST:CW:STR?\n"))


def settling_rows(fw, c):
    check("time constant set", fw.replace_board_conditions(law(tau=TAU)))
    # The firmware times its results by the time base it reads at each chop;
    # on the simulated clock every chop comes at its own time, however loaded
    # the host, so the first run gives one result a chop.
    answer, r = settling_run(c)
    n = chops_into_step(r, SETTLING_CODE, TAU)
    top = level(SETTLING_CODE)
    check("the calibrator's level before the step", all(abs(v - top) <= 1e-6 * top for v in r[:34]), r[:34])
    check("one result a chop on the step response", len(n) >= 2 and
          all(abs(x - (k + 1)) <= 0.01 for k, x in enumerate(n)), n)
    reference = settling_time(r)
    check("answer is the reference's", abs(answer - reference) <= 1e-8 + 1e-6 * abs(reference), (answer, reference))
    check("answer within two results of tau ln 100", abs(answer - TAU * math.log(100)) <= 2 / RATE,
          (answer, TAU * math.log(100)))
    routing = int(c.query(b"DIAG:HW:PEEK:HWORD? #H400000D0\n"))
    check("attenuator out afterwards", routing & 0x20 == 0, hex(routing))


def ratio_rows(fw, c):
    """A linear path whose amplifiers drift from the calibrated 100 to 100.5."""
    check("linear law set", fw.replace_board_conditions(law()))
    drifted = []
    codes, meas, perr, ranges, figure = sweep(
        fw, c, lambda: drifted.append(fw.replace_board_conditions(law(ratio=100.5))))
    check("ratio moved during the sweep", drifted == [True])
    errors = reproduced("drifted ratio", codes, meas, perr, figure)
    check("element 89 not written", perr[89] == 0.0)
    switch = [i for i in range(FIRST_COUNTED, 91) if ranges[i] != ranges[i - 1]]
    check("one range switch among the counted steps", len(switch) == 1, ranges)
    if len(switch) != 1:
        return
    j = switch[0]
    others = [errors[i - 2] for i in range(FIRST_COUNTED, 91) if i != j]
    check("linear: other counted errors within 0.1 %", max(abs(v) for v in others) <= 0.1, others)
    predicted, _ = step_errors(codes, predicted_readings(codes, 0.0, 1.005, ranges))
    check("switch step shows the ratio", abs(errors[j - 2] - predicted[j - 2]) <= 0.1 and
          abs(abs(errors[j - 2]) - 0.5) <= 0.1, (j, errors[j - 2], predicted[j - 2]))


def compression_rows(fw, c):
    check("compression set", fw.replace_board_conditions(law(compression=COMPRESSION)))
    codes, meas, perr, ranges, figure = sweep(fw, c)
    errors = reproduced("compression", codes, meas, perr, figure)
    check("compression reported above 1 %", figure > 1.0, figure)
    predicted, _ = step_errors(codes, predicted_readings(codes, COMPRESSION))
    off = [(i, errors[i - 2], predicted[i - 2]) for i in range(FIRST_COUNTED, 91)
           if abs(errors[i - 2] - predicted[i - 2]) > 0.1]
    check("errors follow the law within 0.1 points", not off, off[:5])


CASES.case("settling")(lambda bench: settling_rows(bench.fw, bench.raw()))
CASES.case("a drifted ratio")(lambda bench: ratio_rows(bench.fw, bench.raw()))
CASES.case("compression")(lambda bench: compression_rows(bench.fw, bench.raw()))


if __name__ == "__main__":
    no_heads = "[A]\nhead = none\n[B]\nhead = none\n"
    sys.exit(CASES.main(lambda program, options: Bench(program, raw_wait=WAIT, files={"sensors.conf": no_heads})))
