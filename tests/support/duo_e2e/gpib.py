"""The instrument with a GPIB controller on its state folder's socket
(tests/support/gpib_client.py), beside the bench's sessions.

    bench = GpibBench(program)
    bench.bus()       # the controller, once the meter's endpoint took it
    bench.address()   # the meter's GPIB address, asked on the raw socket

WAIT_MS bounds an answer on the bus in the instrument's time, REACH the
PC's seconds the meter may take to come back; `errors` reads the error
queue over the bus, `settled` waits for a socket answer.  The script puts
tests/support on its path, where gpib_client lives.
"""
import os
import time

from gpib_client import GpibClient

from .bench import Bench
from .cases import check

WAIT_MS = 20000   # the instrument's time an answer may take
REACH = 120       # seconds of the PC's time the meter may take to come back


class GpibBench(Bench):
    def __init__(self, program, **options):
        super().__init__(program, **options)
        self._bus = None

    def bus(self):
        """The controller, once the endpoint has taken it (a client that
        went is let go first)."""
        deadline = time.monotonic() + REACH
        while self._bus is None:
            self.fw   # started
            client = GpibClient(os.path.join(self.state_dir, "gpib"), timeout=REACH)
            try:
                reply = client.line("srq")
            except (BrokenPipeError, ConnectionResetError):
                reply = "ERR busy"   # turned away and closed before our line was sent
            if reply != "ERR busy":
                self._bus = client
                break
            client.close()
            check("the endpoint takes a new client", time.monotonic() < deadline)
        return self._bus

    def address(self):
        return int(self.visa().query("SYST:COMM:GPIB:ADDR?").strip())

    def recover(self):
        if self._bus is not None:
            self._bus.close()
        self._bus = None
        super().recover()

    def stop(self, name="SIGTERM ends duofw cleanly"):
        if self._bus is not None:
            self._bus.close()
            self._bus = None
        super().stop(name)


def errors(bus, address):
    """The error queue read over GPIB, first to last (codes)."""
    codes = []
    for _ in range(40):
        data, end = bus.query(address, "SYST:ERR?", WAIT_MS)
        code = int(data.split(b",")[0])
        if code == 0:
            return codes
        codes.append(code)
    return codes


def settled(visa, query, want):
    """The socket's answer to `query` once it is `want` (a predicate), or
    the last answer when the meter did not get there in time."""
    deadline = time.monotonic() + REACH
    while True:
        answer = visa.query(query).strip()
        if want(answer) or time.monotonic() > deadline:
            return answer
