#!/usr/bin/python3
"""Clients that end their sending after their queries, end to end.

    half_closed_clients_e2e.py DUOFW

Starts DUOFW on a fresh state folder with a head on channel A, then:
  - a raw-socket client that writes its queries and ends its sending side
    (a half close, as `nc -N` does) reads an answer to each: 20 FETC1?, and
    1,000 FETC1? followed by a setting, which runs; the meter then closes
    the connection;
  - a telnet client that does the same with 20 FETC1? lines reads 20
    readings;
  - a raw-socket client that closes both ways, or resets, at once after
    1,000 FETC1? and a setting gets the setting not run, and the next
    client's first answer is its own.
Stops the program by its pid (SIGTERM) and checks that it ended cleanly.
Only the loopback is used; every wait is bounded.
"""
import os
import re
import socket
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from duo_e2e.bench import Bench  # noqa: E402
from duo_e2e.cases import Cases, check  # noqa: E402
from duo_e2e.instrument import RAW, TELNET  # noqa: E402
from duo_e2e.scpi import served_client, telnet_served  # noqa: E402

CASES = Cases()
WAIT = 60  # seconds an answer may take on a loaded machine
READING = re.compile(rb"[+-]\d\.\d+E[+-]\d+")


def half_closed(port, messages, telnet=False):
    """What a client reads after writing `messages` and ending its sending,
    up to the meter's close (or WAIT)."""
    c = telnet_served(port, WAIT, WAIT) if telnet else served_client(port, WAIT)
    if not check("the port serves a new client", c is not None):
        return b""
    c.send(messages)
    c.sock.shutdown(socket.SHUT_WR)
    data = c.take(1 << 30)
    c.close()
    return data


def frequency(port):
    c = served_client(port, WAIT)
    answer = c.query("SENS1:FREQ?\n")
    c.close()
    return float(answer) if answer.strip() else None


@CASES.case("a raw-socket client that ends its sending")
def raw_half_close(bench):
    bench.raw()   # the head is there
    bench.recover()
    port = bench.port(RAW)
    data = half_closed(port, b"FETC1?\n" * 20)
    readings = READING.findall(data)
    check("20 FETC1? get 20 readings", len(readings) == 20, data[-300:])
    data = half_closed(port, b"SENS1:FREQ 50MHZ\n" + b"FETC1?\n" * 1000 + b"SENS1:FREQ 70MHZ\n")
    readings = READING.findall(data)
    check("1,000 FETC1? get 1,000 readings", len(readings) == 1000, (len(readings), data[-300:]))
    got = frequency(port)
    check("and the setting behind them runs", got == 7e7, got)


@CASES.case("a telnet client that ends its sending")
def telnet_half_close(bench):
    bench.recover()
    data = half_closed(bench.port(TELNET), b"FETC1?\r\n" * 20, telnet=True)
    readings = READING.findall(data)
    check("20 FETC1? lines get 20 readings", len(readings) == 20, data[-300:])


@CASES.case("a raw-socket client that closes or resets")
def raw_close(bench):
    bench.recover()
    port = bench.port(RAW)
    for name in ("closes", "resets"):
        c = served_client(port, WAIT)
        c.send(b"SENS1:FREQ 50MHZ\n" + b"FETC1?\n" * 1000 + b"SENS1:FREQ 60MHZ\n")
        if name == "resets":
            c.sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        c.close()
        got = frequency(port)
        check("a client that %s gets its setting behind 1,000 queries not run" % name, got == 5e7, got)


if __name__ == "__main__":
    sys.exit(CASES.main(lambda program, options: Bench(program, ports=(RAW, TELNET), heads="A")))
