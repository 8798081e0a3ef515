#!/usr/bin/python3
"""VXI-11 end to end, in a network of its own with a port
mapper of its own (tests/support/duo_e2e/port_mapper.py).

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
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from duo_e2e.bench import Bench  # noqa: E402
from duo_e2e.cases import Cases, check  # noqa: E402
from duo_e2e.instrument import RAW  # noqa: E402
from duo_e2e.proc_stats import settled_counts  # noqa: E402
from duo_e2e.scpi import raw_query, visa_or_skip  # noqa: E402

pyvisa = visa_or_skip()
from duo_e2e.vxi11 import (ABORT, CORE, INTR, LAN_CORE, CallbackServer, Client, abort_client, mapped,  # noqa: E402
                           own_network)
from pyvisa_py.protocols import rpc  # noqa: E402

CASES = Cases()


def link_cycles(port, n):
    """n links, each on its own connection; every third client leaves
    without destroy_link.  Connections refused at the client limit (a
    leaving client's task still ending) are tried again; their number."""
    refused = 0
    for i in range(n):
        while True:
            try:
                c = Client(port)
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


def expect(condition, what):
    check(what, condition)


class Vxi11(Bench):
    """The bench with --portmap, its PyVISA link and a core client of its own."""

    def __init__(self, program):
        # A client's I/O and lock time-outs are the instrument's to count, in
        # its own time: at the host's pace they last what the client asked for
        # in its time (an abort half a second into a read with 10 s to wait).
        super().__init__(program, ports=(RAW,), args=["--portmap"], pace=1)
        self.core = []

    def close(self):
        if getattr(self, "a", None) is not None:
            self.a.close()
        if getattr(self, "rm", None) is not None:
            self.rm.close()
        super().close()


@CASES.case("the port mapper")
def port_mapper(bench):
    bench.fw
    rows = mapped()
    core = [r for r in rows if r[0] == CORE]
    expect(len(core) == 1 and core[0][1:3] == (1, "tcp"), "rpcinfo lists the core program once: %r" % (core,))
    older = [r for r in rows if r[0] == LAN_CORE]
    expect(len(older) == 1 and core and older[0][1:] == core[0][1:],
          "rpcinfo lists the older core program on the same port: %r" % (older,))
    expect(not [r for r in rows if r[0] == ABORT], "no abort program in the port mapper")
    bench.core = core


@CASES.case("links and locks")
def links_and_locks(bench):
    duo = bench.fw
    rm = bench.rm = pyvisa.ResourceManager("@py")
    a = bench.a = rm.open_resource("TCPIP0::127.0.0.1::inst0::INSTR")
    a.timeout = 5000
    expect(a.query("*IDN?").count(",") == 3, "*IDN? answers")
    a.write("FOO:BAR")
    expect(a.query("SYST:ERR?").startswith("-113"), "FOO:BAR gives -113")
    a.write("*OPC?")
    # The write returns once the link has taken the text; the parser
    # answers on its own thread, so MAV comes when the answer is queued.
    deadline = time.monotonic() + 10
    while not a.read_stb() & 0x10 and time.monotonic() < deadline:
        time.sleep(0.02)
    expect(a.read_stb() & 0x10, "read_stb has MAV with an unread answer")
    expect(a.read().strip() == "+1", "the answer reads")
    expect(not a.read_stb() & 0x10, "read_stb has no MAV after the read")
    a.write("*IDN?")
    a.clear()
    expect(a.query("*OPC?").strip() == "+1", "clear drops the unread query")

    b = rm.open_resource("TCPIP0::127.0.0.1::inst0::INSTR")
    b.timeout = 5000
    a.lock_excl()
    t0 = time.monotonic()
    try:
        b.write("*CLS")
        expect(False, "a write to a locked device fails")
    except pyvisa.errors.VisaIOError:
        expect(time.monotonic() - t0 < 2, "the locked write fails at once")
    raw = bench.client = Client()
    err, lid, bench.abort_port, _ = raw.create_link(1, False, 0, "inst0")
    expect(err == 0, "create_link inst0")
    err, _ = raw.device_write(lid, 2000, 300, 0x9, b"*CLS\n")  # waitlock + END
    expect(err == 11, "a waitlock write ends with 11 at its lock time-out (got %d)" % err)
    a.unlock()
    b.write("*CLS")
    expect(b.query("*OPC?").strip() == "+1", "the write goes through after the unlock")
    b.close()  # device_remote on a bus device takes a link of its own for the bus command
    expect(raw.create_link(1, False, 0, "vxi0")[0] == 8, "create_link vxi0 answers 8")
    for device in ("qvib7,13", "inst0"):
        err, other, _, _ = raw.create_link(1, False, 0, device)
        expect(err == 0, "create_link %s" % device)
        got = raw.device_remote(other, 0, 0, 2000)
        expect(got == 0, "device_remote on %s answers 0 (got %r)" % (device, got))
        got = raw.device_local(other, 0, 0, 2000)
        expect(got == 0, "device_local on %s answers 0 (got %r)" % (device, got))
        if device == "inst0":
            extra = raw.create_link(1, False, 0, "inst0")
            expect(extra[0] == 0, "a fourth link")
            got = raw.create_link(1, False, 0, "inst0")[0]
            expect(got == 9, "a fifth link answers 9 (got %r)" % (got,))
            raw.destroy_link(extra[1])
        raw.destroy_link(other)
    # device_trigger does what *TRG does: the same error (or none) follows.
    raw_query(duo.port(RAW), "*CLS;*TRG;*OPC?\n", 10)
    by_raw = raw_query(duo.port(RAW), "SYST:ERR?\n", 10).decode().strip()
    a.query("*OPC?")
    a.assert_trigger()
    by_vxi = a.query("SYST:ERR?").strip()
    # The error of *TRG names the command it came from; the bus trigger
    # has none.  With no channel waiting on the bus both are ignored.
    def code_and_text(entry):
        code, _, text = entry.partition(",")
        return code, text.strip('"').split(";")[0]
    expect(code_and_text(by_vxi) == code_and_text(by_raw) and by_raw.startswith("-211"),
          "device_trigger acts as *TRG: %r against %r" % (by_vxi, by_raw))
    bench.lid = lid


@CASES.case("service request")
def service_request(bench):
    raw, lid = bench.client, bench.lid
    cb = CallbackServer()
    handle = b"0123456789"
    elsewhere = raw.intr_chan(0x0A010203, cb.port)
    expect(elsewhere == 5, "create_intr_chan naming another host answers 5 (got %r)" % (elsewhere,))
    made = raw.intr_chan(0x7F000001, cb.port)
    expect(made == 0, "create_intr_chan answers 0 (got %r)" % (made,))
    expect(raw.device_enable_srq(lid, True, handle) == 0, "device_enable_srq answers 0")
    raw.device_write(lid, 2000, 0, 0x8, b"*CLS;*SRE 32;*ESE 60\n")
    raw.device_write(lid, 2000, 0, 0x8, b"FOO:BAR\n")
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline and not cb.calls:
        time.sleep(0.05)
    expect(raw.device_read_stb(lid, 0, 0, 2000)[1] & 0x60 == 0x60, "the status byte has ESB and RQS")
    expect(raw.make_call(26, None, None, raw.unpacker.unpack_device_error) == 0, "destroy_intr_chan answers 0")
    cb.thread.join(10)  # the channel closed: every call sent before it is read
    expect(cb.calls == [(0, INTR, 30, handle)], "one device_intr_srq with the handle: %r" % (cb.calls,))
    raw.device_write(lid, 2000, 0, 0x8, b"*SRE 0;*ESE 0;*CLS\n")


@CASES.case("abort")
def abort(bench):
    raw, lid, a = bench.client, bench.lid, bench.a
    result = {}

    def reader():
        result["read"] = raw.device_read(lid, 100, 10000, 0, 0, 0)
        result["at"] = time.monotonic()
    t = threading.Thread(target=reader)
    t.start()
    time.sleep(0.5)  # the read is waiting in the instrument
    aborter = abort_client(bench.abort_port)
    sent = time.monotonic()
    aborted = aborter.make_call(1, lid, aborter.packer.pack_device_link, aborter.unpacker.unpack_device_error)
    t.join(15)
    expect(aborted == 0, "device_abort answers 0")
    expect(result.get("read", [None])[0] == 23, "the read ends with 23: %r" % (result.get("read"),))
    expect(result.get("at", 1e9) - sent < 1.0, "within a second of the abort")
    raw.destroy_link(lid)
    raw.close()
    expect(a.query("*IDN?").count(",") == 3, "*IDN? answers after the abort")
    a.close()


@CASES.case("1000 link cycles")
def cycles(bench):
    core, duo = bench.core, bench.fw
    link_cycles(core[0][3], 5)
    before = settled_counts(duo.proc.pid)
    refused = link_cycles(core[0][3], 1000)
    after = settled_counts(duo.proc.pid)
    print("1000 link cycles: threads and descriptors %r before, %r after, %d refused at the client limit"
          % (before, after, refused))
    expect(after == before, "threads and descriptors return after 1000 link cycles: %r, %r" % (before, after))


if __name__ == "__main__":
    own_network()
    sys.exit(CASES.main(lambda program, options: Vxi11(program)))
