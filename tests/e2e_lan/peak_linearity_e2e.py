#!/usr/bin/python3
"""The peak-path linearity test end to end over the raw socket.

    peak_linearity_e2e.py DUOFW

Starts DUOFW with a fresh state folder and no heads (channel A's peak path
is the board's own front end), runs SERV:BIST:PEAK1:LIN 0 as service
software would, and reads its blocks: 100 points, 400 bytes of codes, 800
of each of the reference, fast-ADC and error arrays; the codes follow the
test's logarithmic pattern from one offset and the shifted reference starts
at 0.0045 V.  A reference written here from the test's own
procedure (weights, shift, weighted straight line, deviations) recomputes
PERR? and the figure LIN:PERR? from the CADC? and FADC? data the
instrument returned, within float rounding.
"""
import math
import os
import shutil
import struct
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import lan_e2e  # noqa: E402
from lan_e2e import RAW, block, check, failures, served_client  # noqa: E402

WAIT = 240  # seconds a reply may take: the test takes a zero and 150 or so acquisitions

POINTS = 100
# The logarithmic step pattern of the sweep's codes.
LOG_CODES = (
    32769, 32772, 32776, 32779, 32783, 32788, 32792, 32797, 32802, 32807,
    32813, 32819, 32825, 32832, 32840, 32847, 32856, 32864, 32874, 32884,
    32894, 32906, 32918, 32931, 32944, 32959, 32974, 32991, 33008, 33027,
    33046, 33067, 33090, 33113, 33139, 33166, 33194, 33225, 33257, 33292,
    33329, 33368, 33409, 33454, 33501, 33551, 33604, 33661, 33721, 33786,
    33854, 33927, 34004, 34087, 34174, 34267, 34367, 34472, 34585, 34704,
    34831, 34967, 35111, 35264, 35427, 35600, 35785, 35981, 36190, 36413,
    36649, 36901, 37169, 37454, 37757, 38080, 38423, 38788, 39177, 39591,
    40031, 40499, 40997, 41527, 42092, 42692, 43330, 44010, 44733, 45503,
    46321, 47192, 48119, 49105, 50155, 51271, 52459, 53724, 55069, 56500,
)
REFERENCE_START = 0.0045
WEIGHT_MAX = 500000000


def weights(fadc):
    """Each point's weight: (last reading / reading)^2 as an integer, at most
    WEIGHT_MAX (a square of 2^31 or more, an infinite one too, counts as
    WEIGHT_MAX); a reading larger in magnitude than the last one's weighs 0."""
    out = []
    for y in fadc:
        if y == 0.0:
            w = WEIGHT_MAX
        else:
            square = (fadc[-1] / y) ** 2
            w = WEIGHT_MAX if not square < 2.0 ** 31 else min(WEIGHT_MAX, int(square))
        if abs(y) > abs(fadc[-1]):
            w = 0
        out.append(w)
    return out


def deviations(cadc, fadc):
    """The weighted straight line through (reference, reading) and each
    point's deviation from it in percent of its reference; and the worst."""
    w = weights(fadc)
    total = sum(w)
    sx = sum(wi * x for wi, x in zip(w, cadc))
    sy = sum(wi * y for wi, y in zip(w, fadc))
    sxx = sum(wi * x * x for wi, x in zip(w, cadc))
    sxy = sum(wi * x * y for wi, x, y in zip(w, cadc, fadc))
    slope = (sx * sy - total * sxy) / (sx * sx - total * sxx)
    intercept = (sxx * sy - sxy * sx) / (total * sxx - sx * sx)
    errors = [((y - intercept) / slope - x) * 100.0 / x for x, y in zip(cadc, fadc)]
    worst = max(0.0, max(errors), -min(errors))
    return errors, worst


def close(a, b, rel=1e-9):
    return abs(a - b) <= rel * max(abs(a), abs(b), 1e-300)


def started(program, state_dir):
    with open(os.path.join(state_dir, "sensors.conf"), "w") as f:
        f.write("[A]\nhead = none\n[B]\nhead = none\n")
    return lan_e2e.started(program, state_dir)


def error(c):
    return c.query("SYST:ERR?\n")


def doubles(data):
    return list(struct.unpack(f">{len(data) // 8}d", data))


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    state_dir = tempfile.mkdtemp(prefix="duofw-e2e-")
    fw = None
    try:
        fw = started(sys.argv[1], state_dir)
        c = served_client(fw.port(RAW), WAIT)

        check("not measured yet", c.query("SERV:BIST:PEAK1:LIN:PERR?\n") == b"+9.99000000E+002\n")
        c.send(b"SERV:BIST:PEAK1:LIN 0\n")
        check("linearity test ran", c.query("*OPC?\n") == b"+1\n")
        e = error(c)
        check("linearity test without error", e.startswith(b"+0,"), e)

        check("100 points", c.query("DIAG:BIST:PEAK:LIN:SIZE?\n") == b"+100\n")
        codes = block(c, b"DIAG:BIST:PEAK:LIN:CDAC?\n")
        cadc = block(c, b"DIAG:BIST:PEAK:LIN:CADC?\n")
        fadc = block(c, b"DIAG:BIST:PEAK:LIN:FADC?\n")
        perr = block(c, b"DIAG:BIST:PEAK:LIN:PERR?\n")
        check("CDAC? 400 bytes", len(codes) == 400, len(codes))
        check("CADC?, FADC?, PERR? 800 bytes each", (len(cadc), len(fadc), len(perr)) == (800, 800, 800),
              (len(cadc), len(fadc), len(perr)))
        if len(codes) != 400 or (len(cadc), len(fadc), len(perr)) != (800, 800, 800):
            return 1
        check("channel B's blocks are the same set", block(c, b"DIAG:BIST:PEAK2:LIN:FADC?\n") == fadc)
        codes = struct.unpack(">100i", codes)
        cadc, fadc, perr = doubles(cadc), doubles(fadc), doubles(perr)
        offset = codes[0] - LOG_CODES[0]
        check("codes: the pattern from one offset", all(k - p == offset for k, p in zip(codes, LOG_CODES)),
              codes[:8])
        check("CADC? starts at 0.0045 V", abs(cadc[0] - REFERENCE_START) <= 1e-15, cadc[0])

        errors, worst = deviations(cadc, fadc)
        bad = [i for i in range(POINTS) if not close(errors[i], perr[i])]
        check("PERR? is the reference's fit over CADC? and FADC?", not bad,
              [(i, errors[i], perr[i]) for i in bad[:4]])
        figure = float(c.query("SERV:BIST:PEAK1:LIN:PERR?\n"))
        check("LIN:PERR? is the reference's worst deviation", close(figure, worst, 1e-8), (figure, worst))
        check("channel B's figure left", c.query("SERV:BIST:PEAK2:LIN:PERR?\n") == b"+9.99000000E+002\n")
        check("finite figures", all(math.isfinite(v) for v in perr))
        e = error(c)
        check("queue empty", e.startswith(b"+0,"), e)
        c.close()
        check("duofw ends cleanly", not fw.stop(), fw.text()[-2000:])
    finally:
        if fw is not None:
            fw.close()
        shutil.rmtree(state_dir, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
