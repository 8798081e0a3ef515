#!/usr/bin/python3
"""VXI-11 clients beside each other, end to end, in a network of its own
with a port mapper of its own (tests/support/own_port_mapper.py).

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
import socket
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from duofw_process import Duofw  # noqa: E402
from own_port_mapper import own_port_mapper  # noqa: E402

SKIP = 77
RAW = 5025
CORE = 0x0607AF
FOREVER = 0xFFFFFFF0
WAITLOCK, END = 0x1, 0x8
SLOTS = 4  # the instrument's VXI-11 clients (and links) at once
HANG_UP_BOUND = 5.0  # s, the README's limit

try:
    import pyvisa
    from pyvisa_py.protocols import rpc, vxi11
except ImportError:
    print("SKIP: PyVISA with pyvisa-py is not installed")
    sys.exit(SKIP)


def core_port():
    try:
        r = subprocess.run(["rpcinfo", "-p", "127.0.0.1"], capture_output=True, text=True, timeout=10)
    except (OSError, subprocess.TimeoutExpired):
        return None
    if r.returncode != 0:
        return None
    for line in r.stdout.splitlines()[1:]:
        f = line.split()
        if len(f) >= 4 and f[0].isdigit() and int(f[0]) == CORE and f[2] == "tcp":
            return int(f[3])
    return 0


def serves(port):
    try:
        socket.create_connection(("127.0.0.1", port), timeout=2).close()
        return True
    except OSError:
        return False


def rss_kb(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


class Client:
    """A VXI-11 core client on a connection of its own."""

    def __init__(self, port):
        self.rpc = rpc.RawTCPClient("127.0.0.1", CORE, 1, port)
        self.rpc.packer, self.rpc.unpacker = vxi11.Vxi11Packer(), vxi11.Vxi11Unpacker("")
        self.rpc.timeout = 30.0  # s: above every time-out asked of the instrument here

    def call(self, proc, args, pack, unpack):
        return self.rpc.make_call(proc, args, pack, unpack)

    def link(self):
        p, u = self.rpc.packer, self.rpc.unpacker
        err, lid, _, _ = self.call(10, (1, False, 0, "inst0"), p.pack_create_link_parms, u.unpack_create_link_resp)
        if err != 0:
            raise RuntimeError("create_link answered %d" % err)
        return lid

    def write(self, lid, data, flags=END, io_timeout=5000, lock_timeout=0):
        p, u = self.rpc.packer, self.rpc.unpacker
        return self.call(11, (lid, io_timeout, lock_timeout, flags, data), p.pack_device_write_parms,
                         u.unpack_device_write_resp)[0]

    def read(self, lid, io_timeout=5000, flags=0, lock_timeout=0):
        p, u = self.rpc.packer, self.rpc.unpacker
        return self.call(12, (lid, 1024, io_timeout, lock_timeout, flags, 0), p.pack_device_read_parms,
                         u.unpack_device_read_resp)

    def lock(self, lid, flags=0, lock_timeout=0):
        p, u = self.rpc.packer, self.rpc.unpacker
        return self.call(18, (lid, flags, lock_timeout), p.pack_device_lock_parms, u.unpack_device_error)

    def unlock(self, lid):
        p, u = self.rpc.packer, self.rpc.unpacker
        return self.call(19, lid, p.pack_device_link, u.unpack_device_error)

    def destroy(self, lid):
        p, u = self.rpc.packer, self.rpc.unpacker
        return self.call(23, lid, p.pack_device_link, u.unpack_device_error)

    def send_read(self, lid, io_timeout):
        """Sends a device_read call and does not wait for its reply."""
        self.rpc.start_call(12)
        self.rpc.packer.pack_device_read_parms((lid, 1024, io_timeout, 0, 0, 0))
        rpc._sendrecord(self.rpc.sock, self.rpc.packer.get_buf(), timeout=self.rpc.timeout)

    def close(self):
        self.rpc.close()


def linked_client(port, seconds=10):
    """A client with a link, tried again while the instrument refuses it
    (a client that has just left still holding its slot); (client, lid)."""
    deadline = time.monotonic() + seconds
    while True:
        c = None
        try:
            c = Client(port)
            return c, c.link()
        except (OSError, EOFError, rpc.RPCError):
            if c is not None:
                c.close()
            if time.monotonic() > deadline:
                raise
            time.sleep(0.05)


def main():
    # In a network of its own with a port mapper of its own, beside any other
    # test that registers with one.
    own_port_mapper()
    port = core_port()
    if port is None:
        if os.environ.get("CI") == "true":
            print("FAIL: no port mapper answers on 127.0.0.1 (the test's own rpcbind)")
            return 1
        print("SKIP: no port mapper answers on 127.0.0.1 (the test's own rpcbind)")
        return SKIP
    # Client time-outs are the instrument's to count, in its own time.
    duo = Duofw(sys.argv[1], [RAW], args=["--portmap"], pace=1)
    failures = []

    def check(cond, what):
        if not cond:
            failures.append(what)
            print("FAIL:", what, flush=True)

    try:
        check(duo.wait_for_line("root_process: all processes started\n", 60), "start-up completes")
        if "RestartNetworkTask(): Restarting network." in duo.text():
            check(duo.wait_for_line("RestartNetworkTask(): Restart network is completed.", 60),
                  "network restart completes")
        deadline = time.monotonic() + 90
        port = 0
        while time.monotonic() < deadline and not (port and serves(port)):
            port = core_port() or 0  # a mapping left by an earlier run is taken over
            time.sleep(0.3)
        check(port != 0, "the core program is mapped")
        if failures:
            return 1
        rm = pyvisa.ResourceManager("@py")

        # ---- a stuck read and a client that vanishes --------------------------------
        stuck = Client(port)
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
            check(idn.count(",") == 3, "*IDN? answers beside a stuck read (%d: %r)" % (i, idn))
            check(took < 2.0, "open, *IDN?, close within 2 s beside a stuck read (%d: %.2f s)" % (i, took))
        print("20 PyVISA queries beside a stuck read: slowest %.2f s" % slowest, flush=True)
        stuck.close()
        gone = time.monotonic()
        held = []
        while len(held) < SLOTS and time.monotonic() - gone < HANG_UP_BOUND:
            try:
                c = Client(port)
                held.append(c)
                c.link()
            except (OSError, EOFError, rpc.RPCError):
                for c in held:
                    c.close()
                held = []
                time.sleep(0.05)
        print("%d clients linked %.2f s after the stuck client left" % (len(held), time.monotonic() - gone), flush=True)
        check(len(held) == SLOTS, "the stuck client's slot is free within %.0f s" % HANG_UP_BOUND)
        for c in held:
            c.close()

        # ---- waitlock ----------------------------------------------------------------------
        (a, la), (b, lb) = linked_client(port), linked_client(port)
        result = {}
        t = threading.Thread(target=lambda: result.setdefault("read", a.read(la, 3000, WAITLOCK, 3000)))
        t.start()
        time.sleep(0.5)  # the waitlock read is waiting
        check(b.write(lb, b"*CLS\n") == 0, "a plain write beside a waitlock read goes through")
        t.join(20)
        check(result.get("read", [None])[0] == 15, "the waitlock read with nothing queried ends with 15: %r"
              % (result.get("read"),))
        check(a.lock(la) == 0, "device_lock")
        for what, got in (("device_lock", lambda: b.lock(lb, WAITLOCK, 1000)),
                          ("device_write", lambda: b.write(lb, b"*CLS\n", WAITLOCK | END, 1000, 1000))):
            t0 = time.monotonic()
            err = got()
            took = time.monotonic() - t0
            check(err == 11, "%s with waitlock on a locked device ends with 11 (got %r)" % (what, err))
            check(0.9 <= took < 5, "%s waits its lock time-out (%.2f s)" % (what, took))
        check(a.unlock(la) == 0, "device_unlock")

        # ---- two links querying at once ----------------------------------------------------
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
            check(len(answers[lid]) == 50 and not bad, "each link reads its own answers: %r" % (bad[:3],))
        a.destroy(la)
        b.destroy(lb)
        a.close()
        b.close()

        # ---- per-connection memory -----------------------------------------------------------
        def cycles(n):
            for _ in range(n):
                c, lid = linked_client(port)
                c.write(lid, b"*IDN?\n")
                c.read(lid)
                c.destroy(lid)
                c.close()
        cycles(200)
        after200 = rss_kb(duo.proc.pid)
        cycles(1800)
        after2000 = rss_kb(duo.proc.pid)
        print("resident memory: %d kB after 200 cycles, %d kB after 2000" % (after200, after2000), flush=True)
        check("--no-memory" in sys.argv or after2000 - after200 <= 1024, "resident memory within 1 MB over 1800 cycles: %d kB -> %d kB"
              % (after200, after2000))
    finally:
        problems = duo.stop()
        duo.close()
    for p in problems:
        failures.append(p)
        print("FAIL:", p)
    if failures:
        print(duo.text()[-6000:])
        return 1
    print("vxi11 clients e2e: all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
