#!/usr/bin/python3
"""The USB device port's cable: the state folder's socket `usb_port`, served
by duofw for the PC's USB port (tools/usbport.py).

    usb_port_e2e.py DUOFW

Starts DUOFW with a fresh state folder and a port offset of its own, then:
  - the socket is the owner's alone; its one client is served, a second one
    is told the cable is taken (an attach answer with EBUSY) and closed at
    once;
  - hostile messages (lengths beyond the bounds, unknown kinds, fields that
    do not fit, a message cut short by the client going) close the
    connection and change nothing else: the next client is served, the
    meter answers on port 5025;
  - SIGTERM while a transfer waits for the device ends the program cleanly;
  - a state folder too deep for a socket address is logged and serves no
    cable, the meter runs on.
Stops the program by its pid (SIGTERM) and checks that it ended cleanly.
"""
import errno
import os
import shutil
import socket
import stat
import struct
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools"))
from duo_e2e.bench import Bench  # noqa: E402
from duo_e2e.cases import Cases, check  # noqa: E402
from duo_e2e.instrument import RAW, Duofw  # noqa: E402
from duo_e2e.scpi import raw_query  # noqa: E402
import usbport  # noqa: E402

CASES = Cases()
REACH = 60   # seconds of the PC's time an answer of the socket may take


def message(body):
    return struct.pack("<I", len(body)) + bytes(body)


def client(bench):
    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    s.settimeout(REACH)
    s.connect(os.path.join(bench.fw.state_dir, "usb_port"))
    return s


def closed_by_meter(s):
    try:
        return s.recv(1) == b""
    except ConnectionResetError:
        return True


def served(bench):
    """A new client is served (a resume of an idle cable is answered)."""
    cable = usbport.Cable(os.path.join(bench.fw.state_dir, "usb_port"))
    try:
        return cable.ask(usbport.RESUME)[0] == 0
    finally:
        cable.close()


def identity(bench):
    return raw_query(bench.port(RAW), "*IDN?\n", REACH)


@CASES.case("one client")
def one_client(bench):
    path = os.path.join(bench.fw.state_dir, "usb_port")
    mode = os.stat(path).st_mode
    check("usb_port is a socket of mode 0600", stat.S_ISSOCK(mode) and stat.S_IMODE(mode) == 0o600, oct(mode))
    first = usbport.Cable(path)
    try:
        check("the first client is served", first.ask(usbport.RESUME)[0] == 0)
        second = client(bench)
        taken = struct.pack("<IBII", 9, usbport.ATTACH, errno.EBUSY, 0)
        told = b""
        while len(told) < len(taken):
            chunk = second.recv(len(taken) - len(told))
            if not chunk:
                break
            told += chunk
        check("a second client is told the cable is taken", told == taken, told)
        check("and closed at once", closed_by_meter(second))
        second.close()
        check("the first goes on", first.ask(usbport.SUSPEND)[0] == 0)
    finally:
        first.close()


HOSTILE = [
    ("an empty message", struct.pack("<I", 0)),
    ("a length beyond the bound", struct.pack("<I", usbport.MAX_TRANSFER + 7)),
    ("a length of 4 GiB", b"\xff\xff\xff\xff"),
    ("an unknown kind", message([0x42])),
    ("a speed of 7", message([usbport.ATTACH, 7])),
    ("a setup packet cut short", message([usbport.CONTROL, 0x80, 6, 0, 1])),
    ("a control read with data", message([usbport.CONTROL, 0x80, 6, 0, 1, 0, 0, 18, 0, 100, 0, 0, 0, 1])),
    ("a control write with less than wLength", message([usbport.CONTROL, 0x21, 1, 0, 0, 0, 0, 9, 0, 100, 0, 0, 0])),
    ("endpoint 0", message([usbport.BULK_OUT, 0, 100, 0, 0, 0, 1, 2, 3])),
    ("endpoint 0x86", message([usbport.BULK_IN, 0x86, 100, 0, 0, 0, 64, 0, 0, 0])),
    ("a time limit past the bound", message([usbport.BULK_IN, 6] + list(struct.pack("<II", 600001, 64)))),
    ("an IN past the bound", message([usbport.INTERRUPT_IN, 8] + list(struct.pack("<II", 5, (1 << 21) + 1)))),
    ("a reset with a field", message([usbport.RESET, 0])),
]


@CASES.case("hostile messages")
def hostile(bench):
    before = identity(bench)
    for name, data in HOSTILE:
        s = client(bench)
        s.sendall(message([usbport.RESUME]) + data)
        reply = s.recv(13, socket.MSG_WAITALL)
        check(f"{name}: the sound message before it is answered", reply[4:5] == bytes([usbport.RESUME]), reply)
        check(f"{name}: closes the connection", closed_by_meter(s))
        s.close()
    # The client goes in the middle of a message: nothing of it is carried out.
    for cut in (message([usbport.BULK_OUT, 2, 100, 0, 0, 0] + [0] * 100)[:-3], b"\x40\x00"):
        s = client(bench)
        s.sendall(cut)
        s.close()
    check("the next client is served", served(bench))
    check("the meter answers on port 5025 as before", identity(bench) == before, before)


@CASES.case("SIGTERM while a transfer waits")
def stop_while_waiting(bench):
    s = client(bench)
    s.sendall(message([usbport.ATTACH, 1]))
    reply = s.recv(14, socket.MSG_WAITALL)
    check("the device is on the cable", reply[4:9] == bytes([usbport.ATTACH, 0, 0, 0, 0]), reply)
    s.sendall(message([usbport.BULK_IN, 6] + list(struct.pack("<II", 60000, 512))))   # nothing comes
    bench.stop("SIGTERM while a transfer waits ends duofw cleanly")
    s.close()


@CASES.case("a state folder too deep for a socket address")
def too_deep(bench):
    base = tempfile.mkdtemp(prefix="duofw-e2e-deep-")
    deep = os.path.join(base, "d" * 100)
    os.mkdir(deep)
    fw = Duofw(bench.program, (RAW,), state_dir=deep)
    try:
        check("starts", fw.started(60) is None, fw.text()[-2000:])
        check("the socket's path is logged with no cable",
              fw.wait_for_line("too deep for the USB cable socket", 10), fw.text()[-2000:])
        check("no usb_port", not os.path.exists(os.path.join(deep, "usb_port")))
        check("the meter answers on port 5025", raw_query(fw.port(RAW), "*IDN?\n", REACH).count(b",") == 3)
        problems = fw.stop()
        check("SIGTERM ends it cleanly", not problems, "\n".join(problems))
    finally:
        fw.close()
        shutil.rmtree(base, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(CASES.main(lambda program, options: Bench(program)))
