#!/usr/bin/python3
"""Queries whose client leaves before their answer, on the raw socket: the
error queue is every connection's, so what such a query ends with is no
error of the next client's, who reads +0 from it.

    departed_queries_e2e.py DUOFW

Each client makes sure its query runs before it leaves: the *IDN? answer
in front of it, or the first byte of its own answer.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from duo_e2e.bench import Bench  # noqa: E402
from duo_e2e.cases import Cases, check  # noqa: E402
from duo_e2e.instrument import RAW  # noqa: E402
from duo_e2e.scpi import error_texts, served_client  # noqa: E402

CASES = Cases()
WAIT = 20  # seconds a reply may take on a loaded machine
# Each departure a few times: whether the client's close comes before the
# query's end or after it is up to the PC's timing.
ROUNDS = 5
# (what, the client's message, its receive buffer, what of the answer it
# reads before it goes)
DEPARTURES = [
    ("a *TST? running", b"*IDN?\n*TST?\n", None, b"\n"),
    ("a screen image the client does not take", b"HCOP:SDUM:DATA?\n", 4096, b"#"),
]


@CASES.case("a query whose client goes leaves the next client's queue empty")
def departed(bench):
    port = bench.port(RAW)
    for (what, message, receive_buffer, seen), round in (
            (d, r) for d in DEPARTURES for r in range(ROUNDS)):
        what = f"{what} ({round + 1})"
        bench.recover()
        leaving = served_client(port, WAIT, receive_buffer=receive_buffer)
        check(f"{what}: an empty queue to start with", leaving.ask("*CLS;*OPC?") == "+1")
        leaving.send(message)
        got = leaving.read_until(seen)
        check(f"{what}: the query runs", got.endswith(seen), got[-200:])
        leaving.close()
        errors = error_texts(bench.raw())
        check(f"{what}: the next client reads no error", errors == [], errors)
    bench.recover()


if __name__ == "__main__":
    sys.exit(CASES.main(lambda program, options: Bench(program, ports=(RAW,), raw_wait=WAIT, heads="A")))
