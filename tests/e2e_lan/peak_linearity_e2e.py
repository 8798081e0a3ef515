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

A second reference predicts that data from the front end's written laws
(platform/peak_front_end.h: calibration DAC and ADC, 18.1 codes a step, the
paths' offsets, the quadratic nonlinearity) and the acquisition board's
(platform/dap_engine.md: the gain path chosen at the switch threshold, the
raw statistics of a DSP-corrected sample), with the gain ratio the firmware
uses as DIAG:BIST:PEAK:GRAT? gives it (itself checked against the laws):
the zero the test's peak zero finds, the crossover and the sweep's codes,
CADC? and FADC?, and through the fit the figure.  The test runs on the
linear path and again, after sensors.conf gives the fast path a quadratic
term of about 1 % over the sweep, each figure within 0.02 points of the
prediction.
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
CROSSOVER_CODES = range(32710, 33100, 2)
FIRST_READING, CODES_A_STEP = 1000.0, 18.1   # the sweep's offset from the zero
CAL_ADC_VOLTS = 5.0

# The board's own peak front end (platform/peak_front_end.h).
CAL_DAC_ZERO = 32800
CAL_CODE_GAIN = 18.1     # high-gain codes a calibration-DAC code
GAIN_RATIO = 31.0
HI_OFFSET, LO_OFFSET = -7500.0, -7400.0
F_START, H_START, L_START = 32500, 2100, 900
FULL_SCALE = 16384.0     # codes of either path's full scale
# The acquisition board: the high-gain code at which a sample takes the
# low-gain path (the trigger control's switch threshold).
UP_THRESHOLD = 8159
# The firmware's gain calibration: calibration-DAC codes of its two points.
RATIO_HIGH_GAIN_CODE, RATIO_LOW_GAIN_CODE = 33522, 56400
# About 1 % over the sweep, after the gain ratio calibrated with it.
NONLINEARITY = 0.00075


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


def f32(x):
    return struct.unpack("f", struct.pack("f", x))[0]


def code14(x):
    """Rounded half away from zero, held to the 14-bit range."""
    n = math.floor(abs(x) + 0.5)
    return max(-8192, min(8191, int(n if x >= 0 else -n)))


class FrontEnd:
    """The codes of the board's own peak front end, by its written laws:
    offset DACs (F, L, H as DIAG:BIST:PEAK:DSET? gives them) and the
    nonlinearity q."""

    def __init__(self, dacs, q=0.0):
        self.f, self.l, self.h = dacs
        self.q = q

    def codes(self, v):
        v = v * (1.0 + self.q * v / FULL_SCALE)
        e = 0.0 + (self.f - F_START)
        return (code14(v + e + HI_OFFSET + (self.h - H_START)),
                code14((v + e) / GAIN_RATIO + LO_OFFSET + (self.l - L_START)))

    def calibration_dac(self, code):
        return self.codes((code - CAL_DAC_ZERO) * CAL_CODE_GAIN)

    def zero(self):
        """The grounded input's codes: the peak zero's means."""
        return self.codes(0.0)


def cal_adc_volts(code):
    return CAL_ADC_VOLTS * ((code - CAL_DAC_ZERO) / 65536.0)


def gains(fe):
    """The firmware's gain calibration of the front end: (low gain, high
    gain, ratio) as float32, from the uncorrected paths' means (fractions
    of full scale) over the calibration ADC's volts."""
    hz, lz = fe.zero()
    hi = fe.calibration_dac(RATIO_HIGH_GAIN_CODE)[0]
    lo = fe.calibration_dac(RATIO_LOW_GAIN_CODE)[1]
    hi_gain = f32(f32((hi - hz) / FULL_SCALE) / f32(cal_adc_volts(RATIO_HIGH_GAIN_CODE)))
    lo_gain = f32(f32((lo - lz) / FULL_SCALE) / f32(cal_adc_volts(RATIO_LOW_GAIN_CODE)))
    return lo_gain, hi_gain, f32(hi_gain / lo_gain)


def fast_adc(fe, code, inverted_ratio):
    """The fast-ADC reading (fraction of full scale) of a calibration-DAC
    code: the DSP-corrected sample on its gain path (low gain from the
    switch threshold up) as x = (code - zero) / 8192, the low-gain path
    over the inverted ratio, in float32; the raw mean is x x 2^25 and the
    reading that over 2^31."""
    hz, lz = fe.zero()
    hi, lo = fe.calibration_dac(code)
    if hi >= UP_THRESHOLD:
        x = f32((lo - lz) / inverted_ratio / 8192.0)
    else:
        x = f32((hi - hz) / 8192.0)
    return x / 64.0


def predicted(fe, inverted_ratio):
    """The test on the front end `fe`: its codes, CADC?, FADC?, PERR? and
    the figure."""
    zero_code = next((k for k in CROSSOVER_CODES if fast_adc(fe, k, inverted_ratio) > 0.0), None)
    z = fe.zero()[0] / FULL_SCALE
    offset = int((FIRST_READING - (z + 0.5) * FULL_SCALE) / CODES_A_STEP + (zero_code - LOG_CODES[0]))
    codes = [k + offset for k in LOG_CODES]
    volts = [cal_adc_volts(k & 0xFFFF) for k in codes]
    cadc = [v + (REFERENCE_START - volts[0]) for v in volts]
    fadc = [fast_adc(fe, k & 0xFFFF, inverted_ratio) for k in codes]
    errors, worst = deviations(cadc, fadc)
    return codes, cadc, fadc, errors, worst


def close(a, b, rel=1e-9):
    return abs(a - b) <= rel * max(abs(a), abs(b), 1e-300)


SENSORS = "[A]\nhead = none\n[B]\nhead = none\n"


def error(c):
    return c.query("SYST:ERR?\n")


def doubles(data):
    return list(struct.unpack(f">{len(data) // 8}d", data))


def numbers(c, query):
    return [float(v) for v in c.query(query).split(b",")]


def linearity_run(c, row):
    """SERV:BIST:PEAK1:LIN 0 and its blocks: (codes, CADC?, FADC?, PERR?),
    or None when a block is not of its size."""
    c.send(b"SERV:BIST:PEAK1:LIN 0\n")
    check(f"{row}: linearity test ran", c.query("*OPC?\n") == b"+1\n")
    e = error(c)
    check(f"{row}: linearity test without error", e.startswith(b"+0,"), e)
    codes = block(c, b"DIAG:BIST:PEAK:LIN:CDAC?\n")
    cadc = block(c, b"DIAG:BIST:PEAK:LIN:CADC?\n")
    fadc = block(c, b"DIAG:BIST:PEAK:LIN:FADC?\n")
    perr = block(c, b"DIAG:BIST:PEAK:LIN:PERR?\n")
    check(f"{row}: CDAC? 400 bytes", len(codes) == 400, len(codes))
    check(f"{row}: CADC?, FADC?, PERR? 800 bytes each", (len(cadc), len(fadc), len(perr)) == (800, 800, 800),
          (len(cadc), len(fadc), len(perr)))
    if len(codes) != 400 or (len(cadc), len(fadc), len(perr)) != (800, 800, 800):
        return None
    check(f"{row}: channel B's blocks are the same set", block(c, b"DIAG:BIST:PEAK2:LIN:FADC?\n") == fadc)
    return list(struct.unpack(">100i", codes)), doubles(cadc), doubles(fadc), doubles(perr)


def check_fit(row, codes, cadc, fadc, perr, figure):
    """The test's own procedure over the data it returned."""
    offset = codes[0] - LOG_CODES[0]
    check(f"{row}: codes: the pattern from one offset", all(k - p == offset for k, p in zip(codes, LOG_CODES)),
          codes[:8])
    check(f"{row}: CADC? starts at 0.0045 V", abs(cadc[0] - REFERENCE_START) <= 1e-15, cadc[0])
    errors, worst = deviations(cadc, fadc)
    bad = [i for i in range(POINTS) if not close(errors[i], perr[i])]
    check(f"{row}: PERR? is the reference's fit over CADC? and FADC?", not bad,
          [(i, errors[i], perr[i]) for i in bad[:4]])
    check(f"{row}: LIN:PERR? is the reference's worst deviation", close(figure, worst, 1e-8), (figure, worst))
    check(f"{row}: finite figures", all(math.isfinite(v) for v in perr))


def check_prediction(c, row, q, codes, cadc, fadc, figure):
    """The data and the figure against the front end's laws."""
    fe = FrontEnd([int(v) for v in c.query("DIAG:BIST:PEAK:DSET?\n").split(b",")], q)
    hz, lz = fe.zero()
    zeros = numbers(c, "DIAG:BIST:PEAK:ZERO?\n")
    check(f"{row}: the peak zero is the grounded input's codes",
          all(close(a, b, 1e-8) for a, b in zip(zeros, (lz / FULL_SCALE, hz / FULL_SCALE, 0.0, 0.0))), (zeros, hz, lz))
    lo_gain, hi_gain, ratio = numbers(c, "DIAG:BIST:PEAK:GRAT?\n")
    expected = gains(fe)
    got = (lo_gain, hi_gain, ratio)
    check(f"{row}: GRAT? is the laws' gain calibration", all(close(a, b, 1e-6) for a, b in zip(got, expected)),
          (got, expected))
    # The firmware's inverted ratio, low gain over high gain in float32, from
    # GRAT?'s gains (printed to 7 figures: as close as that).
    want_codes, want_cadc, want_fadc, _, want = predicted(fe, f32(f32(lo_gain) / f32(hi_gain)))
    check(f"{row}: CDAC? from the laws' crossover and zero", codes == want_codes, (codes[:4], want_codes[:4]))
    check(f"{row}: CADC? is the laws' calibration ADC", all(close(a, b, 1e-12) for a, b in zip(cadc, want_cadc)))
    bad = [i for i in range(POINTS) if not close(fadc[i], want_fadc[i], 1e-6)]
    check(f"{row}: FADC? is the laws' fast ADC", not bad, [(i, fadc[i], want_fadc[i]) for i in bad[:4]])
    check(f"{row}: LIN:PERR? {figure:.6f} is the prediction {want:.6f} within 0.02 points", abs(figure - want) <= 0.02)
    print(f"     {row}: LIN:PERR? {figure!r}, predicted {want!r}")
    return want


@CASES.case("before the test")
def before(bench):
    c = bench.raw()
    check("not measured yet", c.query("SERV:BIST:PEAK1:LIN:PERR?\n") == b"+9.99000000E+002\n")
    check("100 points", c.query("DIAG:BIST:PEAK:LIN:SIZE?\n") == b"+100\n")


def linearity(bench, row, q):
    c = bench.raw()
    if q != 0.0:
        check(f"{row}: sensors.conf taken",
              bench.fw.replace_sensors(SENSORS.replace("[B]", f"peak_nonlinearity = {q!r}\n[B]")))
    data = linearity_run(c, row)
    if data is None:
        return
    figure = float(c.query("SERV:BIST:PEAK1:LIN:PERR?\n"))
    check_fit(row, *data, figure)
    want = check_prediction(c, row, q, *data[:3], figure)
    if q != 0.0:
        check(f"{row}: about 1 %", 0.9 <= want <= 1.1, want)


for row, q in (("linear", 0.0), ("quadratic", NONLINEARITY)):
    CASES.case(f"the {row} path")(lambda bench, row=row, q=q: linearity(bench, row, q))


@CASES.case("channel B")
def channel_b(bench):
    c = bench.raw()
    check("channel B's figure left", c.query("SERV:BIST:PEAK2:LIN:PERR?\n") == b"+9.99000000E+002\n")
    e = error(c)
    check("queue empty", e.startswith(b"+0,"), e)


if __name__ == "__main__":
    sys.exit(CASES.main(lambda program, options: Bench(program, raw_wait=WAIT, files={"sensors.conf": SENSORS})))
