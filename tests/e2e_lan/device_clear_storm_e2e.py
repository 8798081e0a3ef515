#!/usr/bin/python3
"""Device clear requests sent faster than clears complete are one clear,
end to end.

    device_clear_storm_e2e.py DUOFW [--compare-memory | --no-memory]

Starts DUOFW with a fresh state folder and a port offset of its own, then:
  - on the instrument's clock at the host's pace: 1,000 "DCL" lines at once
    on the control connection run at most two clears, each acknowledged;
    duofw spends under 2 s of CPU over the storm; after the clients close,
    a new raw-socket client is served within 5 s;
  - on the simulated clock: 10,000 "DCL" lines during a *TST?, and 300,000
    telnet interrupts of each kind (IAC IP, IAC BRK, Ctrl-C): the next
    *IDN? after the clear's acknowledgement is answered (within 10 s of the
    host's time, where a fraction of a second is enough); threads and
    descriptors are back to their start, resident memory within 5 MB.
The bounds are generous: they hold on two loaded cores.  With --no-memory
(a sanitizer build, whose allocator keeps freed memory aside) resident
memory is not compared.
"""
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from duo_e2e.bench import Bench  # noqa: E402
from duo_e2e.cases import Cases, check  # noqa: E402
from duo_e2e.instrument import CONTROL, RAW, TELNET  # noqa: E402
from duo_e2e.line_client import LineClient  # noqa: E402
from duo_e2e.proc_stats import cpu_seconds, descriptors, rss_kb, settle, steady, threads  # noqa: E402
from duo_e2e.scpi import served_client, telnet_served  # noqa: E402

CASES = Cases()
WAIT = 30  # seconds a reply may take at most before the test gives up on it
# Seconds of the host's time an answer after a storm may take: a fraction of
# one is enough, the rest is room for two loaded cores.
ANSWER_WAIT = 10
TST_WAIT = 600  # a self test takes over a minute of the instrument's time
COMPARE_MEMORY = "--no-memory" not in sys.argv[2:]
IAC, IP, BRK, CTRL_C = 255, 244, 243, 3


def control_client(c):
    port = int(c.query("SYST:COMM:TCP:CONT?\n").strip().lstrip(b"+") or 0)
    check("the control port is given", port > 0)
    return LineClient(port, WAIT)


def clears_acknowledged(control):
    """The "DCL" acknowledgements of a storm: the first one, then a line
    feed asked for behind it marks the end of whatever clear was still
    pending.  None when the first never came."""
    if control.line() != b"DCL\n":
        return None
    control.send(b"\n")
    acks = 1
    while (line := control.line()) == b"DCL\n" and acks <= 2:
        acks += 1
    return acks if line == b"\n" else None


def answered_within(c, question, mark, seconds):
    asked = time.monotonic()
    c.send(question)
    reply = c.read_until(mark)
    took = time.monotonic() - asked
    return reply.endswith(mark) and took < seconds, f"{reply!r} after {took:.2f} s"


@CASES.case("1,000 DCL lines at the host's pace")
def control_storm(instruments):
    """1,000 "DCL" lines at once; the host's pace, so that CPU is the storm's."""
    bench = Bench(instruments.program, ports=(RAW, CONTROL), raw_wait=WAIT, pace=1)
    try:
        pid = bench.fw.proc.pid
        c = bench.raw()
        control = control_client(c)
        before = cpu_seconds(pid)
        control.send(b"DCL\n" * 1000)
        acks = clears_acknowledged(control)
        used = cpu_seconds(pid) - before
        print(f"1,000 DCL lines: {acks} clears, {used:.2f} s of CPU", flush=True)
        check("1,000 DCL lines are at most two clears, acknowledged", acks in (1, 2), acks)
        check("1,000 DCL lines cost under 2 s of CPU", used < 2.0, f"{used:.2f} s")
        ok, detail = answered_within(c, b"*IDN?\n", b"\n", ANSWER_WAIT)
        check(f"*IDN? answers within {ANSWER_WAIT} s after the storm", ok, detail)
        control.close()
        bench.recover()
        gone = time.monotonic()
        c = served_client(bench.port(RAW), WAIT)
        took = time.monotonic() - gone
        check("a new raw-socket client is served within 5 s", took < 5.0, f"{took:.2f} s")
        c.close()
    finally:
        bench.close()


def baseline(pid):
    steady(pid)
    return threads(pid), descriptors(pid), rss_kb(pid)


def back_to_baseline(pid, name, base):
    base_threads, base_fds, base_rss = base
    check(f"{name}: threads and descriptors back to their start", settle(pid, base_threads, base_fds, 10.0)
          is not None, f"{threads(pid)} threads, {descriptors(pid)} descriptors")
    if COMPARE_MEMORY:
        rss = rss_kb(pid)
        check(f"{name}: resident memory within 5 MB of before", rss <= base_rss + 5 * 1024,
              f"{base_rss} kB -> {rss} kB")


def self_test_storm_trial(bench):
    """10,000 "DCL" lines while a *TST? runs."""
    pid = bench.fw.proc.pid
    c = bench.raw()
    c.wait = TST_WAIT
    # The first self test brings the instrument to its working set.
    check("a first *TST? answers", c.query("*TST?\n").strip().lstrip(b"+-").isdigit())
    c.wait = WAIT
    control = control_client(c)
    base = baseline(pid)
    c.send(b"*TST?\n")
    control.send(b"DCL\n" * 10000)
    acks = clears_acknowledged(control)
    check("10,000 DCL lines during *TST? are at most two clears", acks in (1, 2), acks)
    ok, detail = answered_within(c, b"*IDN?\n", b"\n", ANSWER_WAIT)
    check(f"*IDN? answers within {ANSWER_WAIT} s after 10,000 DCL lines", ok, detail)
    control.close()
    bench.recover()
    back_to_baseline(pid, "10,000 DCL lines during *TST?", base)


def telnet_storm_trial(bench, name, interrupt):
    """300,000 interrupts of one kind at once over telnet."""
    pid = bench.fw.proc.pid
    c = telnet_served(bench.port(TELNET), 20)
    check(f"a telnet client is served for {name}", c is not None)
    if c is None:
        return
    base = baseline(pid)
    c.send(interrupt * 300000)
    cleared = c.read_until(b" <Device Clear> ")
    check(f"300,000 {name}: the clear is acknowledged", cleared.endswith(b" <Device Clear> "), cleared[-200:])
    c.read_until(b"SCPI> ")
    ok, detail = answered_within(c, b"*IDN?\r\n", b"SCPI> ", ANSWER_WAIT)
    check(f"300,000 {name}: *IDN? answers within {ANSWER_WAIT} s", ok and b"Technologies" in detail.encode(), detail)
    c.close()
    back_to_baseline(pid, f"300,000 {name}", base)


class Instruments:
    """The program, and the instrument on the simulated clock that the
    trials after the first share."""

    def __init__(self, program):
        self.program = program
        self.bench = Bench(program, ports=(RAW, TELNET, CONTROL), raw_wait=WAIT)

    def recover(self):
        self.bench.recover()

    def close(self):
        self.bench.close()


CASES.case("10,000 DCL lines during *TST?")(lambda instruments: self_test_storm_trial(instruments.bench))
for name, interrupt in (("IAC IP", bytes([IAC, IP])), ("IAC BRK", bytes([IAC, BRK])), ("Ctrl-C", bytes([CTRL_C]))):
    CASES.case(f"300,000 {name}")(
        lambda instruments, name=name, interrupt=interrupt: telnet_storm_trial(instruments.bench, name, interrupt))


if __name__ == "__main__":
    sys.exit(CASES.main(lambda program, options: Instruments(program)))
