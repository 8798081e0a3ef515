#!/usr/bin/python3
"""VXI-11 clients beside each other, end to end, in a network of its own
with a port mapper of its own (tests/support/duo_e2e/port_mapper.py).

    vxi11_clients_e2e.py DUOFW [--compare-memory | --no-memory]

Starts DUOFW with a fresh state folder, a port offset of its own and
--portmap, then:
  - a stuck read: a client's device_read with nothing queried and
    io_timeout 0xFFFFFFF0 ms waits while a PyVISA INSTR client opens,
    queries "*IDN?" and closes 20 times, each within 2 s; the stuck client
    then closes its connection without a word, and within the README's
    bound (5 s) its service task has ended and a full set of 4 clients
    (the instrument's limit) holds a link each;
  - waitlock: a device_read with the waitlock flag and nothing queried does
    not make another link's plain device_write fail (no lock is taken by
    waiting); with the device locked by another link a device_lock and a
    device_write with waitlock end with 11 at their lock time-out;
  - two links querying "*IDN?" at once, 50 times each from two threads:
    every read returns that link's own whole answer;
  - 2,000 create_link, "*IDN?", destroy_link cycles, each on a connection of
    its own: resident memory after them within 1 MB of after the first 200
    (not compared with --no-memory, under a sanitizer's allocator);
stops the program by its pid and checks that it ended cleanly.
Exit 77 (skipped) without PyVISA or where no network of the test's own can
be made (root, unshare, ip and rpcbind are needed), except under CI=true,
where that fails.
"""
import os
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from duo_e2e.bench import Bench  # noqa: E402
from duo_e2e.cases import Cases, check  # noqa: E402
from duo_e2e.instrument import RAW  # noqa: E402
from duo_e2e.proc_stats import rss_kb  # noqa: E402
from duo_e2e.scpi import visa_or_skip  # noqa: E402

pyvisa = visa_or_skip()
from duo_e2e.vxi11 import CORE, END, WAITLOCK, Client, linked_client, mapped, own_network  # noqa: E402
from pyvisa_py.protocols import rpc  # noqa: E402

CASES = Cases()
FOREVER = 0xFFFFFFF0
SLOTS = 4  # the instrument's VXI-11 clients (and links) at once
HANG_UP_BOUND = 5.0  # s, the README's limit


def expect(condition, what):
    check(what, condition)


class Clients(Bench):
    """The bench with --portmap and the core program's port."""

    def __init__(self, program):
        # Client time-outs are the instrument's to count, in its own time.
        super().__init__(program, ports=(RAW,), args=["--portmap"], pace=1)
        self.rm = None

    def core_port(self):
        self.fw
        core = [r for r in mapped() if r[0] == CORE and r[2] == "tcp"]
        if not check("the core program is mapped", core):
            raise RuntimeError("no core program in the port mapper")
        return core[0][3]

    def close(self):
        if self.rm is not None:
            self.rm.close()
        super().close()


@CASES.case("a stuck read and a client that vanishes")
def stuck_read(bench):
    port = bench.core_port()
    rm = bench.rm = bench.rm or pyvisa.ResourceManager("@py")
    stuck = Client(port, timeout=30.0)
    stuck_lid = stuck.link()
    stuck.send_read(stuck_lid, FOREVER)
    slowest = 0.0
    for i in range(20):
        t0 = time.monotonic()
        inst = rm.open_resource("TCPIP0::127.0.0.1::inst0::INSTR")
        inst.timeout = 5000
        idn = inst.query("*IDN?")
        inst.close()
        took = time.monotonic() - t0
        slowest = max(slowest, took)
        expect(idn.count(",") == 3, "*IDN? answers beside a stuck read (%d: %r)" % (i, idn))
        expect(took < 2.0, "open, *IDN?, close within 2 s beside a stuck read (%d: %.2f s)" % (i, took))
    print("20 PyVISA queries beside a stuck read: slowest %.2f s" % slowest, flush=True)
    stuck.close()
    gone = time.monotonic()
    held = []
    while len(held) < SLOTS and time.monotonic() - gone < HANG_UP_BOUND:
        try:
            c = Client(port, timeout=30.0)
            held.append(c)
            c.link()
        except (OSError, EOFError, rpc.RPCError):
            for c in held:
                c.close()
            held = []
            time.sleep(0.05)
    print("%d clients linked %.2f s after the stuck client left" % (len(held), time.monotonic() - gone), flush=True)
    expect(len(held) == SLOTS, "the stuck client's slot is free within %.0f s" % HANG_UP_BOUND)
    for c in held:
        c.close()


@CASES.case("waitlock")
def waitlock(bench):
    port = bench.core_port()
    (a, la), (b, lb) = linked_client(port), linked_client(port)
    result = {}
    t = threading.Thread(target=lambda: result.setdefault("read", a.read(la, 3000, WAITLOCK, 3000)))
    t.start()
    time.sleep(0.5)  # the waitlock read is waiting
    expect(b.write(lb, b"*CLS\n") == 0, "a plain write beside a waitlock read goes through")
    t.join(20)
    expect(result.get("read", [None])[0] == 15, "the waitlock read with nothing queried ends with 15: %r"
          % (result.get("read"),))
    expect(a.device_lock(la, 0, 0) == 0, "device_lock")
    for what, got in (("device_lock", lambda: b.device_lock(lb, WAITLOCK, 1000)),
                      ("device_write", lambda: b.write(lb, b"*CLS\n", WAITLOCK | END, 1000, 1000))):
        t0 = time.monotonic()
        err = got()
        took = time.monotonic() - t0
        expect(err == 11, "%s with waitlock on a locked device ends with 11 (got %r)" % (what, err))
        expect(0.9 <= took < 5, "%s waits its lock time-out (%.2f s)" % (what, took))
    expect(a.device_unlock(la) == 0, "device_unlock")
    answers = {la: [], lb: []}

    def querier(client, lid):
        for _ in range(50):
            err = client.write(lid, b"*IDN?\n")
            got = client.read(lid) if err == 0 else (err, 0, b"")
            answers[lid].append((err, got[0], bytes(got[2])))
    threads = [threading.Thread(target=querier, args=(a, la)), threading.Thread(target=querier, args=(b, lb))]
    for t in threads:
        t.start()
    for t in threads:
        t.join(120)
    for lid in (la, lb):
        bad = [x for x in answers[lid] if x[0] != 0 or x[1] != 0 or x[2].count(b",") != 3 or x[2].count(b"\n") != 1]
        expect(len(answers[lid]) == 50 and not bad, "each link reads its own answers: %r" % (bad[:3],))
    a.destroy_link(la)
    b.destroy_link(lb)
    a.close()
    b.close()


@CASES.case("per-connection memory")
def memory(bench):
    port, duo = bench.core_port(), bench.fw
    def cycles(n):
        for _ in range(n):
            c, lid = linked_client(port)
            c.write(lid, b"*IDN?\n")
            c.read(lid)
            c.destroy_link(lid)
            c.close()
    cycles(200)
    after200 = rss_kb(duo.proc.pid)
    cycles(1800)
    after2000 = rss_kb(duo.proc.pid)
    print("resident memory: %d kB after 200 cycles, %d kB after 2000" % (after200, after2000), flush=True)
    expect("--no-memory" in sys.argv or after2000 - after200 <= 1024, "resident memory within 1 MB over 1800 cycles: %d kB -> %d kB"
          % (after200, after2000))


if __name__ == "__main__":
    own_network()
    sys.exit(CASES.main(lambda program, options: Clients(program)))
