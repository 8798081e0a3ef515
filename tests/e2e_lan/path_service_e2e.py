#!/usr/bin/python3
"""Measurement-path service commands over the raw socket.

    path_service_e2e.py DUOFW

Starts DUOFW with a fresh state folder and no heads, and, as service
software would: reads the zero-set figure before any test (999), sets the
zero-set count (counts outside 2 to 1000 refused, the old one kept), runs the
zero set on channel B (B's figure written, A's left at 999), is refused a
third channel, and reads the fixed and the not-yet-filled blocks of the
linearity, settling and path-check queries (definite-length, big-endian).
"""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from duo_e2e.bench import Bench  # noqa: E402
from duo_e2e.cases import Cases, check  # noqa: E402
from duo_e2e.scpi import block  # noqa: E402

CASES = Cases()
WAIT = 120  # seconds a reply may take: a zero-set test runs several zeros


def error(c):
    return c.query("SYST:ERR?\n")


@CASES.case("the zero-set count")
def zero_set_count(bench):
    c = bench.raw()
    check("no zero set yet", c.query("SERV:BIST:PEAK1:ZSET:NUM?\n") == b"+9.99000000E+002\n")
    check("default count", c.query("DIAG:BIST:ZDEF?\n") == b"+15\n")
    for count in (b"1", b"0", b"1001"):
        c.send(b"DIAG:BIST:ZDEF " + count + b"\n")
        e = error(c)
        check(f"count {count.decode()} refused", e.startswith(b"-222,"), e)
    check("count kept", c.query("DIAG:BIST:ZDEF?\n") == b"+15\n")
    c.send(b"DIAG:BIST:ZDEF 2\n")
    check("count set", c.query("DIAG:BIST:ZDEF?\n") == b"+2\n")


@CASES.case("the zero set")
def zero_set(bench):
    c = bench.raw()
    c.send(b"SERV:BIST:PEAK3:ZSET\n")
    e = error(c)
    check("third channel refused", e.startswith(b"-114,"), e)
    c.send(b"SERV:BIST:PEAK2:ZSET\n")
    check("zero set ran", c.query("*OPC?\n") == b"+1\n")
    e = error(c)
    check("zero set without error", e.startswith(b"+0,"), e)
    b = c.query("SERV:BIST:PEAK2:ZSET:NUM?\n")
    check("channel B's figure written", b != b"+9.99000000E+002\n" and abs(float(b)) < 1.0, b)
    check("channel A's left", c.query("SERV:BIST:PEAK1:ZSET:NUM?\n") == b"+9.99000000E+002\n")


@CASES.case("the blocks")
def blocks(bench):
    c = bench.raw()
    codes = block(c, b"DIAG:BIST:CW:LIN:AOUT:CDAC?\n")
    check("attenuator-out codes", len(codes) == 364 and struct.unpack(">91i", codes)[90] == 4759819, codes[:16])
    codes = block(c, b"DIAG:BIST:CW:LIN:AIN:CDAC?\n")
    check("attenuator-in codes", len(codes) == 160 and struct.unpack(">40i", codes)[1] == 18954, codes[:16])
    check("settling trace before any test", block(c, b"DIAG:BIST:CW:STR?\n") == bytes(800))
    check("CW calibration ADC blocks", block(c, b"DIAG:BIST:CW:LIN:AIN:CADC?\n") == bytes(2560))
    check("self-test codes", block(c, b"DIAG:SELF:CW:AOUT:CDAC?\n") == struct.pack(">3i", 3964, 39597, 434107))
    check("peak linearity size", c.query("DIAG:BIST:PEAK:LIN:SIZE?\n") == b"+100\n")
    check("peak linearity blocks before any test", block(c, b"DIAG:BIST:PEAK2:LIN:PERR?\n") == bytes(800))
    e = error(c)
    check("queue empty", e.startswith(b"+0,"), e)


if __name__ == "__main__":
    no_heads = "[A]\nhead = none\n[B]\nhead = none\n"
    sys.exit(CASES.main(lambda program, options: Bench(program, raw_wait=WAIT, files={"sensors.conf": no_heads})))
