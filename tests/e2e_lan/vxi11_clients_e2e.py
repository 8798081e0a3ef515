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
  - a device_read with nothing to answer replies before its io_timeout has
    run out, and a PyVISA INSTR session whose read timed out goes on with
    its next query's own answer;
  - waitlock: a device_read with the waitlock flag and nothing queried does
    not make another link's plain device_write fail (no lock is taken by
    waiting); with the device locked by another link a device_lock and a
    device_write with waitlock end with 11 at their lock time-out;
  - two links querying "*IDN?" at once, 50 times each from two threads:
    every read returns that link's own whole answer;
  - 2,000 create_link, "*IDN?", destroy_link cycles, each on a connection of
    its own: resident memory after them within 1 MB of after the first 200
    (not compared with --no-memory, under a sanitizer's allocator);
  - a flood of 1,000 connections to a link's abort port, 100 at a time, while
    a PyVISA INSTR client queries "*IDN?": two of them are kept (the limit
    of one address), every other one is closed at once, duofw's descriptors
    grow by no more than the two, and every query is answered;
stops the program by its pid and checks that it ended cleanly.
Exit 77 (skipped) without PyVISA or where no network of the test's own can
be made (root, unshare, ip and rpcbind are needed), except under CI=true,
where that fails.
"""
import os
import select
import socket
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from duo_e2e.bench import Bench  # noqa: E402
from duo_e2e.cases import Cases, check  # noqa: E402
from duo_e2e.instrument import RAW  # noqa: E402
from duo_e2e.proc_stats import descriptors, rss_kb  # noqa: E402
from duo_e2e.scpi import visa_or_skip  # noqa: E402

pyvisa = visa_or_skip()
from duo_e2e.vxi11 import CORE, END, WAITLOCK, Client, linked_client, mapped, own_network  # noqa: E402
from pyvisa_py.protocols import rpc, vxi11  # noqa: E402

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


@CASES.case("a read that times out replies within the client's time-out")
def read_time_out(bench):
    port = bench.core_port()
    client, lid = linked_client(port)
    # A query that queues an error leaves nothing to read: the reply comes
    # before io_timeout has run out, with the time-out error (15).
    expect(client.write(lid, b"NO:SUCH:HEADER?\n") == 0, "the query is written")
    for io_timeout in (1000, 300):
        t0 = time.monotonic()
        err, _, data = client.read(lid, io_timeout=io_timeout)
        took = (time.monotonic() - t0) * 1000
        expect(err == 15 and data == b"", "device_read with nothing to answer ends with 15 (%d, %r)" % (err, data))
        expect(took < io_timeout, "its reply within io_timeout %d ms (%.0f ms)" % (io_timeout, took))
    client.destroy_link(lid)
    client.close()
    # PyVISA-py gives up at its time-out: the session goes on with the next query's own answer.
    rm = bench.rm = bench.rm or pyvisa.ResourceManager("@py")
    inst = rm.open_resource("TCPIP0::127.0.0.1::inst0::INSTR")
    inst.timeout = 1000
    for _ in range(3):
        inst.write("NO:SUCH:HEADER?")
        try:
            late = inst.read()
        except pyvisa.errors.VisaIOError as e:
            late = e.error_code
        expect(late == pyvisa.constants.StatusCode.error_timeout, "the read times out (%r)" % (late,))
        idn = inst.query("*IDN?")
        expect(idn.count(",") == 3, "the next query gets its own answer (%r)" % idn)
    inst.write("*CLS")
    inst.close()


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


ABORT_FLOOD, ABORT_BATCH = 1000, 100  # connections to the abort port, and how many are opened at once
ABORT_KEPT = 2  # abort connections the instrument keeps from one address
CLOSE_BOUND = 60  # s: well above what closing a batch takes on a loaded machine
# s between the queries beside the flood: a program's pace.  Back to back,
# the querier asked over 200,000 times, took the flooding thread's turns at
# the interpreter and kept a core busy for the whole flood.
QUERY_PAUSE = 0.01


def abort_port(client):
    """A link of `client`'s, and its abort port from create_link's reply."""
    err, lid, port, _ = client.make_call(vxi11.CREATE_LINK, (1, False, 0, "inst0"),
                                         client.packer.pack_create_link_parms, client.unpacker.unpack_create_link_resp)
    if err != 0:
        raise RuntimeError("create_link answered %d" % err)
    return lid, port


def closed_by_peer(sock):
    """Reads what is there: True when the instrument has closed (or reset) the connection."""
    try:
        return sock.recv(64) == b""
    except OSError:
        return True


def left_open(socks):
    """The connections of `socks` the instrument has not closed once all the
    others are, or the time bound is up; the closed ones are closed here too."""
    deadline = time.monotonic() + CLOSE_BOUND
    socks = list(socks)
    while len(socks) > ABORT_KEPT and time.monotonic() < deadline:
        readable, _, _ = select.select(socks, [], [], 1.0)
        for s in readable:
            if closed_by_peer(s):
                s.close()
                socks.remove(s)
    return socks


@CASES.case("an abort port flooded")
def abort_flood(bench):
    port, pid = bench.core_port(), bench.fw.proc.pid
    rm = bench.rm = bench.rm or pyvisa.ResourceManager("@py")
    inst = rm.open_resource("TCPIP0::127.0.0.1::inst0::INSTR")
    inst.timeout = 10000
    flooder = Client(port, timeout=30.0)
    lid, target = abort_port(flooder)
    expect(inst.query("*IDN?").count(",") == 3, "the PyVISA client answers before the flood")
    before = descriptors(pid)
    done, answers = threading.Event(), []

    def query():
        while not done.is_set():
            try:
                answers.append(inst.query("*IDN?"))
            except Exception as e:  # noqa: BLE001 -- any failure is the finding
                answers.append(repr(e))
            done.wait(QUERY_PAUSE)
    t = threading.Thread(target=query)
    t.start()
    kept, most = [], 0
    try:
        for _ in range(ABORT_FLOOD // ABORT_BATCH):
            batch = [socket.create_connection(("127.0.0.1", target), timeout=30) for _ in range(ABORT_BATCH)]
            kept = left_open(kept + batch)
            most = max(most, descriptors(pid) - before)
    finally:
        done.set()
        t.join(60)
    print("abort flood: %d kept, descriptors grew by at most %d, %d queries beside it"
          % (len(kept), most, len(answers)), flush=True)
    expect(len(kept) == ABORT_KEPT, "of %d abort connections from one address %d are kept (%d)"
           % (ABORT_FLOOD, ABORT_KEPT, len(kept)))
    expect(most <= ABORT_KEPT, "the flood costs duofw no descriptor beyond the connections kept (%d)" % most)
    bad = [a for a in answers if a.count(",") != 3]
    expect(answers and not bad, "every query beside the flood is answered: %r" % (bad[:3],))
    for s in kept:
        s.close()
    flooder.destroy_link(lid)
    flooder.close()
    inst.close()


if __name__ == "__main__":
    own_network()
    sys.exit(CASES.main(lambda program, options: Clients(program)))
