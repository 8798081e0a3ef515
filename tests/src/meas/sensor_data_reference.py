#!/usr/bin/python3
"""Independent reference for a format 1-3 sensor EEPROM image: decodes the
container and the linearity and cal-factor blocks with the standard library
and computes the V2P table, gain ratio, switch point, range starts and the
cal factors at given frequencies, rounding single-precision steps as the
firmware does.

Usage: sensor_data_reference.py IMAGE [kHz ...]
       sensor_data_reference.py --scale [dBm ...]
Prints one "key values..." line per result; --scale prints the power-scale
value of each dBm at the default full scale (19.89 dBm) and its watts."""
import math
import struct
import sys


def f32(x):
    return struct.unpack('<f', struct.pack('<f', x))[0]


def be(data, at, n, signed=False):
    return int.from_bytes(data[at:at + n], 'big', signed=signed)


def directory(img):
    blocks = {}
    for i in range(img[4]):
        base = 5 + 7 * i
        addr, typ, fmt, cb = be(img, base, 2), img[base + 2], img[base + 3], be(img, base + 4, 2)
        blocks[(typ, fmt)] = img[addr:addr + cb]
    return blocks


def linearity(block):
    range_mac, power_max = block[0], be(block, 1, 2, True)
    ranges, at = [], 3
    for _ in range(range_mac):
        start, step, n, bpp = be(block, at, 2, True), be(block, at + 2, 2, True), block[at + 4], block[at + 5]
        pts = [be(block, at + 6 + k * bpp, bpp) << (8 * (4 - bpp)) for k in range(n)]
        ranges.append((start, step, pts))
        at += 6 + n * bpp
    return power_max, ranges


def neville(xa, ya, x):
    n = len(xa)
    c = [0.0] + [f32(v) for v in ya]
    d = list(c)
    ns, dif = 1, f32(abs(x - xa[0]))
    for i in range(1, n + 1):
        dift = f32(abs(x - xa[i - 1]))
        if dift < dif:
            ns, dif = i, dift
    y = ya[ns - 1]
    ns -= 1
    for m in range(1, n):
        for i in range(1, n - m + 1):
            h1 = f32(xa[i - 1] - x)
            h2 = f32(xa[i + m - 1] - x)
            w = f32(c[i + 1] - d[i])
            den = f32(w / f32(h1 - h2))
            d[i] = f32(h2 * den)
            c[i] = f32(h1 * den)
        if 2 * ns < n - m:
            dy = c[ns + 1]
        else:
            dy = d[ns]
            ns -= 1
        y += dy
    return y


def v2p(power_max, ranges):
    (s0, st0, p0), (s1, st1, p1) = ranges
    a, b = float(p0[-1]), float(p1[0])
    gain = 0.0 if b == 0 else a / b
    A, B = len(p0), len(p1)
    m = A + B - 1
    V = [0.0] * (m + 2)
    for i in range(1, A + 1):
        V[i] = float(p0[i - 1])
    for j in range(1, B):
        V[A + j] = p1[j] * gain
    V[0] = V[1] - (V[2] - V[1])
    V[m + 1] = V[m] + (V[m] - V[m - 1])
    start, step = s0 / 256.0, st0 / 4096.0
    P = [0.0] * (m + 2)
    for i in range(1, m + 1):
        P[i] = start + (i - 1) * step
    P[0] = P[1] - step
    P[m + 1] = P[m] + step
    maxp = power_max / 256.0
    i = int((maxp - P[0]) / (P[1] - P[0])) & 0xFF
    vmax = V[i] + (maxp - P[i]) * ((V[i + 1] - V[i]) / (P[i + 1] - P[i]))
    maxlin = 10.0 ** (maxp / 10.0)
    n = m + 2
    table = []
    for s in range(5):
        segmax = vmax / 4.0 ** (4 - s)
        stepv = segmax / 64.0
        i = 0
        row = []
        for k in range(65):
            v = stepv * k
            while i < n - 1 and V[i + 1] <= v:
                i += 1
            first = i if i <= 2 else i - 2
            p = neville(V[first:first + 4], P[first:first + 4], v)
            e = 4294967296.0 * 10.0 ** (p / 10.0) / maxlin - 1.0
            row.append(0 if e <= 0 else (4294967295 if e >= 4294967295.0 else int(e)))
        table.append(row)
    return gain, vmax, table


def convert_from_dbm(dbm, full_scale):
    return int(10.0 ** ((dbm + 141.48409796 - full_scale) / 10.0))


def find_interval(key, data):
    bottom, top = 0, len(data) - 1
    while bottom < top:
        mid = (top + bottom) // 2
        if key < data[mid]:
            top = mid
        elif key <= data[mid + 1]:
            return mid
        else:
            bottom = mid + 1
    return 0


def reverse_v2p(dbm, full_scale, table):
    """The detector value (64-bit scale) at which a format 1-3 table shows dbm."""
    p = convert_from_dbm(dbm, full_scale)
    x = p >> 15
    s = 0
    while s <= 4 and x > table[s][64]:
        s += 1
    if s == 5:   # above the last entry (or the full scale): the top of segment 4
        return 64 << 41
    i = find_interval(x, table[s])
    y0, y1 = i << (2 * s + 33), (i + 1) << (2 * s + 33)
    x0, x1 = table[s][i] << 15, table[s][i + 1] << 15
    return y0 + int(float(y1 - y0) * (float(p - x0) / float(x1 - x0)))


def cal_factor(points, khz):
    def interp(c1, c2, f1, f2, fx):
        dcf = ((c2 - c1 + 0x8000) & 0xFFFF) - 0x8000
        return int(dcf * ((fx - f1) / (f2 - f1)) + c1) & 0xFFFF
    if khz <= points[0][0]:
        return points[0][1], points[0][2]
    if khz >= points[-1][0]:
        return points[-1][1], points[-1][2]
    i = next(k for k, p in enumerate(points) if p[0] >= khz)
    (fa, la, ha), (fb, lb, hb) = points[i - 1], points[i]
    return interp(la, lb, fa, fb, khz), interp(ha, hb, fa, fb, khz)


def cf_points(blocks):
    if (3, 1) in blocks:
        blk, at = blocks[(3, 1)], 9
        n = be(blk, 4, 2)
    else:
        blk = blocks[(3, 2)]
        n, at = be(blk, 1, 2), 10
    return [(be(blk, at + 8 * k, 4), be(blk, at + 8 * k + 4, 2), be(blk, at + 8 * k + 6, 2)) for k in range(n)]


def scale(dbms):
    full_scale = f32(19.89)
    watts_per_unit = 10 ** ((19.89 - 30) / 10) / (2 ** 47 - 1)
    for d in dbms:
        p = convert_from_dbm(float(d), full_scale)
        print('fromdbm %s %d %r' % (d, p, p * watts_per_unit))


def main():
    if sys.argv[1] == '--scale':
        scale(sys.argv[2:])
        return
    img = open(sys.argv[1], 'rb').read()
    blocks = directory(img)
    power_max, ranges = linearity(blocks[(1, 1)])
    gain, vmax, table = v2p(power_max, ranges)
    print('gain %r' % gain)
    print('gainint %d' % int(64.0 * gain))
    print('switch %d' % ranges[1][0])
    print('adc %r' % (2.0 ** 41 / (vmax / 64.0)))
    for s in range(5):
        print('v2p %d %s' % (s, ' '.join(str(v) for v in table[s])))
    full_scale = f32(power_max / 256.0)
    for r, (start, _, _) in enumerate(ranges):
        k = len(ranges) - 1 - r
        p = (convert_from_dbm(start / 256.0, full_scale) >> 15) & 0xFFFFFFFF
        v = reverse_v2p(start / 256.0, full_scale, table)
        print('rangestart %d %d %d %d' % (k, p, p.bit_length(), v))
    switch = ranges[1][0] / 256.0
    print('switchlevels %d %d' % (convert_from_dbm(switch + 0.5, full_scale),
                                  convert_from_dbm(switch - 0.5, full_scale)))
    print('reverse30 %d' % reverse_v2p(30.0, full_scale, table))
    pts = cf_points(blocks)
    for khz in sys.argv[2:]:
        low, high = cal_factor(pts, int(khz))
        print('cf %s %d %d' % (khz, low, high))


main()
