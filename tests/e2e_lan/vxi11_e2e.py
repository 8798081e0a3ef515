#!/usr/bin/python3
"""VXI-11 end to end, in a network of its own with a port
mapper of its own (tests/support/own_port_mapper.py).

    vxi11_e2e.py DUOFW

Starts DUOFW with a fresh state folder, a port offset of its own and
--portmap, then:
  - `rpcinfo -p 127.0.0.1` lists the core programs 395183 (0x0607AF) and
    395180 (0x0607AC) version 1 over TCP on one port, and no abort program;
  - PyVISA (pyvisa-py) on TCPIP0::127.0.0.1::inst0::INSTR: "*IDN?" answers;
    "FOO:BAR" then "SYST:ERR?" reads -113; read_stb() has 0x10 once an
    unread query's answer is ready and not after the read; clear() drops an
    unread query;
  - two clients: after the first's lock_excl() the second's write fails at
    once, and goes through after unlock(); with pyvisa_py's own VXI-11
    client a write with waitlock ends with 11 (locked by another link) at
    its lock time-out; device_remote and device_local answer 0 on inst0 and
    qvib7,13; device_trigger has the effect of *TRG over the raw socket;
    create_link vxi0 answers 8 and a fifth link 9;
  - service request: with *SRE 32 and *ESE 60, an error sent through the
    link itself sends exactly one device_intr_srq with the handle of
    device_enable_srq to the client's own callback server;
  - abort: a device_read with nothing queried and io_timeout 10 s ends with
    23 within a second of device_abort on the link's abort port;
  - 1000 create_link/destroy_link cycles, each on a connection of its own,
    a third of them by clients that vanish without destroy_link: duofw's
    thread and descriptor counts return to their starting values;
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
CORE, ABORT, LAN_CORE, INTR = 0x0607AF, 0x0607B0, 0x0607AC, 0x0607B1

try:
    import pyvisa
    from pyvisa_py.protocols import vxi11
except ImportError:
    print("SKIP: PyVISA with pyvisa-py is not installed")
    sys.exit(SKIP)


def rpcinfo():
    try:
        r = subprocess.run(["rpcinfo", "-p", "127.0.0.1"], capture_output=True, text=True, timeout=10)
    except (OSError, subprocess.TimeoutExpired):
        return None
    if r.returncode != 0:
        return None
    rows = []
    for line in r.stdout.splitlines()[1:]:
        f = line.split()
        if len(f) >= 4 and f[0].isdigit():
            rows.append((int(f[0]), int(f[1]), f[2], int(f[3])))
    return rows


def serves(port):
    try:
        socket.create_connection(("127.0.0.1", port), timeout=2).close()
        return True
    except OSError:
        return False


def raw_query(port, text):
    with socket.create_connection(("127.0.0.1", port), timeout=10) as s:
        s.sendall(text.encode() + b"\n")
        answer = b""
        while not answer.endswith(b"\n"):
            chunk = s.recv(4096)
            if not chunk:
                break
            answer += chunk
        return answer.decode().strip()


class CallbackServer:
    """A client's own interrupt-channel server: the handles of the
    device_intr_srq calls it receives, decoded by hand."""

    def __init__(self):
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(1)
        self.port = self.sock.getsockname()[1]
        self.calls = []
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def read(self, conn, n):
        data = b""
        while len(data) < n:
            chunk = conn.recv(n - len(data))
            if not chunk:
                raise EOFError
            data += chunk
        return data

    def run(self):
        conn, _ = self.sock.accept()
        try:
            while True:
                body = b""
                last = False
                while not last:
                    mark = int.from_bytes(self.read(conn, 4), "big")
                    last = bool(mark & 0x80000000)
                    body += self.read(conn, mark & 0x7FFFFFFF)
                words = lambda at, n: [int.from_bytes(body[at + 4 * i:at + 4 * i + 4], "big") for i in range(n)]
                _xid, kind, _vers, prog, _pv, proc, _flavor, clen = words(0, 8)
                at = 32 + (clen + 3) // 4 * 4
                _vflavor, vlen = words(at, 2)
                at += 8 + (vlen + 3) // 4 * 4
                (hlen,) = words(at, 1)
                self.calls.append((kind, prog, proc, body[at + 4:at + 4 + hlen]))
        except (EOFError, OSError):
            conn.close()


def counts(pid):
    return len(os.listdir("/proc/%d/task" % pid)), len(os.listdir("/proc/%d/fd" % pid))


def settled(pid, seconds=60):
    """The thread and descriptor counts once they stay the same for a second."""
    last, since = None, time.monotonic()
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        now = counts(pid)
        if now != last:
            last, since = now, time.monotonic()
        elif time.monotonic() - since >= 1.0:
            break
        time.sleep(0.1)
    return last


def link_cycles(port, n):
    """n links, each on its own connection; every third client leaves
    without destroy_link.  Connections refused at the client limit (a
    leaving client's task still ending) are tried again; their number."""
    from pyvisa_py.protocols import rpc
    refused = 0
    for i in range(n):
        while True:
            try:
                c = rpc.RawTCPClient("127.0.0.1", CORE, 1, port)
                c.packer, c.unpacker = vxi11.Vxi11Packer(), vxi11.Vxi11Unpacker("")
                err, lid, _, _ = c.make_call(10, (i, False, 0, "inst0"), c.packer.pack_create_link_parms,
                                             c.unpacker.unpack_create_link_resp)
                break
            except (OSError, EOFError, rpc.RPCError):
                refused += 1
                if refused > n:
                    raise
                time.sleep(0.01)
        if err != 0:
            raise RuntimeError("create_link answered %d" % err)
        if i % 3 != 2:
            c.make_call(23, lid, c.packer.pack_device_link, c.unpacker.unpack_device_error)
        c.close()
    return refused


def main():
    # In a network of its own with a port mapper of its own, beside any other
    # test that registers with one.
    own_port_mapper()
    if rpcinfo() is None:
        if os.environ.get("CI") == "true":
            print("FAIL: no port mapper answers on 127.0.0.1 (the test's own rpcbind)")
            return 1
        print("SKIP: no port mapper answers on 127.0.0.1 (the test's own rpcbind)")
        return SKIP
    # A client's I/O and lock time-outs are the instrument's to count, in its
    # own time: at the host's pace they last what the client asked for in
    # its time (an abort half a second into a read with 10 s to wait).
    duo = Duofw(sys.argv[1], [RAW], args=["--portmap"], pace=1)
    failures = []

    def check(cond, what):
        if not cond:
            failures.append(what)
            print("FAIL:", what)

    try:
        check(duo.wait_for_line("root_process: all processes started\n", 60), "start-up completes")
        # A first power-up restarts the network, and with it the VXI-11 server, once.
        if "RestartNetworkTask(): Restarting network." in duo.text():
            check(duo.wait_for_line("RestartNetworkTask(): Restart network is completed.", 60),
                  "network restart completes")
        deadline = time.monotonic() + 90
        core = []
        while time.monotonic() < deadline and not (core and serves(core[0][3])):
            core = [r for r in rpcinfo() or [] if r[0] == CORE]  # a mapping left by an earlier run is taken over
            time.sleep(0.3)
        check(len(core) == 1 and core[0][1:3] == (1, "tcp"), "rpcinfo lists the core program once: %r" % (core,))
        older = [r for r in rpcinfo() or [] if r[0] == LAN_CORE]
        check(len(older) == 1 and core and older[0][1:] == core[0][1:],
              "rpcinfo lists the older core program on the same port: %r" % (older,))
        check(not [r for r in rpcinfo() or [] if r[0] == ABORT], "no abort program in the port mapper")
        if failures:
            return 1
        rm = pyvisa.ResourceManager("@py")
        a = rm.open_resource("TCPIP0::127.0.0.1::inst0::INSTR")
        a.timeout = 5000
        check(a.query("*IDN?").count(",") == 3, "*IDN? answers")
        a.write("FOO:BAR")
        check(a.query("SYST:ERR?").startswith("-113"), "FOO:BAR gives -113")
        a.write("*OPC?")
        # The write returns once the link has taken the text; the parser
        # answers on its own thread, so MAV comes when the answer is queued.
        deadline = time.monotonic() + 10
        while not a.read_stb() & 0x10 and time.monotonic() < deadline:
            time.sleep(0.02)
        check(a.read_stb() & 0x10, "read_stb has MAV with an unread answer")
        check(a.read().strip() == "+1", "the answer reads")
        check(not a.read_stb() & 0x10, "read_stb has no MAV after the read")
        a.write("*IDN?")
        a.clear()
        check(a.query("*OPC?").strip() == "+1", "clear drops the unread query")

        b = rm.open_resource("TCPIP0::127.0.0.1::inst0::INSTR")
        b.timeout = 5000
        a.lock_excl()
        t0 = time.monotonic()
        try:
            b.write("*CLS")
            check(False, "a write to a locked device fails")
        except pyvisa.errors.VisaIOError:
            check(time.monotonic() - t0 < 2, "the locked write fails at once")
        raw = vxi11.CoreClient("127.0.0.1")
        err, lid, abort_port, _ = raw.create_link(1, False, 0, "inst0")
        check(err == 0, "create_link inst0")
        err, _ = raw.device_write(lid, 2000, 300, 0x9, b"*CLS\n")  # waitlock + END
        check(err == 11, "a waitlock write ends with 11 at its lock time-out (got %d)" % err)
        a.unlock()
        b.write("*CLS")
        check(b.query("*OPC?").strip() == "+1", "the write goes through after the unlock")
        b.close()  # device_remote on a bus device takes a link of its own for the bus command
        check(raw.create_link(1, False, 0, "vxi0")[0] == 8, "create_link vxi0 answers 8")
        for device in ("qvib7,13", "inst0"):
            err, other, _, _ = raw.create_link(1, False, 0, device)
            check(err == 0, "create_link %s" % device)
            got = raw.device_remote(other, 0, 0, 2000)
            check(got == 0, "device_remote on %s answers 0 (got %r)" % (device, got))
            got = raw.device_local(other, 0, 0, 2000)
            check(got == 0, "device_local on %s answers 0 (got %r)" % (device, got))
            if device == "inst0":
                extra = raw.create_link(1, False, 0, "inst0")
                check(extra[0] == 0, "a fourth link")
                got = raw.create_link(1, False, 0, "inst0")[0]
                check(got == 9, "a fifth link answers 9 (got %r)" % (got,))
                raw.destroy_link(extra[1])
            raw.destroy_link(other)
        # device_trigger does what *TRG does: the same error (or none) follows.
        raw_query(duo.port(RAW), "*CLS;*TRG;*OPC?")
        by_raw = raw_query(duo.port(RAW), "SYST:ERR?")
        a.query("*OPC?")
        a.assert_trigger()
        by_vxi = a.query("SYST:ERR?").strip()
        # The error of *TRG names the command it came from; the bus trigger
        # has none.  With no channel waiting on the bus both are ignored.
        def code_and_text(entry):
            code, _, text = entry.partition(",")
            return code, text.strip('"').split(";")[0]
        check(code_and_text(by_vxi) == code_and_text(by_raw) and by_raw.startswith("-211"),
              "device_trigger acts as *TRG: %r against %r" % (by_vxi, by_raw))

        cb = CallbackServer()
        handle = b"0123456789"
        elsewhere = raw.make_call(25, (0x0A010203, cb.port, INTR, 1, 0), raw.packer.pack_device_remote_func_parms,
                                  raw.unpacker.unpack_device_error)
        check(elsewhere == 5, "create_intr_chan naming another host answers 5 (got %r)" % (elsewhere,))
        made = raw.make_call(25, (0x7F000001, cb.port, INTR, 1, 0), raw.packer.pack_device_remote_func_parms,
                             raw.unpacker.unpack_device_error)
        check(made == 0, "create_intr_chan answers 0 (got %r)" % (made,))
        check(raw.device_enable_srq(lid, True, handle) == 0, "device_enable_srq answers 0")
        raw.device_write(lid, 2000, 0, 0x8, b"*CLS;*SRE 32;*ESE 60\n")
        raw.device_write(lid, 2000, 0, 0x8, b"FOO:BAR\n")
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline and not cb.calls:
            time.sleep(0.05)
        check(raw.device_read_stb(lid, 0, 0, 2000)[1] & 0x60 == 0x60, "the status byte has ESB and RQS")
        check(raw.make_call(26, None, None, raw.unpacker.unpack_device_error) == 0, "destroy_intr_chan answers 0")
        cb.thread.join(10)  # the channel closed: every call sent before it is read
        check(cb.calls == [(0, INTR, 30, handle)], "one device_intr_srq with the handle: %r" % (cb.calls,))
        raw.device_write(lid, 2000, 0, 0x8, b"*SRE 0;*ESE 0;*CLS\n")

        result = {}

        def reader():
            result["read"] = raw.device_read(lid, 100, 10000, 0, 0, 0)
            result["at"] = time.monotonic()
        t = threading.Thread(target=reader)
        t.start()
        time.sleep(0.5)  # the read is waiting in the instrument
        aborter = vxi11.AbortClient("127.0.0.1", abort_port) if hasattr(vxi11, "AbortClient") else None
        if aborter is None:
            from pyvisa_py.protocols import rpc
            aborter = rpc.RawTCPClient("127.0.0.1", ABORT, 1, abort_port)
            aborter.packer = vxi11.Vxi11Packer()
            aborter.unpacker = vxi11.Vxi11Unpacker("")
        sent = time.monotonic()
        aborted = aborter.make_call(1, lid, aborter.packer.pack_device_link, aborter.unpacker.unpack_device_error)
        t.join(15)
        check(aborted == 0, "device_abort answers 0")
        check(result.get("read", [None])[0] == 23, "the read ends with 23: %r" % (result.get("read"),))
        check(result.get("at", 1e9) - sent < 1.0, "within a second of the abort")
        raw.destroy_link(lid)
        raw.close()
        check(a.query("*IDN?").count(",") == 3, "*IDN? answers after the abort")
        a.close()

        link_cycles(core[0][3], 5)
        before = settled(duo.proc.pid)
        refused = link_cycles(core[0][3], 1000)
        after = settled(duo.proc.pid)
        print("1000 link cycles: threads and descriptors %r before, %r after, %d refused at the client limit"
              % (before, after, refused))
        check(after == before, "threads and descriptors return after 1000 link cycles: %r, %r" % (before, after))
    finally:
        problems = duo.stop()
        duo.close()
    for p in problems:
        failures.append(p)
        print("FAIL:", p)
    if failures:
        print(duo.text()[-8000:])
        return 1
    print("vxi11 e2e: all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
