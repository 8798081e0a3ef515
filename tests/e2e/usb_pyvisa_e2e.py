#!/usr/bin/python3
"""PyVISA-py over the USB device port, as a PC with pyusb sees the meter
through the cable socket `usb_port` (tools/usbport.py).

    usb_pyvisa_e2e.py DUOFW

Starts DUOFW with a fresh state folder and a port offset of its own, writes
its serial number over the raw socket (DIAG:HW:INFO HOSTPROC) and starts it
again.  `usbport.install` makes the cable pyusb's, before PyVISA-py's USB
module loads; `ResourceManager('@py')` then opens
USB0::0x2C7E::0x6B22::<serial>::INSTR with PyVISA-py's own USBTMC code,
terminations "\\n".  At the high-speed port, and again at a full-speed one:
  - the resource is listed; *IDN? answers as on port 5025; a command error
    is in the error queue;
  - the screen dump as a BMP gives port 5025's bytes, 320 x 240 for Pillow;
    a message of 100 000 bytes is taken and its query answered; messages
    of 1 500, 3 000 and 4 000 queries, whose answers (up to 68 000 bytes)
    are larger than the output buffer, are answered whole, three times over;
  - a read with nothing queried times out (PyVISA-py aborts Bulk-IN): -420,
    and the next query answers; two queries and a read: the second's answer
    and -410; a screen dump left unread while 100 000 bytes follow: -430,
    the input executed.
Then a session closed and opened again, and the cable pulled and plugged:
the next query answers.  Stops the program by its pid (SIGTERM) and checks
that it ended cleanly.
"""
import importlib.util
import io
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools"))
from duo_e2e.bench import Bench  # noqa: E402
from duo_e2e.cases import Cases, check  # noqa: E402
from duo_e2e.instrument import RAW  # noqa: E402
from duo_e2e.scpi import block, definite_block, error_texts, errors, pillow_or_skip, until  # noqa: E402

Image = pillow_or_skip()
# Looked for, not imported: PyVISA-py's USB module must load after the cable
# is installed (bench_on_usb).
for needed in ("pyvisa", "pyvisa_py", "usb"):
    if importlib.util.find_spec(needed) is None:
        print(f"SKIP: {needed} is not installed")
        sys.exit(77)
import usb.core  # noqa: E402
import usbport  # noqa: E402

CASES = Cases()
pyvisa = None   # imported once the cable is installed
SERIAL = "MY48000123"   # chosen
RESOURCE = f"USB0::11390::27426::{SERIAL}::0::INSTR"
REACH_MS = 240000         # the most the PC waits for an answer: a bound well above a
                          # sanitizer build's slowest (the 100 000-byte message)
NOTHING_MS = 2000         # how long a read with nothing to come waits
LONG = 100000             # bytes of the long messages


def session(bench):
    """PyVISA-py's session on the meter's USB resource."""
    inst = bench.usb_manager.open_resource(RESOURCE)
    inst.read_termination = inst.write_termination = "\n"
    inst.timeout = REACH_MS
    return inst


def usb_block(inst, query):
    """The whole answer to `query`, and the data of its definite-length block."""
    inst.write(query)
    answer = inst.read_raw()
    digits = int(answer[1:2]) if answer[1:2].isdigit() else 0
    length = int(answer[2:2 + digits]) if digits else 0
    return answer, answer[2 + digits:2 + digits + length]


def still_screen(inst, raw, tries=50):
    """The USB session's screen dump between two equal ones of port 5025
    (the readings appear on it after the start): the whole answer, its
    block's data and port 5025's; None for the last while it kept changing."""
    for _ in range(tries):
        before = block(raw, b"HCOP:SDUM:DATA?\n")
        answer, bmp = usb_block(inst, "HCOP:SDUM:DATA?")
        if block(raw, b"HCOP:SDUM:DATA?\n") == before:
            return answer, bmp, before
    return answer, bmp, None


def timed_out(inst):
    """Whether a read with nothing to come ends with a time-out."""
    inst.timeout = NOTHING_MS
    try:
        inst.read()
        return False
    except pyvisa.errors.VisaIOError as e:
        return e.error_code == pyvisa.constants.StatusCode.error_timeout
    finally:
        inst.timeout = REACH_MS


def long_message(unit, last):
    """`unit` repeated to LONG bytes, then `last`."""
    return unit * (LONG // len(unit)) + last


@CASES.case("the serial number the USB device shows")
def serial_number(bench):
    raw = bench.raw()
    raw.send(f'DIAG:HW:INFO HOSTPROC,"Host,0960-1234,K2204A,{SERIAL}"\n')
    check("written without error", error_texts(raw) == [])
    bench.stop("SIGTERM ends duofw cleanly before the restart")


def exchanges(bench, speed):
    raw = bench.raw()
    check(f"{speed}: the resource is listed", until(lambda: RESOURCE in bench.usb_manager.list_resources()),
          bench.usb_manager.list_resources())
    inst = session(bench)
    try:
        check(f"{speed}: *IDN? as on port 5025", inst.query("*IDN?") == raw.ask("*IDN?"))
        inst.write("FOO:BAR")
        check(f"{speed}: a command error", inst.query("SYST:ERR?").startswith("-113,"))

        inst.write("HCOP:SDUM:DATA:FORM BMP")
        answer, bmp, still = still_screen(inst, raw)
        check(f"{speed}: the screen stands still", still is not None)
        check(f"{speed}: the screen dump is port 5025's", bmp == still, len(bmp))
        check(f"{speed}: one block and its line end", answer == definite_block(bmp) + b"\n", answer[:16])
        image = Image.open(io.BytesIO(bmp))
        check(f"{speed}: a 320 x 240 BMP", (image.format, image.size) == ("BMP", (320, 240)),
              (image.format, image.size))
        got = inst.query(long_message("*CLS;", "*OPC?"))
        check(f"{speed}: a message of 100 000 bytes answers", int(got) == 1, got)
        # Answers larger than the output buffer, the message larger than the
        # input buffer: the host sends it whole, then reads them whole.
        frequency = raw.ask("SENS1:FREQ?")
        for n in (1500, 3000, 4000) * 3:
            got = inst.query(";:".join(["SENS1:FREQ?"] * n))
            check(f"{speed}: {n} queries in a message: {n} answers", got.split(";") == [frequency] * n,
                  (len(got), got[:40]))
            check(f"{speed}: {n} queries: no error", errors(inst) == [])

        # An answered query leaves the exchange DONE, where a request for an
        # answer is no error; a message without one makes it IDLE again.
        inst.write("*CLS")
        check(f"{speed}: a read with nothing queried times out", timed_out(inst))
        check(f"{speed}: then -420", inst.query("SYST:ERR?").startswith("-420,"))
        check(f"{speed}: and a query answers", inst.query("*IDN?") == raw.ask("*IDN?"))

        inst.write("*IDN?")
        inst.write("*OPC?")
        got = inst.read()
        check(f"{speed}: two queries and a read: the second's answer", int(got) == 1, got)
        check(f"{speed}: and -410", errors(inst) == [-410])

        inst.write("*ESE 0")
        inst.write("HCOP:SDUM:DATA?")
        inst.write(long_message("*ESE 1;", "*ESE 60"))
        check(f"{speed}: a screen dump left unread under 100 000 bytes: -430", errors(inst) == [-430])
        got = inst.query("*ESE?")
        check(f"{speed}: the input executed", int(got) == 60, got)
        check(f"{speed}: and a query answers", inst.query("*IDN?") == raw.ask("*IDN?"))
    finally:
        inst.close()


@CASES.case("PyVISA-py at the high-speed port")
def high_speed(bench):
    exchanges(bench, "high speed")


@CASES.case("PyVISA-py at a full-speed port")
def full_speed(bench):
    bench.fw   # running before the cable goes in
    bench.usb = usbport.install(bench.state_dir, high_speed=False)
    exchanges(bench, "full speed")
    device = usb.core.find(idVendor=0x2C7E, idProduct=0x6B22)
    check("full speed: offered and taken", device is not None and device.speed == usbport.SPEED_FULL)


@CASES.case("a session again, and the cable pulled and plugged")
def reopened(bench):
    identity = bench.raw().ask("*IDN?")
    for step in ("a session closed and opened again", "the cable pulled and plugged"):
        if step.startswith("the cable"):
            bench.usb.unplug()
            check("unplugged, the resource is gone", RESOURCE not in bench.usb_manager.list_resources())
            check("plugged again", bench.usb.plug())
        inst = session(bench)
        try:
            check(f"{step}: the next query answers", inst.query("*IDN?") == identity)
        finally:
            inst.close()
    bench.stop("SIGTERM ends duofw cleanly")


def bench_on_usb(program):
    global pyvisa
    bench = Bench(program, ports=(RAW,))
    # Before PyVISA-py's USB module loads (ResourceManager('@py') loads it).
    bench.usb = usbport.install(bench.state_dir)
    import pyvisa
    bench.usb_manager = pyvisa.ResourceManager("@py")
    return bench


if __name__ == "__main__":
    sys.exit(CASES.main(lambda program, options: bench_on_usb(program)))
