"""Independent reference of the simulated FPGA's dorrit auto-zero reading.

Reads one line 'captured holdoff length' on stdin: the sample at which the
capture is in, the dorritz_holdoff and dorritz_length fields.  Prints the
high- and low-gain zero readings: the mean codes of the 2^length samples
from captured + holdoff on, rounded to the nearest, halves away from zero.
The codes are the test input's (see zero_and_fifo_test.cpp).
"""
import sys


def hi(n):
    return (n * 13) % 2000 - 700


def lo(n):
    return 50 - n % 91


def mean(total, count):
    q = (2 * abs(total) + count) // (2 * count)
    return q if total >= 0 else -q


captured, holdoff, length = (int(v) for v in sys.stdin.read().split())
window = range(captured + holdoff, captured + holdoff + (1 << length))
print(mean(sum(hi(n) for n in window), len(window)), mean(sum(lo(n) for n in window), len(window)))
