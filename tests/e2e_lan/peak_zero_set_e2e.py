#!/usr/bin/python3
"""The peak-path zero-set test end to end over the raw socket, on paths
whose noise and moving zero follow the front end's written laws.

    peak_zero_set_e2e.py DUOFW

Starts DUOFW with a fresh state folder and no heads; sensors.conf gives the
board's own peak front end of channel A seeded noise on each gain path and a
zero that moves from one zero reading to the next (platform/peak_front_end.h:
+d and -d in turn, so that over N runs, N even, the zero means scatter by
d x sqrt(N / (N - 1)) of full scale), channel B neither.  After
DIAG:BIST:ZDEF 4, SERV:BIST:PEAK1:ZSET runs four zeros; a reference from the
test's figures (100 x the sample standard deviation of the runs' zero means,
100 x the root mean square of their standard deviations) and the laws
predicts the noise figures NOIS:HI? and :LO? (each path's rms) and the
zero-set figures ZSET:HI? and :LO? (the drift's scatter), within 10 %;
ZSET:NUM? is the larger zero-set figure, channel B's figures are left and A
is continuous again.  SERV:BIST:PEAK2:ZSET on B's quiet, fixed path then
gives figures of 0 and leaves A's.
"""
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from duo_e2e.bench import Bench  # noqa: E402
from duo_e2e.cases import Cases, check  # noqa: E402

CASES = Cases()
WAIT = 240  # seconds a reply may take: a zero-set test runs four zeros
RUNS = 4
NOISE_HI, NOISE_LO, SEED, DRIFT = 0.004, 0.002, 7, 0.01   # fractions of full scale
NOT_MEASURED = b"+9.99000000E+002\n"

SENSORS = ("[A]\nhead = none\n"
           f"peak_noise_high = {NOISE_HI}\npeak_noise_low = {NOISE_LO}\npeak_seed = {SEED}\n"
           f"peak_zero_drift = {DRIFT}\n"
           "[B]\nhead = none\n")


def error(c):
    return c.query("SYST:ERR?\n")


def figures(c, root):
    """The four peak-path figures of `root` (DIAG or DIAG2) in percent."""
    return {name: float(c.query(f"{root}:BIST:PEAK:{name}?\n"))
            for name in ("ZSET:HI", "ZSET:LO", "NOIS:HI", "NOIS:LO")}


def expected():
    """The laws' figures: the noise rms of each path; the sample standard
    deviation of RUNS zero readings alternating between +DRIFT and -DRIFT."""
    scatter = DRIFT * math.sqrt(RUNS / (RUNS - 1))
    return {"ZSET:HI": 100 * scatter, "ZSET:LO": 100 * scatter,
            "NOIS:HI": 100 * NOISE_HI, "NOIS:LO": 100 * NOISE_LO}


def continuous(c, root):
    """The channel's initiation mode in its state dump (lines of text, the
    sensor's position last)."""
    c.send(f"{root}:STAT?\n")
    dump = c.read_until(b"SENSOR POSITION:") + c.line()
    return b"\nMODE:               CONTINUOUS\n" in dump


def zero_set(c, n):
    c.send(f"SERV:BIST:PEAK{n}:ZSET\n".encode())
    check(f"PEAK{n} zero set ran", c.query("*OPC?\n") == b"+1\n")
    e = error(c)
    check(f"PEAK{n} zero set without error", e.startswith(b"+0,"), e)


@CASES.case("channel A's zero set")
def channel_a(bench):
    c = bench.raw()
    check("no zero set yet", c.query("SERV:BIST:PEAK1:ZSET:NUM?\n") == NOT_MEASURED)
    check("channel A continuous before", continuous(c, "DIAG"))
    c.send(f"DIAG:BIST:ZDEF {RUNS}\n".encode())
    check("count set", c.query("DIAG:BIST:ZDEF?\n") == f"+{RUNS}\n".encode())
    zero_set(c, 1)
    got, want = figures(c, "DIAG"), expected()
    for name in want:
        check(f"{name}? {got[name]:.5f} is the laws' {want[name]:.5f} within 10 %",
              abs(got[name] - want[name]) <= 0.1 * want[name])
    print(f"     channel A: {got}")
    number = float(c.query("SERV:BIST:PEAK1:ZSET:NUM?\n"))
    check("ZSET:NUM? is the larger zero-set figure", number == max(got["ZSET:HI"], got["ZSET:LO"]), (number, got))
    check("channel B's figure left", c.query("SERV:BIST:PEAK2:ZSET:NUM?\n") == NOT_MEASURED)
    check("channel A continuous again", continuous(c, "DIAG"))


@CASES.case("channel B's quiet path")
def channel_b(bench):
    c = bench.raw()
    got = figures(c, "DIAG")
    zero_set(c, 2)
    quiet = figures(c, "DIAG2")
    check("channel B's quiet path: figures of 0", all(v == 0.0 for v in quiet.values()), quiet)
    check("channel A's figures left", figures(c, "DIAG") == got)
    e = error(c)
    check("queue empty", e.startswith(b"+0,"), e)


if __name__ == "__main__":
    sys.exit(CASES.main(lambda program, options: Bench(program, raw_wait=WAIT, files={"sensors.conf": SENSORS})))
