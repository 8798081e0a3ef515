#!/usr/bin/python3
"""Independent reference for the wexel V2P tables and the combined video
response, with the standard library only and in double precision.

Usage: wexel_v2p_reference.py spline < points.json
         {"V": [[...], ...], "P": [[...], ...], "peak": true|false}
         detector values and powers per range; with "peak" each range is
         first extended by two points along its last step.  Prints
         "v2p r s k value" for the 5 x 65 table points of each range: the
         natural cubic spline through the points, the first interval a
         straight line, beyond the last point the last interval's cubic.
       wexel_v2p_reference.py combined < response.json
         {"wexel": bool, "sensor": bool, "boardFreqStep": ..., "boardMag": [...],
          "boardPhase": [...], "sensorStep": ..., "sensorMag": [[...], [...]],
          "sensorPhase": [[...], [...]]}
         Prints "mag r k value" and "phase r k value" of the combined
         response (30 points per range), with MATLAB-style PCHIP."""
import json
import math
import sys


def natural_spline(x, y):
    n = len(x)
    y2, u = [0.0] * n, [0.0] * n
    for i in range(1, n - 1):
        sig = (x[i] - x[i - 1]) / (x[i + 1] - x[i - 1])
        p = sig * y2[i - 1] + 2.0
        y2[i] = (sig - 1.0) / p
        d = (y[i + 1] - y[i]) / (x[i + 1] - x[i]) - (y[i] - y[i - 1]) / (x[i] - x[i - 1])
        u[i] = (6.0 * d / (x[i + 1] - x[i - 1]) - sig * u[i - 1]) / p
    for k in range(n - 2, -1, -1):
        y2[k] = y2[k] * y2[k + 1] + u[k]
    return y2


def table(x, y):
    n = len(x)
    y2 = natural_spline(x, y)
    out = []
    for s in range(5):
        i = 0
        for k in range(65):
            v = k * 2 ** (17 + 2 * s)
            while x[i + 1] <= v and i < n - 2:
                i += 1
            if i == 0:
                out.append((s, k, y[0] + (v - x[0]) / (x[1] - x[0]) * (y[1] - y[0])))
                continue
            h = x[i + 1] - x[i]
            a, b = (x[i + 1] - v) / h, (v - x[i]) / h
            out.append((s, k, a * y[i] + b * y[i + 1] + ((a ** 3 - a) * y2[i] + (b ** 3 - b) * y2[i + 1]) * h * h / 6))
    return out


def spline_mode(data):
    for r, (V, P) in enumerate(zip(data["V"], data["P"])):
        V, P = list(V), list(P)
        if data.get("peak"):
            dv, dp = V[-1] - V[-2], P[-1] - P[-2]
            for _ in range(2):
                V.append(V[-1] + dv)
                P.append(P[-1] + dp)
        for s, k, value in table(V, P):
            print("v2p", r, s, k, repr(value))


def pchip_slopes(h, delta):
    n = len(h) + 1
    d = [0.0] * n
    for k in range(1, n - 1):
        if delta[k - 1] * delta[k] > 0:
            w1, w2 = 2 * h[k] + h[k - 1], h[k] + 2 * h[k - 1]
            d[k] = (w1 + w2) / (w1 / delta[k - 1] + w2 / delta[k])

    def end(h0, h1, del0, del1):
        e = ((2 * h0 + h1) * del0 - h0 * del1) / (h0 + h1)
        if math.copysign(1, e) != math.copysign(1, del0) or e == 0:
            return 0.0
        if math.copysign(1, del0) != math.copysign(1, del1) and abs(e) > abs(3 * del0):
            return 3 * del0
        return e

    if n == 2:
        d[0] = d[1] = delta[0]
    else:
        d[0] = end(h[0], h[1], delta[0], delta[1])
        d[-1] = end(h[-1], h[-2], delta[-1], delta[-2])
    return d


def pchip(x, y, u):
    n = len(x)
    h = [x[i + 1] - x[i] for i in range(n - 1)]
    delta = [(y[i + 1] - y[i]) / h[i] for i in range(n - 1)]
    d = pchip_slopes(h, delta)
    out = []
    for v in u:
        k = 0
        while k < n - 2 and v >= x[k + 1]:
            k += 1
        s = v - x[k]
        c = (3 * delta[k] - 2 * d[k] - d[k + 1]) / h[k]
        b = (d[k] - 2 * delta[k] + d[k + 1]) / (h[k] * h[k])
        out.append(y[k] + s * (d[k] + s * (c + s * b)))
    return out


def smooth(values):
    out = []
    for i, v in enumerate(values):
        if i and v == values[i - 1]:
            v = v + (0.1 if i % 2 else -0.1)
        out.append(float(v))
    return out


def combined_mode(data):
    wexel = data["wexel"]
    fp = 5e6 if wexel else 31.25e6
    fc = [(k + 1) * fp / 30 for k in range(30)]
    nmet = len(data["boardMag"])
    fmet = [(2 * i + 1) * 927734.375 for i in range(nmet)]
    mm = pchip(fmet, smooth(data["boardMag"]), fc)
    mp = pchip(fmet, smooth(data["boardPhase"]), fc)
    for r in range(2):
        if wexel:
            n, fs = 16, [(i + 1) * data["sensorStep"] for i in range(16)]
        elif r == 0:
            n, fs = 15, [((i + 1) * data["sensorStep"]) // 3 for i in range(15)]
        else:
            n, fs = 5, [(i + 1) * data["sensorStep"] for i in range(5)]
        if data["sensor"]:
            sm = pchip(fs, data["sensorMag"][r][:n], fc)
        else:
            sm = [1.0] * 30
        sp = pchip(fs, data["sensorPhase"][r][:n], fc) if wexel else [0.0] * 30
        for k in range(30):
            print("mag", r, k, repr(mm[k] / 8192 * sm[k]))
            print("phase", r, k, repr(mp[k] / 64 + sp[k]))


if __name__ == "__main__":
    {"spline": spline_mode, "combined": combined_mode}[sys.argv[1]](json.load(sys.stdin))
