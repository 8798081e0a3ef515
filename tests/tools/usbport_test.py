#!/usr/bin/python3
"""tools/usbport.py with pyusb and PyVISA-py over a cable socket: the rig
(tests/platform/usbdev/usb_cable_rig.cpp) serves the device chip model with
a USBTMC-USB488 device's descriptors and stalls every request left to its
firmware.

  - install() makes the backend usb.core.find's default, before
    pyvisa_py.usb is imported: PyVISA-py lists the device;
  - enumeration: descriptors, strings, the speed the port offered;
  - transfers raise what pyusb's libusb 1.0 backend raises: a stall EPIPE,
    a time limit ETIMEDOUT;
  - a reset keeps the configuration; unplugged, the device is not found,
    plugged again it is; with no meter at the socket nothing is found;
  - a backend installed on another socket leaves the one before plugged
    in, one installed on the same socket replaces it;
  - an answer is taken whole however the socket cuts it (the test's own
    server sends it in pieces), and a cable that goes mid-answer is ENODEV.
Skipped (77) when pyusb or PyVISA-py cannot be imported.

    usbport_test.py <usb_cable_rig>
"""
import errno
import fcntl
import os
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import termios
import threading

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools"))
try:
    import usb.core
    import usbport
    import pyvisa
except ImportError as e:
    print(f"skipped: {e}")
    sys.exit(77)

failures = []


def check(cond, what, detail=""):
    print(("ok   " if cond else "FAIL ") + what + ("" if cond else f": {detail}"), flush=True)
    if not cond:
        failures.append(what)
    return cond


def raised(call):
    try:
        call()
    except usb.core.USBError as e:
        return type(e).__name__, e.errno, e.backend_error_code
    return None


def at_speed(rig_state, high):
    backend = usbport.install(rig_state, high_speed=high)
    dev = usb.core.find(idVendor=0x2C7E, idProduct=0x6B22)
    if not check(dev is not None, f"high={high}: the device is found"):
        return
    check(dev.speed == (usbport.SPEED_HIGH if high else usbport.SPEED_FULL), f"high={high}: its speed", dev.speed)
    check((dev.manufacturer, dev.product, dev.serial_number) == ("Rig Makers", "Cable Rig", "RIG0042"),
          f"high={high}: its strings", (dev.manufacturer, dev.product, dev.serial_number))
    dev.set_configuration()
    intf = dev.get_active_configuration()[(0, 0)]
    packets = [e.wMaxPacketSize for e in intf]
    check(packets == ([512, 512, 2] if high else [64, 64, 2]), f"high={high}: the configuration of its speed", packets)
    check(dev.write(0x02, b"x" * 100, 1000) == 100, f"high={high}: a bulk OUT is taken")
    cases = [
        ("nothing to read: ETIMEDOUT", lambda: dev.read(0x86, 512, 50), ("USBTimeoutError", errno.ETIMEDOUT, -7)),
        ("no notification: ETIMEDOUT", lambda: dev.read(0x88, 2, 50), ("USBTimeoutError", errno.ETIMEDOUT, -7)),
        ("a class request stalled: EPIPE", lambda: dev.ctrl_transfer(0xA1, 7, 0, 0, 24, timeout=2000),
         ("USBError", errno.EPIPE, -9)),
        ("a vendor request stalled: EPIPE", lambda: dev.ctrl_transfer(0x40, 1, 0, 0, b"\x01", timeout=2000),
         ("USBError", errno.EPIPE, -9)),
    ]
    for name, call, want in cases:
        got = raised(call)
        check(got == want, f"high={high}: {name}", got)
    dev.reset()
    check(dev.get_active_configuration().bConfigurationValue == 1, f"high={high}: a reset keeps the configuration")
    backend.unplug()
    check(usb.core.find(idVendor=0x2C7E) is None, f"high={high}: unplugged, nothing is found")
    check(backend.plug(), f"high={high}: plugged again")
    again = usb.core.find(idVendor=0x2C7E)
    check(again is not None and again.serial_number == "RIG0042", f"high={high}: found again")
    got = raised(lambda: dev.read(0x86, 64, 50))
    check(got is not None and got[1] == errno.ENODEV, f"high={high}: the device found before is gone", got)
    backend.unplug()


def beside_another_socket(rig_state):
    usbport.install(rig_state)
    dev = usb.core.find(idVendor=0x2C7E, idProduct=0x6B22)
    if not check(dev is not None, "beside another socket: the device is found"):
        return
    dev.set_configuration()
    other = tempfile.mkdtemp(prefix="duo-usbport-other-")
    try:
        usbport.install(other)
        check(usb.core.find(idVendor=0x2C7E) is None, "another socket with no meter: nothing is found on it")
        got = raised(lambda: check(dev.write(0x02, b"x" * 4, 1000) == 4, "a bulk OUT to the first socket's device"))
        check(got is None, "the device found on the first socket still answers", got)
        again = usbport.install(rig_state)
        found = usb.core.find(idVendor=0x2C7E)
        # The socket serves one client: found only if the first was unplugged.
        check(found is not None and found.serial_number == "RIG0042",
              "installed on the rig's socket again: the device is found")
        got = raised(lambda: dev.write(0x02, b"x" * 4, 1000))
        check(got is not None and got[1] == errno.ENODEV, "the device of the backend replaced is gone", got)
        again.unplug()
    finally:
        shutil.rmtree(other, ignore_errors=True)


def unread(sock):
    """Bytes sent on `sock` that its peer has not received yet."""
    return struct.unpack("i", fcntl.ioctl(sock, termios.TIOCOUTQ, b"\0\0\0\0"))[0]


def served_in_pieces(answer, cuts, close_after=False):
    """What the cable makes of `answer` sent by a server of the test's own
    in pieces cut at `cuts`: the result of one request, or the error raised."""
    state = tempfile.mkdtemp(prefix="duo-usbport-pieces-")
    path = os.path.join(state, "usb_port")
    listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    listener.bind(path)
    listener.listen(1)

    def serve():
        peer, _ = listener.accept()
        with peer:
            length = struct.unpack("<I", peer.recv(4, socket.MSG_WAITALL))[0]
            peer.recv(length, socket.MSG_WAITALL)
            at = 0
            for cut in list(cuts) + [len(answer)]:
                peer.sendall(answer[at:cut])
                at = cut
                while unread(peer):   # the next piece once the client took this one in
                    os.sched_yield()
            if close_after:
                peer.shutdown(socket.SHUT_WR)

    server = threading.Thread(target=serve)
    server.start()
    cable = usbport.Cable(path)
    try:
        return cable.ask(usbport.BULK_IN, struct.pack("<BII", 6, 1000, 1 << 20))
    except usb.core.USBError as e:
        return e
    finally:
        cable.close()
        server.join(10)
        listener.close()
        shutil.rmtree(state, ignore_errors=True)


def answers_in_pieces():
    def answer(data, err=0):
        return struct.pack("<IBII", 9 + len(data), usbport.BULK_IN, err, len(data)) + data

    small, large = bytes(range(40)), bytes(k % 251 for k in range(200000))
    cases = [
        ("whole in one piece", answer(small), [], (0, 40, small)),
        ("its length in two pieces", answer(small), [2], (0, 40, small)),
        ("its head cut after the kind", answer(small), [5], (0, 40, small)),
        ("a byte at a time", answer(small[:7]), range(1, 20), (0, 7, small[:7])),
        ("an error with no data", answer(b"", errno.EPIPE), [], (errno.EPIPE, 0, b"")),
        ("longer than one receive takes", answer(large), [], (0, len(large), large)),
        ("longer, cut inside its head", answer(large), [3, 11, 70000], (0, len(large), large)),
    ]
    for name, sent, cuts, want in cases:
        got = served_in_pieces(sent, cuts)
        check(got == want, f"an answer {name} is taken whole", got if not isinstance(got, tuple) else got[:2])
    got = served_in_pieces(answer(small)[:20], [], close_after=True)
    check(isinstance(got, usb.core.USBError) and got.errno == errno.ENODEV, "a cable gone mid-answer: ENODEV", got)
    got = served_in_pieces(struct.pack("<IBII", 5, usbport.BULK_IN, 0, 0), [], close_after=True)
    check(isinstance(got, usb.core.USBError) and got.errno == errno.EIO, "an answer too short for its head: EIO", got)


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    answers_in_pieces()
    state = tempfile.mkdtemp(prefix="duo-usbport-")
    # No meter serves the socket yet: an empty port, not an error.
    usbport.install(state)
    check(raised(lambda: check(usb.core.find(idVendor=0x2C7E) is None, "no meter at the socket: nothing is found"))
          is None, "no meter at the socket: no error")
    rig = subprocess.Popen([sys.argv[1], state], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    try:
        if not check(rig.stdout.readline().strip() == "ready", "the rig serves its socket"):
            return 1
        # PyVISA-py's USB module calls find when it is imported: after install.
        usbport.install(state)
        manager = pyvisa.ResourceManager("@py")
        resources = manager.list_resources("USB?*")
        check(resources == ("USB0::11390::27426::RIG0042::0::INSTR",), "PyVISA-py lists the device over USB",
              resources)
        manager.close()
        at_speed(state, True)
        at_speed(state, False)
        beside_another_socket(state)
    finally:
        rig.stdin.close()
        check(rig.wait(timeout=60) == 0, "the rig ends cleanly")
        shutil.rmtree(state, ignore_errors=True)
    print(f"usbport_test: {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
