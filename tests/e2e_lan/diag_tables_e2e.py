#!/usr/bin/python3
"""Correction tables and EEPROM bytes over the raw socket.

    diag_tables_e2e.py DUOFW

Starts DUOFW with a wexel head on channel A (its EEPROM in a file of the
state folder), waits until the head is read, and, as a service program
would: reads the first bytes of the head's EEPROM and compares them with
the file, reads the measurement board's EEPROM (at most 128 values, each
followed by a comma), reads a stage of the voltage-to-power chain as a
binary block, loads one segment of the final table and reads it back, and
is refused a wrong range, a wrong segment and a head on the other channel.
"""
import os
import struct
import time
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from duo_e2e.bench import Bench  # noqa: E402
from duo_e2e.cases import Cases, check  # noqa: E402
from duo_e2e.scpi import block  # noqa: E402

CASES = Cases()
WAIT = 10  # seconds a reply may take on a loaded machine
IMAGE = "wexel_a.bin"


def error(c):
    return c.query("SYST:ERR?\n")


def head_ready(c, seconds=60):
    """Waits until channel A's head is read: its zero-TC correction then answers."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        answer = c.query("DIAG:CORR:TABL:ZTC? LOW;*OPC?\n")
        if error(c).startswith(b"+0,") and answer.endswith(b";+1\n"):
            return True
        time.sleep(0.5)
    return False


@CASES.case("EEPROM bytes")
def eeprom_bytes(bench):
    c = bench.raw()
    check("wexel head read", head_ready(c), bench.fw.text()[-2000:])
    first = bench.read(IMAGE)[:16]
    answer = c.query("DIAG:DET:EEPR? 0,16\n")
    check("head EEPROM bytes as in its file",
          answer == (",".join(str(b) for b in first) + "\n").encode(), (answer, first))
    board = c.query("DIAG:MET:BOAR:EEPR? 0,200\n").rstrip(b"\n")
    values = board.split(b",")
    check("board EEPROM cut at 128 values, each with a comma",
          board.endswith(b",") and len(values) == 129 and values[-1] == b"", board[:80])
    check("no error after the EEPROM reads", error(c).startswith(b"+0,"))


@CASES.case("the voltage-to-power chain")
def chain(bench):
    c = bench.raw()
    initial = block(c, b"DIAG:CORR:TABL:V2P:VOLT:INIT? LOW\n")
    check("initial voltages as a block of whole words",
          initial is not None and 0 < len(initial) <= 4 * 65 and len(initial) % 4 == 0, initial)
    after_tc = block(c, b"DIAG:CORR:TABL:V2P:VOLT:AFTERTC? UPP\n")
    check("after-TC voltages as a block", after_tc is not None and len(after_tc) % 4 == 0, after_tc)
    values = [0.25 * (i + 1) for i in range(65)]
    c.send("DIAG:CORR:TABL:V2P:POW UPP,2," + ",".join(f"{v:g}" for v in values) + "\n")
    check("segment loaded", error(c).startswith(b"+0,"))
    segment = block(c, b"DIAG:CORR:TABL:V2P:POW? UPP,2\n")
    check("segment reads back big-endian",
          segment is not None and list(struct.unpack(">65f", segment)) == values, segment)


@CASES.case("refusals")
def refusals(bench):
    c = bench.raw()
    for message, name in ((b"DIAG:CORR:TABL:FDLC? AUTO\n", "range AUTO refused"),
                          (b"DIAG:CORR:TABL:V2P:POW? LOW,5\n", "segment 5 refused")):
        c.send(message)
        e = error(c)
        check(name, e.startswith(b"-224,"), e)
    c.send(b"DIAG2:CORR:TABL:V2P:VOLT:INIT? LOW\n")
    e = error(c)
    check("no head on B: hardware missing", e.startswith(b"-241,"), e)


if __name__ == "__main__":
    # A segment loaded by hand stands until the head's next temperature
    # update rewrites the tables: at the host's pace, as at a bench, the
    # read-back comes long before it.
    sensors = f"[A]\nhead = wexel\nimage = {IMAGE}\n"
    sys.exit(CASES.main(lambda program, options: Bench(program, raw_wait=WAIT, pace=1,
                                                       files={"sensors.conf": sensors})))
