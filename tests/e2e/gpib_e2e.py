#!/usr/bin/python3
"""The GPIB port end to end: a controller on the state folder's socket
(tests/support/gpib_client.py) beside PyVISA on the raw socket.

    gpib_e2e.py DUOFW

Starts DUOFW with a fresh state folder and a port offset of its own, then:
  - the meter listens at the address SYST:COMM:GPIB:ADDR? gives (a fresh,
    unreadable stored address gives 15 and the host assembly's line), and
    answers *IDN? there with a line feed with END;
  - the message exchange's errors: unterminated, interrupted, deadlocked;
  - service requests on *OPC and on an unread answer;
  - device clears discard a pending answer; a GET does what *TRG does;
  - a 2000-byte message passes the 256-character input whole;
  - SYST:COMM:GPIB:ADDR 7 moves the meter there, also after a restart;
  - hostile controller input is answered ERR and harms nothing; a client
    that goes during a long read ends it at once, releasing ATN and REN,
    and one that comes at once after it is the next; a line over 65536
    bytes is answered "line too long";
  - a GET with TRIG1:SOUR BUS takes the reading FETC1? then answers;
  - under local lock-out the Local key leaves the meter remote; GTL and
    REN false return it to local;
  - SYST:LANG is refused on the raw socket and taken over GPIB: the 653
    language runs there (its greeting clamps the averaging count, a serial
    poll gives its status byte, a message reaches its grammar folded to
    lower case and its entry error requests service, its language query is
    answered whole), a socket message meanwhile is told to use GPIB, and a
    restart powers on in it.
Stops the program by its pid (SIGTERM) and checks that it ended cleanly.
"""
import os
import re
import socket
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
from duo_e2e.cases import Cases, check  # noqa: E402
from duo_e2e.gpib import REACH, WAIT_MS, GpibBench, errors  # noqa: E402
from duo_e2e.panel import key_taken, write_key  # noqa: E402
from gpib_client import GpibClient, GpibError  # noqa: E402

CASES = Cases()
LOCAL_KEY = "0x41"



@CASES.case("the meter at its address")
def at_its_address(bench):
    address = bench.address()
    check("a fresh meter has the factory address 15", address == 15, address)
    check("the host assembly reads it without complaint", "ReadGPIBAddress(): Bad value" not in bench.fw.text())
    bus = bench.bus()
    check("the meter listens there alone", bus.listeners() == [address], bus.listeners())
    idn = bench.visa().query("*IDN?").encode()
    data, end = bus.query(address, "*IDN?", WAIT_MS)
    check("*IDN? over GPIB is the raw socket's text, a line feed with END", (data, end) == (idn + b"\n", "END"),
          (data, end, idn))


@CASES.case("a group execute trigger takes a bus-triggered reading")
def bus_trigger(bench):
    # First on the fresh meter: nothing has yet run the driver's service
    # in a task, where the trigger's actions could take their lock.
    bus, a = bench.bus(), bench.address()
    visa = bench.visa()
    bus.write(a, "*CLS;:INIT1:CONT OFF;:TRIG1:SOUR BUS;:INIT1")
    check("armed for a bus trigger without an error", errors(bus, a) == [])
    bus.trigger(a)
    data, end = bus.query(a, "FETC1?", WAIT_MS)
    got = float(data) if end == "END" and re.fullmatch(rb"[+-]\d\.\d+E[+-]\d+\n", data) else None
    if check("FETC1? after the GET answers a reading", got is not None, (data, end)):
        fetched = float(visa.query("FETC1?"))
        check("the fresh one the socket reads too", abs(got - fetched) < 0.02, (got, fetched))
    found = errors(bus, a)
    check("the GET's measurement gives no error", found == [], found)
    bus.write(a, "TRIG1:SOUR IMM;:INIT1:CONT ON")


@CASES.case("the message exchange")
def message_exchange(bench):
    bus, a = bench.bus(), bench.address()
    idn, _ = bus.query(a, "*IDN?", WAIT_MS)

    def unterminated():
        bus.write(a, "*CLS")
        return bus.read(a, None, 2000)[1] == "TIMEOUT"

    def interrupted():
        bus.write(a, "*IDN?")
        return True

    def deadlocked():
        # *IDN?'s answer is arbitrary text, which must end its message
        # (-440): the answers that fill the output are *ESE?'s.
        bus.write(a, "*ESE?;" * 400)
        return True

    cases = [("a read with nothing queried", unterminated, -420),
             ("a new message before the answer is read", interrupted, -410),
             ("400 unread queries in one message", deadlocked, -430)]
    for name, act, code in cases:
        bus.write(a, "*CLS")
        check(name + ": the controller's part", act())
        found = errors(bus, a)
        check(name + " gives %d" % code, found[:1] == [code], found)
        check(name + ": the next query answers alone", bus.query(a, "*IDN?", WAIT_MS) == (idn, "END"))


@CASES.case("service requests")
def service_requests(bench):
    bus, a = bench.bus(), bench.address()
    bus.write(a, "*CLS;*ESE 1;*SRE 32;*OPC")
    check("*OPC with ESB enabled raises SRQ", bus.srq())
    sb = bus.spoll(a)
    check("the serial poll answers 0x60", sb == 0x60, hex(sb))
    check("SRQ drops with the poll", not bus.srq())
    bus.write(a, "*CLS;*SRE 16")
    bus.write(a, "*IDN?")
    sb = bus.spoll(a)
    check("an unread answer polls 0x50", sb == 0x50, hex(sb))
    check("the answer is still there", bus.read(a, None, WAIT_MS)[1] == "END")
    bus.write(a, "*SRE 0")


@CASES.case("device clear and trigger")
def clears(bench):
    bus, a = bench.bus(), bench.address()
    for name, clear in (("SDC", lambda: bus.clear(a)), ("DCL", bus.dcl)):
        bus.write(a, "*CLS")
        bus.write(a, "*IDN?")
        clear()
        data, end = bus.query(a, "SYST:ERR?", WAIT_MS)
        check(name + " discards the pending answer: the next query answers alone",
              data.startswith(b"+0,") and end == "END", data)
    visa = bench.visa()
    visa.write("*CLS;*TRG")
    visa.query("*OPC?")
    by_raw = visa.query("SYST:ERR?").strip().split(",")[0]
    bus.write(a, "*CLS")
    bus.trigger(a)
    bus.query(a, "*OPC?", WAIT_MS)
    by_gpib = errors(bus, a)
    check("GET does what *TRG does", [str(c) for c in by_gpib[:1]] == ([by_raw] if by_raw != "+0" else []),
          (by_gpib, by_raw))


@CASES.case("a long message")
def long_message(bench):
    bus, a = bench.bus(), bench.address()
    message = ";".join(["*ESE 4"] * 286) + ";*ESE?"
    check("the message is 2000 bytes", len(message) == 2007, len(message))
    bus.write(a, "*CLS")
    data, end = bus.query(a, message, WAIT_MS)
    check("it passes the 256-character input whole", (data, end) == (b"+4\n", "END"), data)
    check("with no error", errors(bus, a) == [])
    bus.write(a, "*ESE 0")


GPIB_REMOTE = re.compile(r"GpibRemoteIsRemote\(\): remote=(\d)")


def gpib_remote(fw):
    """What the shell's `GpibRemoteIsRemote` prints now: 1 remote, 0 local."""
    since = len(fw.text())
    fw.type_line("GpibRemoteIsRemote")
    if not fw.wait_for_line("remote=", REACH, since):
        return None
    found = GPIB_REMOTE.search(fw.text()[since:])
    return int(found.group(1)) if found else None


def becomes_remote(fw, remote, tries=50):
    return any(gpib_remote(fw) == remote for _ in range(tries))


@CASES.case("local lock-out and the Local key")
def local_lockout(bench):
    bus, a = bench.bus(), bench.address()
    fw = bench.fw

    def remote_again():
        bus.ren(True)
        bus.write(a, "*CLS")
        return becomes_remote(fw, 1)

    check("REN and a message make the meter remote", remote_again())
    local = False
    for _ in range(10):   # a key the panel's queue cannot take is lost: written again
        write_key(bench, LOCAL_KEY)
        local = becomes_remote(fw, 0, tries=5)
        if local:
            break
    check("the Local key returns it to local", local)
    check("remote again", remote_again())
    bus.llo()
    check("under local lock-out the Local key is refused",
          key_taken(bench, LOCAL_KEY, "local lock-out: the meter stays remote."), fw.text()[-2000:])
    check("and the meter stays remote", gpib_remote(fw) == 1)
    bus.gtl(a)
    check("GTL returns it to local", becomes_remote(fw, 0))
    check("remote again under the lock-out", remote_again())
    bus.ren(False)
    check("REN false returns it to local", becomes_remote(fw, 0))
    bus.ren(True)


@CASES.case("a new address")
def new_address(bench):
    visa = bench.visa()
    visa.write("SYST:COMM:GPIB:ADDR 7")
    check("the meter answers the new address", bench.address() == 7)
    check("it listens at 7 alone", bench.bus().listeners() == [7], bench.bus().listeners())
    bench.stop()
    check("after a restart too", bench.bus().listeners() == [7], bench.bus().listeners())
    data, end = bench.bus().query(7, "*IDN?", WAIT_MS)
    check("and answers there", end == "END" and data.endswith(b"\n"), data)


@CASES.case("hostile controller input")
def hostile(bench):
    bus, a = bench.bus(), bench.address()
    bad = ["", "frobnicate", "write", "write 99 \"x\"", "write 3 zz", "write 3 \"open", "read 3 0",
           "read 3 2000000", "read 3 10 9999999", "ren 2", "spoll -1", "cmd", "write 3 \"\\q\"",
           "listeners 1", "trigger", "\x00\x01\x02"]
    for line in bad:
        reply = bus.line(line)
        check("%r is refused" % line, reply.startswith("ERR "), reply)
    check("unknown addresses find no listener", bus.line("write 3 \"x\"") == "ERR no listener")
    raw = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    raw.settimeout(REACH)
    raw.connect(os.path.join(bench.state_dir, "gpib"))
    check("a second client is turned away", raw.recv(100) == b"ERR busy\n")
    raw.close()
    for size, want in ((65536, "ERR bad request"), (65537, "ERR line too long"), (69000, "ERR line too long"),
                       (2 << 20, "ERR line too long")):
        bus.sock.sendall(b"x" * size + b"\n")
        reply = bus.answer()
        check("a line of %d bytes is answered %s" % (size, want), reply == want, reply)
    check("the endpoint goes on", bus.listeners() == [a])
    bench.recover()
    gone = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    gone.connect(os.path.join(bench.state_dir, "gpib"))
    gone.sendall(b"ren 1\nwrite %d \"*IDN?\"\nread %d 100 3000\n" % (a, a))
    gone.close()   # gone mid-read
    data, end = bench.bus().query(a, "*IDN?", WAIT_MS)
    check("*IDN? answers on GPIB after all that", end == "END" and data.endswith(b"\n"), data)
    check("and on 5025", bench.visa().query("*IDN?").startswith(data.decode().split(",")[0]))



@CASES.case("a client that goes during a long read")
def gone_during_read(bench):
    """Its read ends at once and ATN and REN go: the next client is served
    at once (the read's 600 s of the instrument's time are at least 12 s of
    the PC's at the clock's pace of 50), and the meter returns to local."""
    a = bench.address()
    gone = bench.bus()
    bench._bus = None   # this client goes by itself
    for line in ("ren 1", "write %d \"*CLS\"" % a):
        check("%s is taken" % line, gone.line(line) == "OK")
    check("the meter is remote", becomes_remote(bench.fw, 1))
    gone.sock.sendall(b"read %d 1048576 600000\n" % a)
    gone.close()
    start = time.monotonic()
    bus = GpibClient(os.path.join(bench.state_dir, "gpib"), timeout=REACH)
    reply = bus.line("srq")
    served = time.monotonic() - start
    check("the client that comes at once is the next, not turned away", reply != "ERR busy", reply)
    check("and is served at once (%.1f s)" % served, served < 6)
    bench._bus = bus
    check("the meter returns to local", becomes_remote(bench.fw, 0))
    data, end = bus.query(a, "*IDN?", WAIT_MS)
    check("and answers *IDN?", end == "END" and data.endswith(b"\n"), (data, end))


def socket_errors(visa):
    """The error queue read on the raw socket, first to last (texts)."""
    found = []
    for _ in range(40):
        line = visa.query("SYST:ERR?").strip()
        if line.startswith("+0,"):
            break
        found.append(line)
    return found


@CASES.case("the command language")
def language(bench):
    visa = bench.visa()
    visa.write("*CLS")
    visa.write("SYST:LANG QV653")
    code = visa.query("SYST:ERR?").strip().split(",")[0]
    check("SYST:LANG from the raw socket is refused with -151", code == "-151", code)
    visa.write("SENS:AVER:COUNT 1024")
    check("the averaging count is 1024", visa.query("SENS:AVER:COUNT?").strip() == "+1024")
    bus, a = bench.bus(), bench.address()
    mark = len(bench.fw.text())
    bus.write(a, "SYST:LANG QV653")
    check("the old-model GPIB remote starts",
          bench.fw.wait_for_line("SCPI task: old-model GPIB remote started for language 4.", REACH, mark))
    deadline = time.monotonic() + REACH
    count = None
    while count != "+512" and time.monotonic() < deadline:
        count = visa.query("SENS:AVER:COUNT?").strip()
    check("the 653 greeting clamps the averaging count to 512", count == "+512", count)
    check("the language is QV653", visa.query("SYST:LANG?").strip() == "QV653")
    status = bus.spoll(a)
    check("a serial poll gives the emulated status byte 0", status == 0, status)
    mark = len(bench.fw.text())
    bus.write(a, b"*SRE 4;BEKB0.99EN\x00\n", eoi=True)
    deadline = time.monotonic() + REACH
    while status != 0x44 and time.monotonic() < deadline:
        status = bus.spoll(a)
    check("the message reaches the grammar folded to lower case: its entry error requests service",
          status == 0x44, status)
    check("and its NUL as @, a stray character (command error 13)",
          bench.fw.wait_for_line("Err=13", REACH, mark), bench.fw.text()[mark:])
    data, end = bus.query(a, "SYST:LANG?\n", WAIT_MS)
    check("its language query is answered whole, one line feed with END", (data, end) == (b"QV653\n", "END"),
          (data, end))
    deadline = time.monotonic() + REACH
    found = []
    while time.monotonic() < deadline and not any("-310" in e for e in found):
        found += socket_errors(visa)
    check("a socket message meanwhile is told to use GPIB",
          '-310,"System error;Use GPIB connectivity to access this language!"' in found, found)
    bench.stop()
    mark = 0
    check("a restart powers on in 653",
          bench.fw.wait_for_line("SCPI task: old-model GPIB remote started for language 4.", REACH, mark))
    check("and the socket reads QV653", bench.visa().query("SYST:LANG?").strip() == "QV653")

if __name__ == "__main__":
    sys.exit(CASES.main(lambda program, options: GpibBench(program, shell=True, heads="A")))
