"""Independent reference of the simulated DSP's gate results.

Reads a case on stdin (one 'key value...' line per item) and prints, per
gate, the eight results in reply order as float hex words.  It applies the
written definitions of the engine with the standard library only.
"""
import math
import struct
import sys


def f32(v):
    return struct.unpack('<f', struct.pack('<f', v))[0]


def bits(v):
    return struct.unpack('<I', struct.pack('<f', v))[0]


def linearity(q, t):
    T = lambda s, i: t[s * 65 + i]
    dy = f32(T(0, 2) - T(0, 1))
    if q <= 0x1FFFF:
        return f32(f32(f32(q / 2147483648.0) * f32(dy * 16384.0)) + f32(T(0, 1) - dy))
    k = 0
    while k <= 3 and (q >> (29 - 2 * k)) & 3 == 0:
        k += 1
    seg = 4 - k
    idx = (q >> (25 - 2 * k)) & 0x3F
    low_bits = 25 - 2 * k
    frac_word = (q & ((1 << low_bits) - 1)) << (6 + 2 * k)
    frac = f32(frac_word / 2147483648.0)
    a, b = T(seg, idx), T(seg, idx + 1)
    return f32(a + f32(frac * f32(b - a)))


def main():
    case = {}
    for line in sys.stdin:
        parts = line.split()
        if parts:
            case[parts[0]] = parts[1:]
    table = [struct.unpack('<f', struct.pack('<I', int(w, 16)))[0] for w in case['table']]
    lo_off = int(case['offset'][0])
    n_cap = int(case['capture'][0])
    period, width, high, low = (int(v) for v in case['pulse'])
    first = int(case['first'][0])
    gates = [tuple(int(v) for v in g.split(':')) for g in case['gates']]

    def power(code):
        x = f32((code - lo_off) / 8192.0)
        q = min(math.trunc(abs(x) * 2147483648.0), 2147483647)
        q = -q if x < 0 else q
        return linearity(q, table[0:325])

    p_high, p_low = power(high), power(low)
    samples = [p_high if (first + i) % period < width else p_low for i in range(n_cap)]
    for start, stop in gates:
        stop = min(stop, n_cap)
        g = samples[start:stop]
        peak, mn = max(g), min(g)
        ave = f32(sum(g) / len(g))
        p2a = f32(10.0 * math.log10(peak / ave)) if peak > 0 and ave > 0 else 0.0
        out = [peak, peak, mn, mn, ave, g[-1], p2a, g[0]]
        print(' '.join('%08X' % bits(v) for v in out))


main()
