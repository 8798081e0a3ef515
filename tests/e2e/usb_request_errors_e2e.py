#!/usr/bin/python3
"""Requests the USB device port refuses, made with pyusb's device over the
cable socket `usb_port` (tools/usbport.py).

    usb_request_errors_e2e.py DUOFW

Starts DUOFW with a fresh state folder and a port offset of its own, then:
  - standard requests for what the device does not have (a string it did
    not give, a configuration or other-speed configuration descriptor past
    its one, an interface, endpoint or interface-power descriptor alone,
    the status of an endpoint or interface it lacks, the halt of an endpoint
    it lacks or of an interface) and SET_CONFIGURATION
    of a configuration it does not have stall at once, beside the status
    of what it has; the device stays configured and answers a query;
  - READ_STATUS_BYTE with a bTag outside 2..127 stalls, 2 and 127 answer;
  - a REQUEST_DEV_DEP_MSG_IN for 0 bytes halts Bulk-OUT and leaves the next
    query's answer whole.
Stops the program by its pid (SIGTERM) and checks that it ended cleanly.
"""
import errno
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools"))
from duo_e2e.bench import Bench  # noqa: E402
from duo_e2e.cases import Cases, check  # noqa: E402
try:
    import usb.core  # noqa: E402
    import usbport  # noqa: E402
except ImportError as e:   # no pyusb
    print(f"SKIP: {e}")
    sys.exit(77)

CASES = Cases()
REACH_MS = 60000   # the PC's time an answer may take
GET_STATUS, CLEAR_FEATURE, SET_FEATURE, SET_CONFIGURATION, GET_DESCRIPTOR, SYNCH_FRAME = 0, 1, 3, 9, 6, 12
HALTED = 1


def port(bench):
    """The helper on the meter's device, the cable plugged in at first use."""
    if getattr(bench, "usb488", None) is None:
        bench.fw   # running before the cable goes in
        usbport.install(bench.state_dir)
        device = usb.core.find(idVendor=0x2C7E, idProduct=0x6B22)
        if device is None:
            raise RuntimeError("the meter's USB device is not found")
        bench.usb488 = usbport.Usb488(device, timeout=REACH_MS)
    return bench.usb488


def outcome(p, request_type, request, value, index, length):
    """The answer's bytes, or the error's name ("stall", "timeout", ...)."""
    try:
        data = p.dev.ctrl_transfer(request_type, request, value, index, length if request_type & 0x80 else None,
                                   timeout=REACH_MS)
        return bytes(data) if request_type & 0x80 else b""
    except usb.core.USBTimeoutError:
        return "timeout"
    except usb.core.USBError as e:
        return "stall" if e.errno == errno.EPIPE else f"error {e.errno}"


def endpoint_status(p, address):
    return outcome(p, 0x82, GET_STATUS, 0, address, 2)


# (what, bmRequestType, bRequest, wValue, wIndex, wLength)
ABSENT = [
    ("a string it did not give", 0x80, GET_DESCRIPTOR, 0x03C8, 0x0409, 255),
    ("an interface descriptor alone", 0x80, GET_DESCRIPTOR, 0x0400, 0, 9),
    ("an endpoint descriptor alone", 0x80, GET_DESCRIPTOR, 0x0500, 0, 7),
    ("an interface-power descriptor (type 8)", 0x80, GET_DESCRIPTOR, 0x0800, 0, 9),
    ("configuration descriptor 1 (it has index 0 alone)", 0x80, GET_DESCRIPTOR, 0x0201, 0, 9),
    ("configuration descriptor 255", 0x80, GET_DESCRIPTOR, 0x02FF, 0, 9),
    ("other-speed configuration descriptor 1", 0x80, GET_DESCRIPTOR, 0x0701, 0, 9),
    ("the status of endpoint 3", 0x82, GET_STATUS, 0, 0x03, 2),
    ("the status of endpoint 0x06 (6 is IN)", 0x82, GET_STATUS, 0, 0x06, 2),
    ("the status of endpoint 0x82 (2 is OUT)", 0x82, GET_STATUS, 0, 0x82, 2),
    ("the status of interface 1", 0x81, GET_STATUS, 0, 1, 2),
    ("SYNCH_FRAME of a bulk endpoint", 0x82, SYNCH_FRAME, 0, 0x86, 2),
    ("CLEAR_FEATURE(ENDPOINT_HALT) of endpoint 3", 0x02, CLEAR_FEATURE, 0, 0x03, 0),
    ("CLEAR_FEATURE(ENDPOINT_HALT) of endpoint 0x06 (6 is IN)", 0x02, CLEAR_FEATURE, 0, 0x06, 0),
    ("SET_FEATURE(ENDPOINT_HALT) of endpoint 0x82 (2 is OUT)", 0x02, SET_FEATURE, 0, 0x82, 0),
    ("CLEAR_FEATURE 0 of interface 0 (an endpoint's feature)", 0x01, CLEAR_FEATURE, 0, 0, 0),
    ("SET_CONFIGURATION 2", 0x00, SET_CONFIGURATION, 2, 0, 0),
    ("SET_CONFIGURATION 255", 0x00, SET_CONFIGURATION, 255, 0, 0),
    ("SET_CONFIGURATION 65535", 0x00, SET_CONFIGURATION, 65535, 0, 0),
]
# (what, bmRequestType, wIndex): what the device has.
PRESENT = [
    ("the device", 0x80, 0),
    ("interface 0", 0x81, 0),
    ("endpoint 0", 0x82, 0x00),
    ("Bulk-OUT 0x02", 0x82, 0x02),
    ("Bulk-IN 0x86", 0x82, 0x86),
    ("Interrupt-IN 0x88", 0x82, 0x88),
]


@CASES.case("standard requests for what the device does not have stall at once")
def absent(bench):
    p = port(bench)
    for what, request_type, request, value, index, length in ABSENT:
        got = outcome(p, request_type, request, value, index, length)
        check(f"{what}: a stall", got == "stall", got)
    for what, request_type, index in PRESENT:
        got = outcome(p, request_type, GET_STATUS, 0, index, 2)
        check(f"the status of {what}: two bytes", isinstance(got, bytes) and len(got) == 2, got)
    check("still configuration 1", outcome(p, 0x80, 8, 0, 0, 1) == b"\x01")
    config = outcome(p, 0x80, GET_DESCRIPTOR, 0x0200, 0, 9)
    check("configuration descriptor 0 answers", isinstance(config, bytes) and config[:2] == b"\x09\x02", config)
    check("a query answers", p.query("*IDN?").count(",") == 3)


@CASES.case("READ_STATUS_BYTE with a bTag outside 2..127 stalls")
def status_tags(bench):
    p = port(bench)
    for tag in (0, 1, 128, 0x85, 255, 0x0102):
        got = outcome(p, 0xA1, usbport.READ_STATUS_BYTE, tag, p.intf.bInterfaceNumber, 3)
        check(f"bTag {tag:#x}: a stall", got == "stall", got)
    for tag in (2, 127):
        status, _ = p.read_status_byte(tag)   # raises unless the notice carries the tag
        check(f"bTag {tag}: success", status == usbport.STATUS_SUCCESS, status)


@CASES.case("REQUEST_DEV_DEP_MSG_IN for 0 bytes halts Bulk-OUT")
def request_for_nothing(bench):
    p = port(bench)
    address = p.bulk_out.bEndpointAddress
    check("Bulk-OUT not halted before", endpoint_status(p, address) == b"\x00\x00")
    p.request_read(0)
    # The device reads the header before it answers a class request that
    # comes after it: the status byte's round trip orders the look below.
    p.read_status_byte()
    check("Bulk-OUT halted", endpoint_status(p, address) == bytes([HALTED, 0]), endpoint_status(p, address))
    p.dev.clear_halt(p.bulk_out)
    check("the next query's answer is whole", p.query("*IDN?").count(",") == 3)
    bench.stop("SIGTERM ends duofw cleanly")


if __name__ == "__main__":
    sys.exit(CASES.main(lambda program, options: Bench(program)))
