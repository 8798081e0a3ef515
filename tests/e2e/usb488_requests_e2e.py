#!/usr/bin/python3
"""The USB488 requests of the USB device port, made with the helper of
tools/usbport.py on pyusb's device over the cable socket `usb_port`.

    usb488_requests_e2e.py DUOFW

Starts DUOFW with a fresh state folder and a port offset of its own, then:
  - READ_STATUS_BYTE (bTag 5) answers success and its interrupt-IN notice
    0x85 carries MAV (0x10) while an answer waits, none once it is read;
  - INITIATE_CLEAR, CHECK_CLEAR_STATUS pending until success: the waiting
    answer is gone and the next query answers;
  - INITIATE_ABORT_BULK_IN within a screen dump: CHECK_ABORT_BULK_IN_STATUS
    until success counts what arrived; the next query answers;
  - TRIGGER does what *TRG does on port 5025;
  - INDICATOR_PULSE (class IN, bRequest 64) to the interface answers
    success and the driver's notices still come after it (a TRIGGER, a
    clear); to the device or an endpoint it stalls;
  - service requests on interrupt-IN: *SRE 16 and a query give 0x81 with
    0x50; *SRE 32, *ESE 60 and an error sent on port 5025 give 0x81 with
    0x60 (the event-status bit raises the request before the error queue's
    bit 0x04 follows in the status byte, which then reads 0x24).
Stops the program by its pid (SIGTERM) and checks that it ended cleanly.
"""
import errno
import os
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools"))
from duo_e2e.bench import Bench  # noqa: E402
from duo_e2e.cases import Cases, check  # noqa: E402
from duo_e2e.instrument import RAW  # noqa: E402
from duo_e2e.scpi import next_error  # noqa: E402
try:
    import usb.core  # noqa: E402
    import usbport  # noqa: E402
except ImportError as e:   # no pyusb
    print(f"SKIP: {e}")
    sys.exit(77)

CASES = Cases()
REACH_MS = 60000   # the PC's time an answer may take
MAV, ESB, EAV = 0x10, 0x20, 0x04
INDICATOR_PULSE = 64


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


def status_byte(p):
    return p.read_status_byte()[1]


def looks():
    """One look after another while the meter gets there, for as long as an
    answer may take (a count of looks would end sooner on a loaded PC)."""
    end = time.monotonic() + REACH_MS / 1000
    while time.monotonic() < end:
        yield


def becomes(p, test):
    """Whether the status byte comes to pass `test` in time."""
    return any(test(status_byte(p)) for _ in looks())


def notices(p):
    """The interrupt-IN notices waiting now."""
    found = []
    while True:
        try:
            found.append(p.read_interrupt(timeout=200))
        except usb.core.USBTimeoutError:
            return found


@CASES.case("READ_STATUS_BYTE and its interrupt-IN notice")
def read_status_byte(bench):
    p = port(bench)
    p.write(b"*IDN?\n")
    check("MAV once the answer waits", becomes(p, lambda s: s & MAV))
    status, stb = p.read_status_byte(5)   # raises unless the notice is 0x85
    check("bTag 5: success, notice 0x85 with MAV", status == usbport.STATUS_SUCCESS and stb & MAV, (status, stb))
    data, eom = p.read()
    check("the answer", data.count(b",") == 3 and eom, data)
    check("no MAV once it is read", not status_byte(p) & MAV)


@CASES.case("INITIATE_CLEAR with an answer waiting")
def clear(bench):
    p = port(bench)
    p.write(b"*IDN?\n")
    check("MAV once the answer waits", becomes(p, lambda s: s & MAV))
    check("INITIATE_CLEAR: success", p.initiate_clear() == usbport.STATUS_SUCCESS)
    seen = []
    for _ in looks():
        seen.append(p.check_clear_status()[0])
        if seen[-1] != usbport.STATUS_PENDING:
            break
    check("CHECK_CLEAR_STATUS pending, then success",
          seen[-1] == usbport.STATUS_SUCCESS and set(seen[:-1]) <= {usbport.STATUS_PENDING}, seen)
    p.dev.clear_halt(p.bulk_out)
    check("the waiting answer is gone", not status_byte(p) & MAV)
    check("the next query answers", int(p.query("*OPC?")) == 1)


@CASES.case("INITIATE_ABORT_BULK_IN within a screen dump")
def abort_bulk_in(bench):
    p = port(bench)
    p.write(b"HCOP:SDUM:DATA:FORM BMP;:HCOP:SDUM:DATA?\n")
    tag = p.request_read(1 << 20)
    first = p.read_raw(512)
    check("the dump has begun", first[12:14] == b"#5", first[:16])
    status, got_tag = p.initiate_abort_bulk_in(tag)
    check("INITIATE_ABORT_BULK_IN: success for the transfer's bTag", (status, got_tag) == (usbport.STATUS_SUCCESS, tag),
          (status, got_tag))
    rest = p.read_raw(1 << 20)   # the transfer ends short
    seen = []
    for _ in looks():
        seen.append(p.check_abort_bulk_in_status())
        if seen[-1][0] != usbport.STATUS_PENDING:
            break
    status, _, sent = seen[-1]
    arrived = len(first) + len(rest) - 12
    check("CHECK_ABORT_BULK_IN_STATUS: success with what arrived",
          status == usbport.STATUS_SUCCESS and sent == arrived, (seen, arrived))
    check("the next query answers", int(p.query("*OPC?")) == 1)
    # The query that ended the dump left -410 in the error queue the ports
    # share: cleared before the next case looks at it from port 5025 (a *CLS
    # only sent could still be on its way then).
    p.query("*CLS;*OPC?")


def trigger_outcomes(bench, p):
    """The errors *TRG on port 5025 and a USB488 TRIGGER queue."""
    raw = bench.raw()
    raw.send("*CLS;*TRG\n")
    by_raw = next_error(raw)[0]
    p.write(b"*CLS\n")
    p.trigger()
    return int(p.query("SYST:ERR?").split(",")[0]), by_raw


@CASES.case("TRIGGER does what *TRG does on port 5025")
def trigger(bench):
    by_usb, by_raw = trigger_outcomes(bench, port(bench))
    check("the same outcome", by_usb == by_raw and by_raw != 0, (by_usb, by_raw))


@CASES.case("INDICATOR_PULSE, then the driver's notices still come")
def indicator_pulse(bench):
    p = port(bench)
    since = len(bench.fw.text())
    for n in range(3):
        answer = bytes(p.dev.ctrl_transfer(0xA1, INDICATOR_PULSE, 0, p.intf.bInterfaceNumber, 1, timeout=REACH_MS))
        check(f"pulse {n + 1}: success", answer == bytes([usbport.STATUS_SUCCESS]), answer)
    for what, request_type, index in (("the device", 0xA0, 0), ("an endpoint", 0xA2, p.bulk_in.bEndpointAddress)):
        try:
            p.dev.ctrl_transfer(request_type, INDICATOR_PULSE, 0, index, 1, timeout=REACH_MS)
            stalled = False
        except usb.core.USBError as e:
            stalled = e.errno == errno.EPIPE
        check(f"to {what}: a stall", stalled)
    by_usb, by_raw = trigger_outcomes(bench, p)
    check("a TRIGGER after the pulses is still heard", by_usb == by_raw and by_raw != 0, (by_usb, by_raw))
    p.write(b"*IDN?\n")
    check("MAV once the answer waits", becomes(p, lambda s: s & MAV))
    check("INITIATE_CLEAR: success", p.initiate_clear() == usbport.STATUS_SUCCESS)
    done = any(p.check_clear_status()[0] == usbport.STATUS_SUCCESS for _ in looks())
    check("the clear completes", done)
    p.dev.clear_halt(p.bulk_out)
    check("the next query answers", int(p.query("*OPC?")) == 1)
    check("no task took an exception", "took exception" not in bench.fw.text()[since:],
          [line for line in bench.fw.text()[since:].splitlines() if "exception" in line])


@CASES.case("service requests on interrupt-IN")
def service_requests(bench):
    p = port(bench)
    raw = bench.raw()
    p.write(b"*CLS;*SRE 16;*ESE 0\n")
    notices(p)
    p.write(b"*IDN?\n")
    check("*SRE 16 and a query: 0x81 with 0x50", p.read_interrupt() == bytes([0x81, 0x50]))
    p.read()
    check("*SRE 32, *ESE 60: no request yet", int(p.query("*CLS;*SRE 32;*ESE 60;*OPC?")) == 1 and notices(p) == [])
    raw.send("FOO:BAR\n")
    check("an error on port 5025: 0x81 with 0x60", p.read_interrupt() == bytes([0x81, 0x60]))
    check("the status byte then reads 0x24", becomes(p, lambda s: s == ESB | EAV))
    p.write(b"*CLS;*SRE 0;*ESE 0\n")
    bench.stop("SIGTERM ends duofw cleanly")


if __name__ == "__main__":
    sys.exit(CASES.main(lambda program, options: Bench(program, ports=(RAW,))))
