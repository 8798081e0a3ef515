#!/usr/bin/python3
"""Whatever a connection takes is given back when it ends, end to end.

    connection_cycles_e2e.py DUOFW [--compare-memory | --no-memory]

Starts DUOFW with a fresh state folder and a port offset of its own, then
on the raw socket and on telnet in turn: 3,000 cycles of connect, "*IDN?",
close.  Resident memory after them is within 1 MB of what it was after the
first 1,000, and threads and descriptors are back to where they were.  The
heap takes its working set over the first few hundred cycles (telnet's grows
by up to 700 kB, then stays within 200 kB however many cycles follow), so
a base taken earlier measured the warm-up, not a leak.  With --no-memory (a sanitizer build, whose
allocator keeps freed memory aside) resident memory is not compared.
"""
import os
import socket
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from duo_e2e.bench import Bench  # noqa: E402
from duo_e2e.cases import Cases, check  # noqa: E402
from duo_e2e.instrument import CONTROL, RAW, TELNET  # noqa: E402
from duo_e2e.proc_stats import descriptors, rss_kb, settle, steady, threads  # noqa: E402

CASES = Cases()
WAIT = 20  # seconds a reply may take at most before the test gives up on it
CYCLES, FIRST = 3000, 1000
COMPARE_MEMORY = "--no-memory" not in sys.argv[2:]


def read_until(s, mark):
    data = b""
    while not data.endswith(mark):
        chunk = s.recv(4096)
        if not chunk:
            break
        data += chunk
    return data.endswith(mark)


def one_cycle(port, greeting, question, mark):
    """Connect, wait for the greeting (if any), ask, read the answer, close;
    a port still held by the connection before it (closing) is tried again,
    for at most 20 s."""
    deadline = time.monotonic() + WAIT
    while time.monotonic() < deadline:
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=WAIT) as s:
                if greeting and not read_until(s, greeting):
                    continue
                s.sendall(question)
                data = b""
                while not (b"Technologies" in data and data.endswith(mark)):
                    chunk = s.recv(4096)
                    if not chunk:
                        break
                    data += chunk
                if b"Technologies" in data and data.endswith(mark):
                    return True
        except OSError:
            pass
        time.sleep(0.05)
    return False


def cycles_trial(fw, name, port, greeting, question, mark):
    pid = fw.proc.pid
    served = 0
    for i in range(CYCLES):
        if i == FIRST:
            steady(pid)
            base_threads, base_fds, base_rss = threads(pid), descriptors(pid), rss_kb(pid)
        served += one_cycle(port, greeting, question, mark)
    check(f"{name}: every cycle is answered", served == CYCLES, f"{served} of {CYCLES}")
    check(f"{name}: threads and descriptors back", settle(pid, base_threads, base_fds, 10.0) is not None,
          f"{threads(pid)} threads, {descriptors(pid)} descriptors")
    rss = rss_kb(pid)
    print(f"{name}: {base_rss} kB after {FIRST} cycles, {rss} kB after {CYCLES}", flush=True)
    if COMPARE_MEMORY:
        check(f"{name}: resident memory within 1 MB of after the first {FIRST}", rss <= base_rss + 1024,
              f"{base_rss} kB -> {rss} kB")


@CASES.case("the raw socket")
def raw_socket(bench):
    bench.raw()
    bench.recover()
    cycles_trial(bench.fw, "raw socket", bench.port(RAW), None, b"*IDN?\n", b"\n")


@CASES.case("telnet")
def telnet(bench):
    # A telnet user types once the prompt is there.
    cycles_trial(bench.fw, "telnet", bench.port(TELNET), b"SCPI> ", b"*IDN?\r\n", b"SCPI> ")


if __name__ == "__main__":
    sys.exit(CASES.main(lambda program, options: Bench(program, ports=(RAW, TELNET, CONTROL), raw_wait=WAIT)))
