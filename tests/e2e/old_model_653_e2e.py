"""The 653 language end to end: a GPIB controller on the state folder's
socket (tests/support/gpib_client.py) speaks it, PyVISA on the raw socket
reads what it set.

    old_model_653_e2e.py DUOFW

Starts DUOFW with a fresh state folder, a port offset of its own and
sensors.conf plugging a Kesto head on A and a 622X-A head on B fed by the
power reference, switches GPIB to QV653 and checks:
  - the setting commands reach the meter: "be", "kb95.46en" give
    SENS2:CORR:GAIN1? 95.46; "fm2en" and "fm9en" SENS2:AVER:COUNT? 4
    and 512; "ae", "fr50mz" SENS1:FREQ? 5.0E7; "rm5en" SENS1:POW:AC:RANG?
    1; "os3en" and "os0en" channel A's GAIN2 state on and off;
  - an entry error ("be", "kb0.99en") with "*sre 4" requests service: a
    serial poll has 0x44, "sm" carries entry code 50, and "cs" clears it;
    "x" carries 91 and "5" 90, as do "kb95en" and "cl95en" (91) for the
    Kesto head on A;
  - "st0en" and "rc20en" are entry errors too, each reported once;
  - a talk answers: "?id" QV653A,VER5.00 (after a serial poll too),
    "syst:lang?" QV653, "*stb?" three digits; without a query a reading,
    in watts after "ln" that matches FETC1? within the head's noise, in dBm
    after "lg"; after "pr" "lp1" is the set-up's program codes and "lp2"
    its 30-byte record; "tr0" holds (+9.0000E+40, and no FETCH reaches the
    parser: none is refused for want of a measurement), "gt1" and a GET
    trigger a reading, and "tr3" runs freely again;
  - two messages in one write are both parsed, a query second among them
    answered;
  - held with "gt1", a GET that comes while "lg" is still arriving gives
    the talk a fresh reading in dBm once the message has ended;
  - a serial poll starts no talk: a FETC1? on the socket after it and
    the next GPIB message go through at once, and a socket message's
    -310 is queued with it;
  - empty messages ("\n", a second line feed, many) are ignored, and a
    device clear releases a message cut off before its end and drops an
    unread answer;
  - after a burst of 24 messages on the socket (each told to use GPIB)
    every GPIB message is parsed;
  - 50 socket messages leave one -310 in the queue, which SYST:ERR? on the
    socket empties without queuing another; the next message queues one;
  - "rc0en" brings back the state before the last "pr";
  - the "lp2" record sent back restores B's cal factor and the Kesto
    head's range; with one byte changed it carries entry code 58 and
    changes nothing;
  - "be", "clen" with B fed by the reference calibrates B and sets status
    bit 1 when done; with B's source the input the reference check fails:
    B's no-reference code 04 in "sm" and no calibration; "ae", "ze" with
    nothing on A zeroes it, and a talk meanwhile is answered with a reading
    only once the zero is done;
  - the failed check's pop-up on the screen read over the socket as PNG
    (on an instrument of its own at pace 1, for the client to read it
    while the check holds it): " ATTENTION PLEASE ", "!", "Cannot
    Calibrate", "Channel B", "(not connected to", "power reference)";
    it goes when the check ends;
  - a message of 146 bytes and its line feed is parsed whole; one of 147
    is refused, an entry error (91) with a log line, none of its commands
    run;
  - "syst:lang scpi" returns: GPIB answers *IDN? again and the socket
    reads SYST:LANG? SCPI;
  - "syst:lang scpi" ended by END alone, without its line feed, returns;
  - a message written at once after "SYST:LANG QV653" is parsed: "aefr77mz"
    sets SENS1:FREQ? 7.7E7 and "?id" is answered at the talk, on the first
    switch and after 653 -> SCPI -> 653 round trips;
  - a message written at once after "syst:lang scpi" is taken by SCPI:
    *IDN? is answered and "SENS1:FREQ 70MHZ" runs, asked once, after
    several 653 runs;
  - a message in the same write as "SYST:LANG QV653" runs in the 653:
    "fr70mz" sets SENS1:FREQ? 7.0E7 and "?id" is answered at the talk.
Stops the program by its pid (SIGTERM) and checks that it ended cleanly.
"""
import io
import math
import os
import re
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
from duo_e2e.bench import Bench  # noqa: E402
from duo_e2e.cases import Cases, check  # noqa: E402
from duo_e2e.gpib import REACH, WAIT_MS, GpibBench, settled  # noqa: E402
from duo_e2e.scpi import ask, block, pillow_or_skip  # noqa: E402
from screen_text import ScreenFonts  # noqa: E402

Image = pillow_or_skip()

CASES = Cases()
GPIB_ONLY = '-310,"System error;Use GPIB connectivity to access this language!"'
SENSORS = "[A]\nhead = kesto\npower = -10\n[B]\nhead = 622x-a\nsource = reference\n"


BLACK = (0, 0, 0)
POPUP = (3, 86, 224, 195)         # the attention pop-up, x0, y0, x1, y1 inclusive
TITLE = (4, 87, 223, 106)
SYMBOL = (13, 121, 62, 188)
MESSAGE = (52, 126, 205, 186)


class Bench653(GpibBench):
    def __init__(self, program, sensors=SENSORS, **options):
        Bench.__init__(self, program, files={"sensors.conf": sensors}, heads="AB", **options)
        self._bus = None


def start_653(bench, a):
    """Switches GPIB at address `a` to QV653; the bus."""
    bus = bench.bus()
    mark = len(bench.fw.text())
    bus.write(a, "SYST:LANG QV653")
    check("the old-model GPIB remote starts",
          bench.fw.wait_for_line("SCPI task: old-model GPIB remote started for language 4.", REACH, mark))
    return bus


def screen(session):
    """The screen's RGB pixels, row by row, read as PNG (`session` a line client)."""
    image = Image.open(io.BytesIO(block(session, "HCOP:SDUM:DATA?\n")))
    image.load()
    return list(image.convert("RGB").getdata())


def near(value):
    return lambda answer: abs(float(answer) - value) <= abs(value) * 1e-6


def spoll_until(bus, a, status):
    deadline = time.monotonic() + REACH
    got = bus.spoll(a)
    while got != status and time.monotonic() < deadline:
        got = bus.spoll(a)
    return got


def talk(bus, a):
    return bus.read(a, None, WAIT_MS)


def status_message(bus, a):
    bus.write(a, "sm\n")
    data, end = talk(bus, a)
    return data if end == "END" and re.fullmatch(rb"\d{15}[AB]\d{7}\n", data) else None


def entry_code(bus, a):
    """The entry error code "sm" carries (its third and fourth digits)."""
    data = status_message(bus, a)
    return data[2:4] if data is not None else data


def measurement_code(bus, a):
    data = status_message(bus, a)
    return data[0:2] if data is not None else data


def after(bus, a, visa, query):
    """The socket's answer to `query` once the meter has parsed what GPIB
    sent before ("?id" answered)."""
    bus.write(a, "?id\n")
    talk(bus, a)
    return visa.query(query).strip()


def reading(data):
    try:
        return float(data)
    except ValueError:
        return None


def dbm(value, unit):
    if value is None or (unit == "W" and value <= 0):
        return None
    return 10 * math.log10(value * 1000) if unit == "W" else value


def fetched_dbm(visa):
    """Window 1's reading over the socket, in dBm."""
    unit = visa.query("UNIT1:POW?").strip().upper()
    return dbm(reading(visa.query("FETC1?")), "W" if unit == "W" else "DBM")


def talk_answers(bench, visa, bus, a):
    answers = [
        ("?id\n", lambda d: d == b"QV653A,VER5.00\n"),
        ("syst:lang?\n", lambda d: d == b"QV653\n"),
        ("*stb?\n", lambda d: re.fullmatch(rb"\d{3}\n", d) is not None),
    ]
    for message, want in answers:
        bus.write(a, message)
        data, end = talk(bus, a)
        check("%s is answered at the talk" % message.strip(), want(data) and end == "END", (data, end))

    bus.spoll(a)   # its talk address is no talk
    bus.write(a, "?id\n")
    check("after a serial poll ?id is answered at the talk", talk(bus, a) == (b"QV653A,VER5.00\n", "END"))

    for message, form, unit in (("aeaptr3ln\n", rb"[+-]\d+\.\d+E[+-]\d\d\n", "W"),
                                ("lg\n", rb"[+-]?\d+\.\d+E\+00\n", "DBM")):
        bus.write(a, message)
        data, end = talk(bus, a)
        check("after %s a talk answers a reading" % message.strip(),
              re.fullmatch(form, data) is not None and end == "END", (data, end))
        got, fetched = dbm(reading(data), unit), fetched_dbm(visa)
        close = got is not None and fetched is not None and abs(got - fetched) <= 0.2
        check("the %s reading matches FETC1? (%s dBm)" % (unit, fetched), close, (data, got))

    bus.write(a, "pr\n")
    bus.write(a, "lp1\n")
    data, end = talk(bus, a)
    check("after pr lp1 is the set-up's program codes",
          data.startswith(b"TR3AP") and data.endswith(b"LNOC0GT2LM0\n") and end == "END", (data, end))
    bus.write(a, "lp2\n")
    data, end = talk(bus, a)
    check("lp2 answers the 30-byte record and a line feed",
          len(data) == 31 and data.startswith(b"@2") and data.endswith(b"\n") and end == "END", (data, end))

    # In trigger hold the window has no fresh measurement: a FETCH reaching
    # the meter's parser would be refused with an execution error (-230),
    # which the 653 error hook logs as "Err=2", and answer no reading.  The
    # entry error of "5" logs "Err=14" after it, so that once that line is
    # there an "Err=2" before it would be there too.
    mark = len(bench.fw.text())
    bus.write(a, "tr0\n")
    check("held, a talk answers +9.0000E+40", talk(bus, a) == (b"+9.0000E+40\n", "END"))
    bus.write(a, "5\n")
    bench.fw.wait_for_line("Err=14", since=mark)
    bus.write(a, "cs\n")
    lines = bench.fw.text()[mark:].splitlines()
    check("no FETCH reached the parser: no execution error", "Err=2" not in lines and "Err=14" in lines, lines)
    bus.write(a, "gt1\n")
    bus.trigger(a)
    data, end = talk(bus, a)
    got, fetched = dbm(reading(data), "W"), fetched_dbm(visa)
    check("gt1 and a GET trigger a fresh reading",
          got is not None and fetched is not None and abs(got - fetched) <= 0.2, (data, fetched))
    bus.write(a, "tr3\n")
    data, end = talk(bus, a)
    got, fetched = dbm(reading(data), "W"), fetched_dbm(visa)
    check("after tr3 a talk answers a reading again",
          got is not None and fetched is not None and abs(got - fetched) <= 0.2, (data, fetched))


@CASES.case("the 653 language")
def language(bench):
    visa = bench.visa()
    bus, a = bench.bus(), bench.address()
    a = bench.address()
    bus = start_653(bench, a)
    check("the socket reads QV653", settled(visa, "SYST:LANG?", lambda s: s == "QV653") == "QV653")
    talk_answers(bench, visa, bus, a)

    settings = [
        ("bekb95.46en\n", "SENS2:CORR:GAIN1?", near(95.46)),
        ("fm2en\n", "SENS2:AVER:COUNT?", near(4)),
        ("fm9en\n", "SENS2:AVER:COUNT?", near(512)),
        ("aefr50mz\n", "SENS1:FREQ?", near(5.0e7)),
        ("rm5en\n", "SENS1:POW:AC:RANG?", near(1)),
        ("os3en\n", "SENS1:CORR:GAIN2:STAT?", lambda s: s in ("1", "ON")),
        ("os0en\n", "SENS1:CORR:GAIN2:STAT?", lambda s: s in ("0", "OFF")),
    ]
    for message, query, want in settings:
        bus.write(a, message)
        answer = settled(visa, query, want)
        check("%s gives %s %s" % (message.strip(), query, answer), want(answer), answer)


@CASES.case("two messages in one write")
def two_messages(bench):
    visa = bench.visa()
    bus, a = bench.bus(), bench.address()
    bus.write(a, "bekb91en\nfm3en\n")
    got = after(bus, a, visa, "SENS2:CORR:GAIN1?")
    check("the first is parsed", near(91)(got), got)
    got = visa.query("SENS2:AVER:COUNT?").strip()
    check("and the second", near(8)(got), got)
    bus.write(a, "bekb92en\n?id\n")
    check("a query second in the write is answered at the talk", talk(bus, a) == (b"QV653A,VER5.00\n", "END"))


@CASES.case("a group execute trigger during a message")
def trigger_during_message(bench):
    # Held, with the group trigger on: a GET that comes while "lg" is still
    # arriving acts once its message has ended, so that the talk answers the
    # fresh reading in the dBm the message set.
    visa = bench.visa()
    bus, a = bench.bus(), bench.address()
    bus.write(a, "tr0gt1ln\n")
    check("held, a talk answers +9.0000E+40", talk(bus, a) == (b"+9.0000E+40\n", "END"))
    bus.write(a, "lg", eoi=False)
    bus.trigger(a)
    bus.write(a, "\n")
    data, end = talk(bus, a)
    got, fetched = dbm(reading(data), "DBM"), fetched_dbm(visa)
    check("the triggered reading comes after the message, in dBm",
          re.fullmatch(rb"[+-]?\d+\.\d+E\+00\n", data) is not None and end == "END", (data, end))
    check("and matches FETC1? (%s dBm)" % fetched,
          got is not None and fetched is not None and abs(got - fetched) <= 0.2, (data, fetched))
    bus.write(a, "tr3\n")


@CASES.case("a serial poll starts no talk")
def poll_starts_no_talk(bench):
    """A serial poll's talk address sends the status byte only: no talk of
    a reading begins, so a FETC1? on the socket meanwhile delays nothing
    and the next GPIB messages are taken at once."""
    visa = bench.visa()
    bus, a = bench.bus(), bench.address()
    for turn in range(3):
        bus.spoll(a)
        check("FETC1? on the socket after the poll answers (%d)" % turn, fetched_dbm(visa) is not None)
        bus.write(a, "?id\n")
        check("and GPIB takes ?id at once and answers it (%d)" % turn,
              talk(bus, a) == (b"QV653A,VER5.00\n", "END"))
    visa.query("*OPC?")
    first = visa.query("SYST:ERR?").strip()
    check("the socket message's -310 is queued with it", first == GPIB_ONLY, first)


@CASES.case("empty messages")
def empty_messages(bench):
    """An empty message is ignored and the bus goes on; a device clear
    releases a message cut off before its end and drops an unread answer."""
    bus, a = bench.bus(), bench.address()
    for message in (b"\n", b"fr50mz\n\n", b"\n" * 20):
        bus.write(a, message)
        bus.write(a, "?id\n")
        check("after %r ?id is answered" % message, talk(bus, a) == (b"QV653A,VER5.00\n", "END"))
    for name, before, clear in (("a cut message and SDC", "fr5", lambda: bus.clear(a)),
                                ("an unread answer and SDC", "?id\n", lambda: bus.clear(a)),
                                ("an unread answer and DCL", "?id\n", bus.dcl)):
        bus.write(a, before, eoi=before.endswith("\n"))
        clear()
        bus.write(a, "?id\n")
        check("after %s ?id is answered" % name, talk(bus, a) == (b"QV653A,VER5.00\n", "END"))


@CASES.case("a burst of messages on the socket")
def socket_burst(bench):
    """Each socket message is told to use GPIB, the notice shown one at a
    time: a burst of them delays GPIB messages by a notice at most and
    drops none."""
    visa = bench.visa()
    bus, a = bench.bus(), bench.address()
    for _ in range(24):
        visa.query("*OPC?")
    for message in ("bekb93en\n", "befm4en\n", "aeos2en\n"):
        bus.write(a, message)
    for query, want in (("SENS2:CORR:GAIN1?", near(93)), ("SENS2:AVER:COUNT?", near(16)),
                        ("SENS1:CORR:GAIN2:STAT?", lambda s: s in ("1", "ON"))):
        got = after(bus, a, visa, query)
        check("after the burst %s is %s" % (query, got), want(got), got)
    bus.write(a, "os0en\n")


@CASES.case("one -310 at a time for the socket")
def socket_error_once(bench):
    """The socket's messages while GPIB speaks the 653 keep one -310 in the
    error queue until it is read: 50 of them leave one, and a program that
    empties the queue with SYST:ERR? gets to "No error", its reads queuing
    none; the next message queues one again."""
    visa = bench.visa()
    bus, a = bench.bus(), bench.address()
    bus.write(a, "syst:lang?\n")
    check("GPIB speaks the 653", talk(bus, a) == (b"QV653\n", "END"))
    visa.write("*CLS")
    for _ in range(50):
        visa.query("*OPC?")
    read = []
    while len(read) < 60 and not (read and read[-1].startswith("+0,")):
        read.append(visa.query("SYST:ERR?").strip())
    check("50 messages leave one -310, and SYST:ERR? empties the queue", read == [GPIB_ONLY, '+0,"No error"'], read)
    got = visa.query("SYST:ERR?").strip()
    check("and reading it queued none", got == '+0,"No error"', got)
    visa.query("*OPC?")
    got = visa.query("SYST:ERR?").strip()
    check("the next message queues one again", got == GPIB_ONLY, got)


@CASES.case("entry errors")
def entry_errors(bench):
    bus, a = bench.bus(), bench.address()
    bus.write(a, "*sre 4\n")
    entries = (("bekb0.99en\n", b"50"), ("x\n", b"91"), ("5\n", b"90"),
               ("aekb95en\n", b"91"), ("cl95en\n", b"91"))   # a cal factor for the Kesto head on A
    for message, code in entries:
        bus.write(a, message)
        status = spoll_until(bus, a, 0x44)
        check("%s with *sre 4 requests service: 0x44" % message.strip(), status == 0x44, status)
        got = entry_code(bus, a)
        check("sm carries entry code %s after %s" % (code.decode(), message.strip()), got == code, got)
        bus.write(a, "cs\n")
        status = spoll_until(bus, a, 0)
        check("cs clears the status byte", status == 0, status)
    for message, error in (("aest0en\n", "Err=21"), ("rc20en\n", "Err=22")):
        mark = len(bench.fw.text())
        bus.write(a, message)
        status = spoll_until(bus, a, 0x44)
        check("%s is an entry error" % message.strip(), status == 0x44, status)
        # The request for service can come before the error's log line: wait
        # for the line, then let one more message through the parser, after
        # which a second report of the same message would have been printed.
        bench.fw.wait_for_line(error, since=mark)
        bus.write(a, "cs\n")
        spoll_until(bus, a, 0)
        lines = bench.fw.text()[mark:].splitlines().count(error)
        check("%s is reported once" % message.strip(), lines == 1, lines)


@CASES.case("a long message")
def long_message(bench):
    """A message of 146 bytes before its line feed, all the meter's input
    holds, is parsed whole; a longer one is refused as an entry error with
    a log line, none of its commands run, for a cut message would run
    others than were sent."""
    visa = bench.visa()
    bus, a = bench.bus(), bench.address()
    bus.write(a, "ae" * 69 + "fr2315mz\n")
    got = after(bus, a, visa, "SENS1:FREQ?")
    check("a message of 146 bytes is parsed whole: SENS1:FREQ? %s" % got, near(2.315e9)(got), got)
    mark = len(bench.fw.text())
    bus.write(a, "ae" * 70 + "fr231mz\n")
    got = entry_code(bus, a)
    check("a message of 147 bytes is an entry error, code 91", got == b"91", got)
    check("logged", bench.fw.wait_for_line("65x: a message of over 146 bytes refused", REACH, mark),
          bench.fw.text()[mark:])
    got = visa.query("SENS1:FREQ?").strip()
    check("and none of its commands runs: SENS1:FREQ? %s" % got, near(2.315e9)(got), got)
    bus.write(a, "cs\n")


@CASES.case("recall of the state before the preset")
def recall_before_preset(bench):
    visa = bench.visa()
    bus, a = bench.bus(), bench.address()
    gain = "SENS2:CORR:GAIN1?"
    for message, value, what in (("bekb90en\n", 90, "kb90en sets B's cal factor"),
                                 ("pr\n", 100, "pr presets B's cal factor"),
                                 ("rc0en\n", 90, "rc0en brings back the cal factor before the preset")):
        bus.write(a, message)
        got = after(bus, a, visa, gain)
        check(what, near(value)(got), got)


@CASES.case("the learn record sent back")
def learn_record(bench):
    visa = bench.visa()
    bus, a = bench.bus(), bench.address()
    gain, kesto_range = "SENS2:CORR:GAIN1?", "SENS1:POW:AC:RANG?"
    bus.write(a, "aerm2en\n")   # the Kesto head on A: range 1
    bus.write(a, "bekb90en\n")
    bus.write(a, "lp2\n")
    data, end = talk(bus, a)
    if not check("lp2 answers a record", len(data) == 31 and data.startswith(b"@2"), (data, end)):
        return
    record = data[:30]
    bus.write(a, "aerm1en\n")
    bus.write(a, "bekb95en\n")
    got = after(bus, a, visa, gain)
    check("kb95en sets B's cal factor", near(95)(got), got)
    check("rm1en A's range", near(0)(visa.query(kesto_range).strip()))
    bus.write(a, record)
    got = entry_code(bus, a)
    check("a good record is no entry error", got == b"00", got)
    got = visa.query(gain).strip()
    check("the record sent back restores B's cal factor", near(90)(got), got)
    got = visa.query(kesto_range).strip()
    check("and the Kesto head's range", near(1)(got), got)

    bus.write(a, "kb95en\n")
    changed = bytearray(record)
    changed[21] ^= 0x01   # B's cal factor, the checksum left as it was
    bus.write(a, bytes(changed))
    got = entry_code(bus, a)
    check("a record with one byte changed carries entry code 58", got == b"58", got)
    got = visa.query(gain).strip()
    check("and changes nothing", near(95)(got), got)


@CASES.case("calibration on the reference and zero")
def calibration_and_zero(bench):
    bus, a = bench.bus(), bench.address()
    bus.write(a, "*sre 2\n")
    mark = len(bench.fw.text())
    bus.write(a, "beclen\n")
    status = spoll_until(bus, a, 0x42)
    check("be, clen calibrates B on the reference: status bit 1 when done", status == 0x42, status)
    text = bench.fw.text()[mark:]
    check("the reference check passed", "(failed)" not in text, text[-2000:])
    check("the calibration ran and read the reference",
          "ZERO_AND_CAL_EVENT" in text and "calibration reading is 0" not in text and "Err=17" not in text,
          text[-2000:])
    bus.write(a, "cs\n")

    check("B's source becomes the input",
          bench.fw.replace_sensors("[A]\nhead = kesto\npower = -10\n"
                                   "[B]\nhead = 622x-a\nsource = input\npower = -20\n"))
    mark = len(bench.fw.text())
    bus.write(a, "beclen\n")
    got = measurement_code(bus, a)
    check("the reference check fails: sm has B's no-reference code 04", got == b"04", got)
    text = bench.fw.text()[mark:]
    check("the check's failure is logged", "Calibrator (653):" in text and "(failed)" in text, text[-2000:])
    check("no calibration is sent", "ZERO_AND_CAL_EVENT" not in text, text[-2000:])
    bus.write(a, "cs\n")
    spoll_until(bus, a, 0)

    check("A's input is taken away",
          bench.fw.replace_sensors("[A]\nhead = kesto\nsource = none\n"
                                   "[B]\nhead = 622x-a\nsource = input\npower = -20\n"))
    bus.write(a, "aeze\n")
    data, end = talk(bus, a)
    status = bus.spoll(a)
    check("a talk during the zero answers a reading",
          re.fullmatch(rb"[+-]\d+\.\d+E[+-]\d\d\n", data) is not None and not data.startswith(b"+9.00")
          and end == "END", (data, end))
    check("only once the zero is done (status bit 1)", status & 0x02, status)


@CASES.case("the pop-up of a failed reference check")
def reference_popup(bench):
    """The pop-up is up for the 5 s the check holds the parser after its
    1.5 s: an instrument of its own on the clock at pace 1 leaves the
    client that much time to read the screen.  The controller's write of
    "clen" lasts until the message is parsed, so it goes in a thread of its
    own; the management task, which waits for the parser meanwhile, shows
    no GPIB-only notice over the pop-up for the screen's readings.  (Its
    socket is a plain line client: PyVISA's sessions of both instruments
    would go with the first one's resource manager.)"""
    held = Bench653(bench.program, SENSORS.replace("source = reference", "source = input"), pace=1)
    try:
        raw = held.raw()
        a = int(ask(raw, "SYST:COMM:GPIB:ADDR?"))
        bus = start_653(held, a)
        mark = len(held.fw.text())
        written = []

        def write():
            try:
                written.append(bus.write(a, "beclen\n"))
            except Exception as e:  # told after the thread
                written.append(e)

        writer = threading.Thread(target=write)
        writer.start()
        check("the reference check fails", held.fw.wait_for_line("(failed)", REACH, mark))
        fonts = ScreenFonts()
        found = None
        while found is None and writer.is_alive():
            pixels = screen(raw)
            if fonts.find(pixels, "Cannot Calibrate", 2, BLACK, MESSAGE) is not None:
                found = pixels
        writer.join()
        check("the controller's write ends once the message is parsed", written == [None], written)
        if not check("the screen shows the pop-up while the check holds it", found is not None):
            return
        for text, font, region in ((" ATTENTION PLEASE ", 2, TITLE), ("!", 4, SYMBOL), ("Cannot Calibrate", 2, MESSAGE),
                                   ("Channel B", 2, MESSAGE), ("(not connected to", 2, MESSAGE),
                                   ("power reference)", 2, MESSAGE)):
            check("the pop-up reads %r" % text, fonts.find(found, text, font, BLACK, region) is not None)
        deadline = time.monotonic() + REACH
        while fonts.find(screen(raw), "Cannot Calibrate", 2, BLACK, POPUP) is not None:
            if time.monotonic() > deadline:
                break
        check("the pop-up goes with the check's end",
              fonts.find(screen(raw), "Cannot Calibrate", 2, BLACK, POPUP) is None)
    finally:
        held.close()


@CASES.case("back to SCPI")
def back_to_scpi(bench):
    visa = bench.visa()
    bus, a = bench.bus(), bench.address()
    bus.write(a, "syst:lang scpi\n")
    check("syst:lang scpi returns to SCPI",
          settled(visa, "SYST:LANG?", lambda s: s == "SCPI") == "SCPI")
    data, end = bus.query(a, "*IDN?", WAIT_MS)
    idn = visa.query("*IDN?").encode()
    check("GPIB answers *IDN? again", (data, end) == (idn + b"\n", "END"), (data, end))


@CASES.case("a message ended by END alone")
def ended_by_end(bench):
    """A message ends by its line feed or by END on its last byte:
    "syst:lang scpi" with END alone returns to SCPI."""
    visa = bench.visa()
    a = bench.address()
    bus = start_653(bench, a)
    bus.write(a, "syst:lang scpi", eoi=True)
    check("syst:lang scpi ended by END alone returns to SCPI",
          settled(visa, "SYST:LANG?", lambda s: s == "SCPI") == "SCPI")
    data, end = bus.query(a, "*IDN?", WAIT_MS)
    check("GPIB answers *IDN? again", end == "END" and data.startswith(visa.query("*IDN?").encode()), (data, end))


@CASES.case("the first message after the switch")
def first_message_after_switch(bench):
    """A message written at once after "SYST:LANG QV653", before the
    meter has said it is in the language, is parsed: a setting and a
    query, on the first switch after SCPI and after a 653 -> SCPI -> 653
    round trip, in turns of their own."""
    visa = bench.visa()
    bus, a = bench.bus(), bench.address()
    frequency = "SENS1:FREQ?"
    visa.write("SENS1:FREQ 50MHZ")
    for turn in range(3):
        for name, message, answered in (("a setting", "aefr77mz\n", None),
                                        ("a query", "?id\n", b"QV653A,VER5.00\n")):
            bus.write(a, "SYST:LANG QV653\n")
            bus.write(a, message)
            if answered is None:
                got = settled(visa, frequency, near(7.7e7))
                check("%s at once after the switch runs (%d): %s %s" % (name, turn, frequency, got),
                      near(7.7e7)(got), got)
            else:
                data, end = talk(bus, a)
                check("%s at once after the switch is answered at the talk (%d)" % (name, turn),
                      (data, end) == (answered, "END"), (data, end))
            bus.write(a, "aefr50mz\nsyst:lang scpi\n")
            check("and back to SCPI (%d)" % turn, settled(visa, "SYST:LANG?", lambda s: s == "SCPI") == "SCPI")
            check("with A's frequency back at 50 MHz (%d)" % turn, near(5.0e7)(visa.query(frequency).strip()))


@CASES.case("the first message after the switch back")
def first_message_after_switch_back(bench):
    """A message written at once after "syst:lang scpi", while the meter
    is still leaving the 653, waits in the interface for the SCPI
    connection: a query is answered and a setting runs, asked once, on
    turns of their own after 653 runs."""
    visa = bench.visa()
    bus, a = bench.bus(), bench.address()
    idn = visa.query("*IDN?").encode() + b"\n"
    frequency = "SENS1:FREQ?"
    for turn in range(3):
        for name, message in (("a query", "*IDN?\n"), ("a setting", "SENS1:FREQ 70MHZ\n")):
            bus.write(a, "SYST:LANG QV653\n")
            bus.write(a, "?id\n")
            check("in the 653 (%s, %d)" % (name, turn), talk(bus, a) == (b"QV653A,VER5.00\n", "END"))
            bus.write(a, "syst:lang scpi\n")
            bus.write(a, message)
            if message.startswith("*IDN?"):
                data, end = bus.read(a, None, WAIT_MS)
                check("%s at once after the switch back is answered (%d)" % (name, turn), (data, end) == (idn, "END"),
                      (data, end))
            else:
                got = settled(visa, frequency, near(7e7))
                check("%s at once after the switch back runs (%d): %s %s" % (name, turn, frequency, got),
                      near(7e7)(got), got)
                bus.write(a, "SENS1:FREQ 50MHZ\n")
            check("GPIB speaks SCPI (%s, %d)" % (name, turn), bus.query(a, "SYST:LANG?", WAIT_MS) == (b"SCPI\n", "END"))


@CASES.case("a message in the same write as the switch")
def message_with_the_switch(bench):
    """A message written behind "SYST:LANG QV653" in the same write runs in
    the 653, as one written after it does: a setting, and a query answered
    at the talk, on turns of their own."""
    visa = bench.visa()
    bus, a = bench.bus(), bench.address()
    frequency = "SENS1:FREQ?"
    visa.write("SENS1:FREQ 50MHZ")
    for turn in range(2):
        bus.write(a, "SYST:LANG QV653\nfr70mz\n")
        got = settled(visa, frequency, near(7e7))
        check("a setting behind the switch runs (%d): %s %s" % (turn, frequency, got), near(7e7)(got), got)
        bus.write(a, "fr50mz\nsyst:lang scpi\n")
        check("and back to SCPI (%d)" % turn, settled(visa, "SYST:LANG?", lambda s: s == "SCPI") == "SCPI")
        bus.write(a, "SYST:LANG QV653\n?id\n")
        data, end = talk(bus, a)
        check("a query behind the switch is answered at the talk (%d)" % turn,
              (data, end) == (b"QV653A,VER5.00\n", "END"), (data, end))
        bus.write(a, "syst:lang scpi\n")
        check("and back to SCPI again (%d)" % turn, settled(visa, "SYST:LANG?", lambda s: s == "SCPI") == "SCPI")
    check("with A's frequency back at 50 MHz", near(5.0e7)(visa.query(frequency).strip()))


if __name__ == "__main__":
    sys.exit(CASES.main(lambda program, options: Bench653(program)))
