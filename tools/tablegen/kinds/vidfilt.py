"""Standard video filters: symmetric (linear-phase) low-pass FIR filters in
Q31 whose coefficients sum to exactly 1.0 (2^31), one per video bandwidth,
for sensors that bring no filters of their own.

Design of each filter: a windowed sinc of an even number of taps centred
between the two middle taps,

    h[k] = 2 fc sinc(2 fc (k - (N - 1) / 2)) w[k],   k = 0 .. N - 1,

with the window w of table.tsv (hamming or blackman), scaled to unit sum.
The cut-off fc (cycles per sample) is found by bisection so that the two
centre taps equal the setting's `centre` value; the taps are then rounded to
Q31 and the rounding left over is put on the two centre taps, so the sum is
exactly 2^31 and the filter stays symmetric.

Data files: table.tsv (field, value): name (the bandwidthBlock_t), taps
(even, at most 150), window, filterType.  settings.tsv (setting, centre):
one row per video bandwidth (0 low, 1 medium, 2 high), the centre tap as a
fraction of full scale.

Writes vidfilt_table.h and vidfilt_table.cpp.
"""
import math
import sys

from gentab import table_header

WINDOWS = {
    "hamming": lambda k, n: 0.54 - 0.46 * math.cos(2 * math.pi * k / (n - 1)),
    "blackman": lambda k, n: 0.42 - 0.5 * math.cos(2 * math.pi * k / (n - 1)) + 0.08 * math.cos(4 * math.pi * k / (n - 1)),
}


def unit_sum(fc, n, window):
    taps = []
    for k in range(n):
        x = 2 * fc * (k - (n - 1) / 2)
        taps.append(2 * fc * (math.sin(math.pi * x) / (math.pi * x)) * window(k, n))
    total = sum(taps)
    return [t / total for t in taps]


def design(centre, n, window):
    lo, hi = 1e-4, 0.5 - 1e-9
    for _ in range(200):
        mid = (lo + hi) / 2
        if unit_sum(mid, n, window)[n // 2] < centre:
            lo = mid
        else:
            hi = mid
    fc = (lo + hi) / 2
    taps = unit_sum(fc, n, window)
    if abs(taps[n // 2] - centre) > 1e-9:
        sys.exit(f"vidfilt: centre tap {centre} out of reach of {n} taps")
    q = [round(t * 2 ** 31) for t in taps[: n // 2]]
    q += q[::-1]
    rest = 2 ** 31 - sum(q)   # even: the taps come in pairs
    q[n // 2 - 1] += rest // 2
    q[n // 2] += rest // 2
    return fc, q


def generate(tables, out):
    header = table_header(tables, "vidfilt", ("name", "taps", "window", "filterType"))
    found = {t.name: t for t in tables}
    if "settings" not in found:
        sys.exit("vidfilt: data file settings.tsv missing")
    name, n, window = header["name"], int(header["taps"], 0), header["window"]
    if n % 2 or not 2 <= n <= 150:
        sys.exit("vidfilt: table.tsv: taps must be even and at most 150")
    if window not in WINDOWS:
        sys.exit(f"vidfilt: table.tsv: window {window} unknown")
    rows = sorted(found["settings"].rows, key=lambda r: int(r["setting"]))
    if [int(r["setting"]) for r in rows] != [0, 1, 2]:
        sys.exit("vidfilt: settings.tsv: settings 0, 1 and 2 wanted")
    settings = []
    for r in rows:
        fc, q = design(float(r["centre"]), n, WINDOWS[window])
        if max(q) >= 2 ** 31 or min(q) < -2 ** 31:
            sys.exit(f"vidfilt: setting {r['setting']}: a tap does not fit 32 bits")
        settings.append((r, fc, q))
    out.write("vidfilt_table.h",
              "#pragma once\n\n#include \"include/channel.h\"\n\n"
              f"// The standard video filters: {n}-tap symmetric low-pass filters in Q31\n"
              "// with unit sum, one per video bandwidth (low, medium, high).\n"
              f"extern const bandwidthBlock_t {name};\n")
    body = [f'#include "src/meas/vidfilt_table.h"\n\n'
            f"// {window}-windowed sinc filters of {n} taps, cut-off chosen for the centre taps:\n"]
    for r, fc, q in settings:
        body.append(f"//   setting {r['setting']}: centre {r['centre']}, cut-off {fc:.6f} of the sample rate\n")
    body.append(f"const bandwidthBlock_t {name} = {{{int(header['filterType'], 0)}, {{\n")
    for r, fc, q in settings:
        body.append(f"    {{{n}, 0, 0, 0, {{\n")
        for i in range(0, n, 6):
            body.append("        " + ", ".join(str(v) for v in q[i:i + 6]) + ",\n")
        body.append("    }},\n")
    body.append("}};\n")
    out.write("vidfilt_table.cpp", "".join(body))
