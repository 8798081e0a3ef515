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
import shutil
import struct
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import lan_e2e  # noqa: E402
from lan_e2e import RAW, check, failures, served_client  # noqa: E402

WAIT = 10  # seconds a reply may take on a loaded machine
IMAGE = "wexel_a.bin"


def started(program, state_dir):
    with open(os.path.join(state_dir, "sensors.conf"), "w") as f:
        f.write(f"[A]\nhead = wexel\nimage = {IMAGE}\n")
    # A segment loaded by hand stands until the head's next temperature
    # update rewrites the tables: at the host's pace, as at a bench, the
    # read-back comes long before it.
    return lan_e2e.started(program, state_dir, pace=1)


def error(c):
    return c.query("SYST:ERR?\n")


def block(c, message):
    """The bytes of a definite-length block answer ("#<n><length><bytes>")."""
    c.send(message)

    def need(count):
        deadline = time.monotonic() + WAIT
        while len(c.data) < count and time.monotonic() < deadline:
            chunk = c.sock.recv(65536)
            if not chunk:
                break
            c.data += chunk
        return len(c.data) >= count

    if not need(2) or c.data[:1] != b"#":
        return c.line()
    n = int(c.data[1:2])
    need(2 + n)
    length = int(c.data[2:2 + n])
    need(2 + n + length + 1)
    got, c.data = c.data[2 + n:2 + n + length], c.data[2 + n + length:]
    c.line()  # the terminator
    return got


def head_ready(c, seconds=60):
    """Waits until channel A's head is read: its zero-TC correction then answers."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        answer = c.query("DIAG:CORR:TABL:ZTC? LOW;*OPC?\n")
        if error(c).startswith(b"+0,") and answer.endswith(b";+1\n"):
            return True
        time.sleep(0.5)
    return False


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    state_dir = tempfile.mkdtemp(prefix="duofw-e2e-")
    fw = None
    try:
        fw = started(sys.argv[1], state_dir)
        c = served_client(fw.port(RAW), WAIT)
        check("wexel head read", head_ready(c), fw.text()[-2000:])

        with open(os.path.join(state_dir, IMAGE), "rb") as f:
            first = f.read(16)
        answer = c.query("DIAG:DET:EEPR? 0,16\n")
        check("head EEPROM bytes as in its file",
              answer == (",".join(str(b) for b in first) + "\n").encode(), (answer, first))
        board = c.query("DIAG:MET:BOAR:EEPR? 0,200\n").rstrip(b"\n")
        values = board.split(b",")
        check("board EEPROM cut at 128 values, each with a comma",
              board.endswith(b",") and len(values) == 129 and values[-1] == b"", board[:80])
        check("no error after the EEPROM reads", error(c).startswith(b"+0,"))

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

        for message, name in ((b"DIAG:CORR:TABL:FDLC? AUTO\n", "range AUTO refused"),
                              (b"DIAG:CORR:TABL:V2P:POW? LOW,5\n", "segment 5 refused")):
            c.send(message)
            e = error(c)
            check(name, e.startswith(b"-224,"), e)
        c.send(b"DIAG2:CORR:TABL:V2P:VOLT:INIT? LOW\n")
        e = error(c)
        check("no head on B: hardware missing", e.startswith(b"-241,"), e)
        c.close()
        check("duofw ends cleanly", not fw.stop(), fw.text()[-2000:])
    finally:
        if fw is not None:
            fw.stop()
        shutil.rmtree(state_dir, ignore_errors=True)
    print("FAILED: " + ", ".join(failures) if failures else "all passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
