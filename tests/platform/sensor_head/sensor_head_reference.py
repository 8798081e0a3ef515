#!/usr/bin/python3
"""Expected CW words of a simulated kesto head, computed apart from the C++
model: the kesto description's numbers (law, cal factors, temperature
polynomials, factory cal offset and zeros) written out again here, and the
firmware's reading chain inverted by hand.  Prints the rows of the table in
sensor_head_test.cpp."""
import math

KNEE = 1e-5
CAL_OFFSET = 53640                      # kesto factory cal offset, both ranges
ZERO = {"lower": 39559, "upper": 23993}  # kesto factory zeros
CF_LOW_DBM, CF_HIGH_DBM = -30.0, -10.0
MAX_DBM = 20.0


def law(dbm):
    w = 10 ** ((dbm - 30) / 10)
    return w / math.sqrt(1 + w / KNEE)


def watts(dbm):
    return 10 ** ((dbm - 30) / 10)


# The kesto's single cal-factor table: 19 points, 6 % rise over them.
CF = []
for i in range(19):
    khz = 10000 if i == 0 else i * 1000000
    f = 1 + 0.06 * i / 18
    CF.append((khz, int(16384 * f), int(16384 * f + 40)))


def cal_factor(hz, w):
    khz = hz / 1000
    lo, hi = CF[0][1], CF[0][2]
    if khz >= CF[-1][0]:
        lo, hi = CF[-1][1], CF[-1][2]
    else:
        for a, b in zip(CF, CF[1:]):
            if a[0] <= khz < b[0]:
                t = (khz - a[0]) / (b[0] - a[0])
                lo, hi = a[1] + t * (b[1] - a[1]), a[2] + t * (b[2] - a[2])
    wl, wh = watts(CF_LOW_DBM), watts(CF_HIGH_DBM)
    if w <= wl:
        cf = lo
    elif w >= wh:
        cf = hi
    else:
        cf = lo + (hi - lo) * (w - wl) / (wh - wl)
    return cf / 16384


def detector_watts(dbm, hz):
    # the reading the firmware divides by the cal factor at that reading
    p_in = watts(dbm)
    w = p_in
    for _ in range(20):
        w = p_in * cal_factor(hz, w)
    return w


def thermistor_volts(c):
    r = 10000 * math.exp(3435 * (1 / (c + 273.15) - 1 / 298.15))
    return 2.5 * r / (r + 10000)


def temp_factor(x47, celsius):
    t = int(thermistor_volts(celsius) / 5 * 1.2076 * 65536)

    def entry(k):
        c = [8388608 - 1132739, -2000 + 1876000 + 10 * k, -50, 0, 0]
        v = c[4]
        for i in (3, 2, 1, 0):
            v = v * t / 32768 + c[i]
        return math.floor((v + 256) / 512)

    b = math.floor(math.log2(x47)) if x47 >= 1 else -1
    index = 0 if b <= 14 else min(b - 15, 31)
    if index >= 31:
        tc = entry(31)
    elif index <= 0:
        tc = entry(0)
    else:
        frac = (x47 - 2 ** b) / 2 ** b
        tc = entry(index) + frac * (entry(index + 1) - entry(index))
    return tc / 16384


def words(dbm, hz, celsius, lower, tseries_rate):
    upper_gain = 0.75 * CAL_OFFSET * 32768 / law(MAX_DBM)
    gain = 64 * upper_gain if lower else upper_gain
    w = detector_watts(dbm, hz)
    pd = 10 * math.log10(w) + 30
    x47 = 2 ** 47 * law(pd) / law(MAX_DBM)
    value = gain * law(pd) * 65536 / (CAL_OFFSET * 2 ** 31) / temp_factor(x47, celsius)
    value += ZERO["lower" if lower else "upper"] / 2 ** 31
    scale = 0.5 if tseries_rate else 1.0
    top = math.floor(2147483647 * scale)

    def word(x):
        v = round(x * 2 ** 31 * scale)
        return max(-top - 1, min(top, v))

    return word(value), word(100 * value)


CASES = [
    # dBm, Hz, degrees C, lower range, T-Series rate
    (-10, 50e6, 25, False, True),
    (0, 1e9, 25, False, True),
    (15, 18e9, 25, False, True),
    (-14, 50e6, 25, False, True),
    (-10, 50e6, 45, False, True),
    (-10, 50e6, 25, False, False),
    (-60, 50e6, 25, True, True),
    (-30, 1e9, 25, True, True),
    (-20, 5.5e9, 10, True, True),
    (-14, 50e6, 25, True, True),
]

if __name__ == "__main__":
    for dbm, hz, c, lower, rate in CASES:
        lo, hi = words(dbm, hz, c, lower, rate)
        print("        {%g, %g, %g, %s, %s, %d, %d}," % (dbm, hz, c, str(lower).lower(), str(rate).lower(), lo, hi))
