#!/usr/bin/python3
"""Reference powers of the dorrit spline engine's test spline.

Independent of the engine's reduction: each axis's polynomial-piece basis
values come from the classic de Boor recurrence on unit coefficients, and the
sensitivity is the full triple sum over the tensor coefficients.  Floats are
rounded to single precision where the sensor data and the grid are single.
Prints the C++ rows embedded in dorrit_engine_test.cpp.
"""
import math
import struct


def f32(x):
    return struct.unpack('f', struct.pack('f', x))[0]


# The test spline (dorrit_engine_test.cpp builds the same one).
DBV_KNOTS = [-120.0] * 4 + [-80.0, -40.0, 0.0, 40.0] + [90.0] * 4   # order 4, 8 coefficients
TEMP_KNOTS = [0.5] * 3 + [1.0] + [1.5] * 3                         # order 3, 4 coefficients
FREQ_KNOTS = [5e7, 5e7, 1e9, 6e9, 1.8e10, 1.8e10]                  # order 2, 4 coefficients
ORDERS = (4, 3, 2)
NUMS = (8, 4, 4)


def coeff(i, j, l):
    return f32(0.3 + 0.05 * i + 0.02 * j - 0.01 * l + 0.001 * i * j)


def interval(knots, number, order, x):
    p = 0
    for i in range(number):
        if f32(knots[i]) <= x:
            p = i
    return max(p, order - 1)


def de_boor(knots, order, p, x, c):
    deg = order - 1
    t = [f32(v) for v in knots]
    d = [c[j + p - deg] for j in range(deg + 1)]
    for r in range(1, deg + 1):
        for j in range(deg, r - 1, -1):
            alpha = (x - t[j + p - deg]) / (t[j + 1 + p - r] - t[j + p - deg])
            d[j] = (1.0 - alpha) * d[j - 1] + alpha * d[j]
    return d[deg]


def basis(knots, number, order, x):
    """Values at x of the basis functions of x's (extended) polynomial piece."""
    p = interval(knots, number, order, x)
    values = [0.0] * number
    for i in range(p - order + 1, p + 1):
        unit = [1.0 if n == i else 0.0 for n in range(number)]
        values[i] = de_boor(knots, order, p, x, unit)
    return values


def grid_adc(g):
    adc = 0
    for i in range(1, g + 1):
        if i <= 64:
            adc += 1 << 17
        elif i < 256:
            adc += (4 ** ((i - 65) // 48 + 1)) << 17
        else:
            adc += (1 << 25) - 1
    return adc


def powers(freq, temp, gain):
    scale = f32(2.0 ** -17 / f32(gain))
    t = max(f32(temp), f32(TEMP_KNOTS[0]))
    bt = basis(TEMP_KNOTS, NUMS[1], ORDERS[1], t)
    bf = basis(FREQ_KNOTS, NUMS[2], ORDERS[2], freq)
    out = []
    for g in range(257):
        vadc = 0.0 if g == 0 else f32(f32(grid_adc(g)) * scale)
        dbv = -140.0 if g == 0 else 20.0 * math.log10(vadc)
        bd = basis(DBV_KNOTS, NUMS[0], ORDERS[0], dbv)
        s = sum(coeff(i, j, l) * bd[i] * bt[j] * bf[l]
                for i in range(NUMS[0]) for j in range(NUMS[1]) for l in range(NUMS[2]))
        out.append(vadc / s)
    return out


CASES = [(2.4e9, 1.1, 1.25), (3e7, 0.2, 1.0), (2e10, 1.7, 3.0)]
POINTS = [0, 1, 17, 64, 100, 130, 160, 200, 230, 255, 256]

if __name__ == '__main__':
    for freq, temp, gain in CASES:
        p = powers(freq, temp, gain)
        values = ', '.join('%.17g' % p[g] for g in POINTS)
        print('    {%r, %rf, %rf, {%s}},' % (freq, temp, gain, values))
