"""Independent reference of the simulated DSP's results.

Reads a case on stdin (one 'key value...' line per item) and prints, per
gate, the eight results in reply order as float hex words; with 'trace' the
display trace's scaled points, with 'refs' the transition reply's words.
It applies the written definitions of the engine with the standard library
only.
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


def crossings(p, a, b, level, rising):
    out = []
    for i in range(a + 1, b):
        p0, p1 = p[i - 1], p[i]
        hit = (p0 < level <= p1) if rising else (p0 > level >= p1)
        if hit:
            out.append(f32((i - 1) + (level - p0) / (p1 - p0)))
    return out


def median(v):
    return sorted(v)[len(v) // 2]


def transitions(p, refs):
    """The transition reply's words over the samples p (the trace's, counted
    from its first sample)."""
    w = [0] * 103
    for e in range(20):
        w[12 + 4 * e] = 0xFFFFFFFF
    for k in range(10):
        w[93 + k] = 0xFFFFFFFF
    w[92] = bits(float(len(p)))
    hi, lo = max(p), min(p)
    mid0 = f32(lo + f32(f32(hi - lo) / 2.0))
    upper = [v for v in p if v >= mid0]
    lower = [v for v in p if v < mid0]
    upper_ave = median(upper)
    lower_ave = median(lower) if lower else lo
    size = f32(upper_ave - lower_ave)
    lvl = [f32(lower_ave + f32(f32(r / 100.0) * size)) for r in refs]
    L, U, M = lvl
    mean = sum(upper) / len(upper)
    var = sum(v * v for v in upper) / len(upper) - mean * mean
    w[0:8] = [bits(upper_ave), bits(lower_ave), bits(var), 0, bits(size), bits(L), bits(M), bits(U)]
    n = len(p)
    mr, mf = crossings(p, 0, n, M, True), crossings(p, 0, n, M, False)
    lr, ur = crossings(p, 0, n, L, True), crossings(p, 0, n, U, True)
    uf, lf = crossings(p, 0, n, U, False), crossings(p, 0, n, L, False)

    def edges(mids, before, after, falling, at):
        found, total = 0, 0.0
        for tm in mids:
            if found == 10:
                break
            b = [t for t in before if t <= tm]
            a = [t for t in after if t >= tm]
            if not b or not a:
                continue
            t0, t1 = b[-1], a[0]
            edge = f32(t1 - t0)
            w[at + 4 * found:at + 4 * found + 4] = [bits(edge), bits(t1 if falling else t0),
                                                    bits(t0 if falling else t1), bits(tm)]
            total += edge
            found += 1
        return found, total

    rising, rt = edges(mr, lr, ur, False, 12)
    falling, ft = edges(mf, uf, lf, True, 52)
    w[8] = bits(f32(rt / rising) if rising else 0.0)
    w[9] = bits(f32(ft / falling) if falling else 0.0)
    w[10], w[11] = rising, falling
    k = 0
    for tr in mr:
        nxt = [t for t in mf if t > tr]
        if k == 10 or not nxt:
            break
        w[93 + k] = bits(f32(nxt[0] - tr))
        k += 1
    return w


def trace(p, start, samples, length, height, top, bottom):
    span = min(samples, len(p) - start)
    out = []
    rng = f32(top - bottom)
    for j in range(length):
        a = start + j * span // length
        b = max(start + (j + 1) * span // length, a + 1)
        v = max(p[a:b])
        h = math.floor(f32(f32(v - bottom) / rng) * height + 0.5) if rng != 0 else 0
        out.append(min(max(h, 0), height))
    return out


def main():
    case = {}
    for line in sys.stdin:
        parts = line.split()
        if parts:
            case[parts[0]] = parts[1:]
    table = [struct.unpack('<f', struct.pack('<I', int(w, 16)))[0] for w in case['table']]
    lo_off = int(case['offset'][0])
    n_cap = int(case['capture'][0])
    first = int(case['first'][0])
    gates = [tuple(int(v) for v in g.split(':')) for g in case.get('gates', [])]

    def fraction(code):
        return f32((code - lo_off) / 8192.0)

    def power(x):
        q = min(math.trunc(abs(x) * 33554432.0), 2147483647)   # the detector value, 2^25 a fraction
        q = -q if x < 0 else q
        return linearity(q, table[0:325])

    if 'pulse' in case:
        period, width, high, low = (int(v) for v in case['pulse'])
        codes = [high if (first + i) % period < width else low for i in range(n_cap)]
    else:   # trapezoid: start, rise, top, fall, high, low (codes rounded half away from zero)
        t0, rise, top, fall, high, low = (int(v) for v in case['trapezoid'])

        def code(i):
            t = i - t0
            if t < 0:
                f = 0.0
            elif t < rise:
                f = t / rise
            elif t < rise + top:
                f = 1.0
            elif t < rise + top + fall:
                f = 1.0 - (t - (rise + top)) / fall
            else:
                f = 0.0
            return math.floor(low + f * (high - low) + 0.5)
        codes = [code(i) for i in range(n_cap)]
    x = [fraction(c) for c in codes]
    if 'filter' in case:
        coef = [int(v) for v in case['filter']]
        x = [f32(sum(c * x[max(i - k, 0)] for k, c in enumerate(coef)) / 2147483648.0) for i in range(n_cap)]
    samples = [power(v) for v in x]
    for start, stop in gates:
        stop = min(stop, n_cap)
        g = samples[start:stop]
        peak, mn = max(g), min(g)
        ave = f32(sum(g) / len(g))
        p2a = f32(peak / ave) if peak > 0 and ave > 0 else 0.0
        out = [peak, peak, mn, mn, ave, g[-1], p2a, g[0]]
        print(' '.join('%08X' % bits(v) for v in out))
    if 'trace' in case:
        start, count, length, height = (int(v) for v in case['trace'][0:4])
        top, bottom = (float(v) for v in case['trace'][4:6])
        print('trace ' + ' '.join(str(v) for v in trace(samples, start, count, length, height, f32(top), f32(bottom))))
    if 'refs' in case:
        span = samples
        if 'trace' in case and int(case['trace'][1]) > 0:
            start, count = int(case['trace'][0]), int(case['trace'][1])
            span = samples[start:start + count]
        print('transitions ' + ' '.join('%08X' % w for w in transitions(span, [float(v) for v in case['refs']])))


main()
