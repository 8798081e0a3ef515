#!/usr/bin/python3
"""Two connections reading fast-mode buffers at once, end to end.

    fast_readout_e2e.py DUOFW

Starts DUOFW with a fresh state folder and kesto heads on channels A and B
at inputs 20 dB apart, sets both channels to the fast speed with a trigger
count of 50, and reads each buffer once alone: window 1's (A) on the raw
socket, window 2's (B) on telnet.  Then both connections read their buffer
over and over at the same time: every answer must be whole (a full buffer,
at least 50 readings, every one a number) and each reading must lie within
0.5 dB of what its own channel read alone,
so that a reading of the other channel (20 dB away) in an answer shows.

Then a read-out that must give the processor up in the middle of its
answer.  Both channels switch to single acquisition (INIT:CONT OFF, INIT), so
that every fetch answers the same 50 readings at once, without waiting for
new ones.  The raw-socket client, with a small receive buffer, sends one
program message of BLOCKED_FETCHES fetches of window 1 (about 170 KB of
answers) and reads nothing.  The instrument sends its 32 KB output buffer
each time it fills; once the client's socket and the instrument's send
buffer are full, the parser waits for room, and only then may another
connection's parser run (one task holds the processor at a time, and
nothing else in this message waits).  An answer is about 850 bytes (50
readings of 17 characters) and no multiple of 32 KB before the message's
end falls at the end of one, so the parser waits inside an answer.  Once the
first bytes have come (the parser is past its first 32 KB), telnet reads
window 2's buffer; the raw client's answers must still be unfinished then (no
line end in what has come), and, read in full, hold all BLOCKED_FETCHES
buffers with every reading of channel A.

Plain socket clients; stops the program by its pid and checks it ended
cleanly.
"""
import os
import re
import socket
import statistics
import sys
import threading

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from duo_e2e.bench import Bench  # noqa: E402
from duo_e2e.cases import Cases, check  # noqa: E402
from duo_e2e.instrument import CONTROL, RAW, TELNET  # noqa: E402
from duo_e2e.line_client import LineClient  # noqa: E402
from duo_e2e.scpi import served_client, set_up  # noqa: E402

CASES = Cases()
WAIT = 30        # seconds an answer may take on a loaded machine
READINGS = 50    # the trigger count: the readings a full buffer holds at least
ROUNDS = 20      # answers each connection reads while the other reads too
PROMPT = b"SCPI> "
BLOCKED_FETCHES = 200   # about 170 KB of answers in one program message
SMALL_WINDOW = 4096     # the raw client's receive buffer in that case
NUMBER = re.compile(rb"[-+]?\d\.\d+E[-+]\d+")
SENSORS = "[A]\nhead = kesto\npower = -10\nfrequency = 50e6\n[B]\nhead = kesto\npower = -30\nfrequency = 50e6\n"


class Raw:
    def __init__(self, c):
        self.c = c

    def fetch(self, window):
        return self.c.query("FETC%d?\n" % window)


class Telnet:
    def __init__(self, port):
        self.c = LineClient(port, WAIT)
        self.c.read_until(PROMPT)

    def fetch(self, window):
        self.c.send("FETC%d?\r\n" % window)
        lines = self.c.read_until(PROMPT)[:-len(PROMPT)].splitlines()
        return lines[-1] if lines else b""


def readings(answer):
    try:
        return [float(v) for v in answer.split(b",")]
    except ValueError:
        return []


class Reader(threading.Thread):
    """Reads `window` ROUNDS times on `client` once `go` is set."""

    def __init__(self, client, window, go):
        super().__init__(daemon=True)
        self.client, self.window, self.go = client, window, go
        self.answers = []

    def run(self):
        self.go.wait()
        try:
            for _ in range(ROUNDS):
                self.answers.append(self.client.fetch(self.window))
        except OSError as e:
            self.answers.append(repr(e).encode())


def whole_and_own(name, answers, reference):
    for i, answer in enumerate(answers):
        values = readings(answer)
        check("%s answer %d is whole" % (name, i), len(values) >= READINGS, answer[-200:])
        check("%s answer %d holds its own channel's readings" % (name, i),
              all(abs(v - reference) <= 0.5 for v in values), answer[:200])


class Readout(Bench):
    """The bench with kesto heads 20 dB apart, a telnet client beside the
    raw socket's and what each channel reads alone."""

    def __init__(self, program):
        super().__init__(program, ports=(RAW, TELNET, CONTROL), raw_wait=WAIT, files={"sensors.conf": SENSORS},
                         heads="AB")
        self.telnet = None
        self.reference = {}

    def close(self):
        if self.telnet is not None:
            self.telnet.c.close()
        super().close()


@CASES.case("each buffer alone")
def alone(bench):
    raw = Raw(bench.raw())
    set_up(raw.c, "SENS1:SPE 200;:SENS2:SPE 200;:TRIG:SEQ1:COUN %d;:TRIG:SEQ2:COUN %d" % (READINGS, READINGS))
    bench.telnet = Telnet(bench.port(TELNET))
    read = {1: readings(raw.fetch(1)), 2: readings(bench.telnet.fetch(2))}
    check("each buffer read alone is whole", all(len(v) >= READINGS for v in read.values()), read)
    bench.reference = {w: statistics.median(v) if v else 0.0 for w, v in read.items()}
    check("the two channels read far apart", abs(bench.reference[1] - bench.reference[2]) > 10, bench.reference)


@CASES.case("both at once")
def both(bench):
    go = threading.Event()
    readers = [Reader(Raw(bench.raw()), 1, go), Reader(bench.telnet, 2, go)]
    for r in readers:
        r.start()
    go.set()
    for r in readers:
        r.join(ROUNDS * WAIT)
    check("both connections finished", not any(r.is_alive() for r in readers))
    whole_and_own("raw socket (A)", readers[0].answers, bench.reference[1])
    whole_and_own("telnet (B)", readers[1].answers, bench.reference[2])


@CASES.case("a read-out waiting inside an answer")
def blocked_readout(bench):
    """Window 1's buffer fetched BLOCKED_FETCHES times in one message on a raw
    client that reads nothing until telnet has read window 2's buffer."""
    raw, telnet, reference = Raw(bench.raw()), bench.telnet, bench.reference
    raw.c.send(":INIT1:CONT OFF;:INIT2:CONT OFF;:INIT1;:INIT2\n")
    check("single acquisition started", raw.c.query("SYST:ERR?\n").startswith(b"+0,"))
    held = {1: readings(raw.fetch(1)), 2: readings(telnet.fetch(2))}
    for w, values in held.items():
        check("window %d's single buffer is whole and its own" % w,
              len(values) == READINGS and all(abs(v - reference[w]) <= 0.5 for v in values), values)
    bench.recover()
    slow = served_client(bench.port(RAW), WAIT, receive_buffer=SMALL_WINDOW)
    try:
        slow.send(";".join(["FETC1?"] * BLOCKED_FETCHES) + "\n")
        check("the raw client's answers have begun", slow.readable(WAIT))
        whole_and_own("telnet (B) while the raw socket waits", [telnet.fetch(2)], reference[2])
        slow.data += slow.sock.recv(1 << 20, socket.MSG_DONTWAIT)
        check("the raw socket's answers were still being written then", b"\n" not in slow.data, slow.data[-80:])
        values = [float(v) for v in NUMBER.findall(slow.line())]
        check("the raw client has every buffer whole", len(values) == BLOCKED_FETCHES * READINGS, len(values))
        strays = [v for v in values if abs(v - reference[1]) > 0.5]
        check("the raw client's answers hold channel A's readings only", not strays,
              "%d of %d readings are not A's: %s" % (len(strays), len(values), strays[:5]))
    finally:
        slow.close()


if __name__ == "__main__":
    sys.exit(CASES.main(lambda program, options: Readout(program)))
