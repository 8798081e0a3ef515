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
    serial poll has 0x44, and "cs" clears it;
  - "st0en" and "rc20en" are entry errors too;
  - a talk answers: "?id" QV653A,VER5.00, "syst:lang?" QV653, "*stb?"
    three digits; without a query a reading, in watts after "ln" that
    matches FETC1? within the head's noise, in dBm after "lg"; after "pr"
    "lp1" is the set-up's program codes and "lp2" its 30-byte record;
    "tr0" holds (+9.0000E+40), "gt1" and a GET trigger a reading, and
    "tr3" runs freely again;
  - "syst:lang scpi" returns: GPIB answers *IDN? again and the socket
    reads SYST:LANG? SCPI.
Stops the program by its pid (SIGTERM) and checks that it ended cleanly.
"""
import math
import os
import re
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "support"))
from duo_e2e.bench import Bench  # noqa: E402
from duo_e2e.cases import Cases, check  # noqa: E402
from gpib_e2e import GpibBench, REACH, WAIT_MS  # noqa: E402

CASES = Cases()
SENSORS = "[A]\nhead = kesto\npower = -10\n[B]\nhead = 622x-a\nsource = reference\n"


class Bench653(GpibBench):
    def __init__(self, program):
        Bench.__init__(self, program, files={"sensors.conf": SENSORS})
        self._bus = None


def settled(visa, query, want):
    """The socket's answer to `query` once it is `want` (a predicate), or
    the last answer when the meter did not get there in time."""
    deadline = time.monotonic() + REACH
    while True:
        answer = visa.query(query).strip()
        if want(answer) or time.monotonic() > deadline:
            return answer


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


def talk_answers(visa, bus, a):
    answers = [
        ("?id\n", lambda d: d == b"QV653A,VER5.00\n"),
        ("syst:lang?\n", lambda d: d == b"QV653\n"),
        ("*stb?\n", lambda d: re.fullmatch(rb"\d{3}\n", d) is not None),
    ]
    for message, want in answers:
        bus.write(a, message)
        data, end = talk(bus, a)
        check("%s is answered at the talk" % message.strip(), want(data) and end == "END", (data, end))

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

    bus.write(a, "tr0\n")
    check("held, a talk answers +9.0000E+40", talk(bus, a) == (b"+9.0000E+40\n", "END"))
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
    mark = len(bench.fw.text())
    bus.write(a, "SYST:LANG QV653")
    check("the old-model GPIB remote starts",
          bench.fw.wait_for_line("SCPI task: old-model GPIB remote started for language 4.", REACH, mark))
    check("the socket reads QV653", settled(visa, "SYST:LANG?", lambda s: s == "QV653") == "QV653")
    talk_answers(visa, bus, a)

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

    bus.write(a, "*sre 4\n")
    bus.write(a, "bekb0.99en\n")
    status = spoll_until(bus, a, 0x44)
    check("an entry error with *sre 4 requests service: 0x44", status == 0x44, status)
    bus.write(a, "cs\n")
    status = spoll_until(bus, a, 0)
    check("cs clears the status byte", status == 0, status)
    for message in ("aest0en\n", "rc20en\n"):
        bus.write(a, message)
        status = spoll_until(bus, a, 0x44)
        check("%s is an entry error" % message.strip(), status == 0x44, status)
        bus.write(a, "cs\n")
        spoll_until(bus, a, 0)

    mark = len(bench.fw.text())
    bus.write(a, "syst:lang scpi\n")
    check("syst:lang scpi returns to SCPI",
          settled(visa, "SYST:LANG?", lambda s: s == "SCPI") == "SCPI")
    data, end = bus.query(a, "*IDN?", WAIT_MS)
    idn = visa.query("*IDN?").encode()
    check("GPIB answers *IDN? again", (data, end) == (idn + b"\n", "END"), (data, end))


if __name__ == "__main__":
    sys.exit(CASES.main(lambda program, options: Bench653(program)))
