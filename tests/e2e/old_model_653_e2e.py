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
  - "syst:lang scpi" returns: GPIB answers *IDN? again and the socket
    reads SYST:LANG? SCPI.
Stops the program by its pid (SIGTERM) and checks that it ended cleanly.
"""
import os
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


@CASES.case("the 653 language")
def language(bench):
    visa = bench.visa()
    bus, a = bench.bus(), bench.address()
    mark = len(bench.fw.text())
    bus.write(a, "SYST:LANG QV653")
    check("the old-model GPIB remote starts",
          bench.fw.wait_for_line("SCPI task: old-model GPIB remote started for language 4.", REACH, mark))
    check("the socket reads QV653", settled(visa, "SYST:LANG?", lambda s: s == "QV653") == "QV653")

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
