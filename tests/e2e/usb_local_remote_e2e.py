#!/usr/bin/python3
"""Local and remote over the USB device port, as the target shell's
`UsbRemoteIsRemote` on duofw's standard input reads them.

    usb_local_remote_e2e.py DUOFW

Starts DUOFW with a fresh state folder and a port offset of its own, plugs
the PC's USB port in (tools/usbport.py), and walks the USB488 remote/local
states with REN_CONTROL, GO_TO_LOCAL, LOCAL_LOCKOUT and queries after an
INDICATOR_PULSE, reading the state after each step.  Stops the program by its pid (SIGTERM) and
checks that it ended cleanly.
"""
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools"))
from duo_e2e.bench import Bench  # noqa: E402
from duo_e2e.cases import Cases, check  # noqa: E402
from duo_e2e.instrument import RAW  # noqa: E402
import usbport  # noqa: E402
import usb.core  # noqa: E402

CASES = Cases()
REACH = 60   # seconds of the PC's time an answer may take
REMOTE = re.compile(r"UsbRemoteIsRemote\(\): remote=(\d)")


def is_remote(fw):
    """What `UsbRemoteIsRemote` prints now: 1 remote, 0 local."""
    since = len(fw.text())
    fw.type_line("UsbRemoteIsRemote")
    if not fw.wait_for_line("remote=", REACH, since):
        return None
    found = REMOTE.search(fw.text()[since:])
    return int(found.group(1)) if found else None


def becomes(fw, remote, tries=50):
    """Whether the state reads `remote`, asked again while it does not (the
    driver tells the connection through its notification thread)."""
    return any(is_remote(fw) == remote for _ in range(tries))


@CASES.case("remote and local follow the host's requests")
def local_remote(bench):
    fw = bench.fw
    usbport.install(fw.state_dir)
    device = usb.core.find(idVendor=0x2C7E, idProduct=0x6B22)
    if not check("the device is found", device is not None):
        return
    port = usbport.Usb488(device, timeout=REACH * 1000)

    def request(call):
        return lambda: check_success(call())

    def check_success(status):
        return status == usbport.STATUS_SUCCESS

    def message():   # a query: its answer comes after its terminator was parsed
        return int(port.query("*OPC?")) == 1

    def indicator_pulse():   # answered by the driver, its notice by the notification thread
        return bytes(port.dev.ctrl_transfer(0xA1, 64, 0, port.intf.bInterfaceNumber, 1, timeout=REACH * 1000)) == b"\x01"

    # (step, its action: true when the device took it, remote afterwards);
    # the state changes come through the notification thread, which the
    # INDICATOR_PULSE's notice must leave running.
    steps = [
        ("INDICATOR_PULSE", indicator_pulse, 0),
        ("REN_CONTROL 1", request(lambda: port.ren_control(True)), 0),
        ("a message", message, 1),
        ("GO_TO_LOCAL", request(port.go_to_local), 0),
        ("LOCAL_LOCKOUT", request(port.local_lockout), 0),
        ("another message", message, 1),
        ("REN_CONTROL 0", request(lambda: port.ren_control(False)), 0),
    ]
    check("local at start", is_remote(fw) == 0)
    for name, action, remote in steps:
        check(name + ": taken", action())
        check(name + ": remote %d" % remote, becomes(fw, remote))
    bench.stop("SIGTERM ends duofw cleanly")


if __name__ == "__main__":
    sys.exit(CASES.main(lambda program, options: Bench(program, ports=(RAW,), shell=True)))
