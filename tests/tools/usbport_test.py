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
    plugged again it is; with no meter at the socket nothing is found.
Skipped (77) when pyusb or PyVISA-py cannot be imported.

    usbport_test.py <usb_cable_rig>
"""
import errno
import os
import shutil
import subprocess
import sys
import tempfile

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


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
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
    finally:
        rig.stdin.close()
        check(rig.wait(timeout=60) == 0, "the rig ends cleanly")
        shutil.rmtree(state, ignore_errors=True)
    print(f"usbport_test: {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
