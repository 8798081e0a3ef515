#!/usr/bin/python3
"""The 651 language end to end on the single-channel meter: a GPIB
controller on the state folder's socket (tests/support/gpib_client.py)
speaks it, PyVISA on the raw socket reads what it set.

    old_model_651_e2e.py DUOFW

Starts DUOFW with --single-channel, a fresh state folder and a port offset
of its own, and checks:
  - SYST:LANG QV653 over GPIB is refused (-224) and SCPI stays;
  - SYST:LANG QV651A is taken: the 651 runs and the socket reads QV651A;
  - "SYST:LANG?" answers "QV651A" at the next talk;
  - "T" triggers a reading that the next talk answers in the 651's status
    message, in dBm as the panel shows it, and in watts after "A" (which
    waits for the next trigger), each matching FETC1? on the socket; a talk
    with no trigger outstanding answers nothing;
  - range code "3" with the recorder output on sets the recorder's value
    to 0 after its full scale; with the output off the value stays;
  - a message of every byte (0 to 255, and parts of them) is parsed and
    the bus goes on in 651; a device clear frees a message cut off;
  - "SYSTEM:LANGUAGE SCPI" returns to SCPI: a query or a setting written
    once the socket reads SCPI is answered at once (no asking again), on
    three ways back; a message in the same write as the switch is the
    651's and gets no answer (the log names it dropped), the next one is
    answered;
  - "T" in the same write as "SYST:LANG QV651A" triggers the reading that
    the next talk answers.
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
from duo_e2e.cases import Cases, check  # noqa: E402
from duo_e2e.gpib import REACH, WAIT_MS, GpibBench, errors, settled  # noqa: E402
from gpib_client import GpibError  # noqa: E402

CASES = Cases()
READING = re.compile(rb"P.([AD])([ -])(\d{4})E-(\d\d)\r\n")


def status_reading(data):
    """The power a 651 status message carries, in dBm, or None."""
    found = READING.fullmatch(data)
    if not found:
        return None
    mode, sign, mantissa, exponent = found.groups()
    value = int(mantissa) * 10.0 ** -int(exponent) * (-1 if sign == b"-" else 1)
    if mode == b"D":
        return value
    return 10 * math.log10(value * 1000) if value > 0 else None


def fetched_dbm(visa):
    value = float(visa.query("FETC1?"))
    return value if visa.query("UNIT1:POW?").strip().upper() != "W" else 10 * math.log10(value * 1000)


@CASES.case("the language on the single-channel meter")
def language(bench):
    visa = bench.visa()
    bus, a = bench.bus(), bench.address()
    bus.write(a, "*CLS;:SYST:LANG QV653")
    check("SYST:LANG QV653 is refused with -224", errors(bus, a) == [-224])
    check("and SCPI stays", visa.query("SYST:LANG?").strip() == "SCPI")
    mark = len(bench.fw.text())
    bus.write(a, "SYST:LANG QV651A")
    check("SYST:LANG QV651A starts the 651",
          bench.fw.wait_for_line("SCPI task: old-model GPIB remote started for language 1.", REACH, mark))
    check("the socket reads QV651A", settled(visa, "SYST:LANG?", lambda s: s == "QV651A") == "QV651A")
    bus.write(a, "SYST:LANG?\n")
    data, end = bus.read(a, None, WAIT_MS)
    check("SYST:LANG? answers QV651A at the talk", (data, end) == (b"QV651A\n", "END"), (data, end))


@CASES.case("triggered readings")
def readings(bench):
    visa = bench.visa()
    bus, a = bench.bus(), bench.address()
    for codes, mode in (("T\n", b"D"), ("A\n", None), ("T\n", b"A")):
        bus.write(a, codes)
        data, end = bus.read(a, None, WAIT_MS)
        if mode is None:
            check("after %r a talk answers nothing until the next trigger" % codes, (data, end) == (b"", "TIMEOUT"),
                  (data, end))
            continue
        got, fetched = status_reading(data), fetched_dbm(visa)
        check("after %r the talk answers a reading in mode %s" % (codes, mode.decode()),
              got is not None and READING.fullmatch(data).group(1) == mode and end == "END", (data, end))
        check("matching FETC1? (%.2f dBm)" % fetched, got is not None and abs(got - fetched) <= 0.2, (data, got))
    data, end = bus.read(a, None, 2000)
    check("a talk with no trigger outstanding answers nothing", (data, end) == (b"", "TIMEOUT"), (data, end))


@CASES.case("a range code scales the recorder")
def recorder_scaling(bench):
    # Range code "3" sets the recorder's full scale for the range and then
    # its value to 0, while the recorder output is on; with it off the
    # value set over the socket stays.
    visa = bench.visa()
    bus, a = bench.bus(), bench.address()
    for state, want in (("OFF", 500), ("ON", 0)):
        visa.write("OUTP:REC1:STAT %s" % state)
        visa.write("DIAG:REC1:VAL 500")
        got = settled(visa, "DIAG:REC1:VAL?", lambda s: int(s) == 500)
        check("DIAG:REC1:VAL? reads 500 (recorder %s)" % state, int(got) == 500, got)
        bus.write(a, "3\n")
        bus.write(a, "SYST:LANG?\n")
        data, end = bus.read(a, None, WAIT_MS)
        check("the range code is parsed (recorder %s)" % state, (data, end) == (b"QV651A\n", "END"), (data, end))
        got = visa.query("DIAG:REC1:VAL?").strip()
        check("after range code 3 with the recorder %s DIAG:REC1:VAL? reads %d" % (state, want), int(got) == want, got)
    visa.write("OUTP:REC1:STAT OFF")


def answers_language(bus, a):
    """Whether "SYST:LANG?" is answered QV651A within REACH: a message may
    wait for a zero the one before started (a write then times out)."""
    deadline = time.monotonic() + REACH
    while time.monotonic() < deadline:
        try:
            bus.write(a, "SYST:LANG?\n")
        except GpibError:
            continue
        if bus.read(a, None, WAIT_MS) == (b"QV651A\n", "END"):
            return True
    return False


@CASES.case("messages of every byte")
def every_byte(bench):
    """A message of any bytes is parsed and the bus goes on in 651: its
    diagnostic codes set the zero and filter modes without working the
    front panel's menus, the language's among them."""
    visa = bench.visa()
    bus, a = bench.bus(), bench.address()
    for first, last in ((32, 128), (0, 256), (32, 64), (64, 96), (128, 256)):
        mark = len(bench.fw.text())
        bus.write(a, bytes(range(first, last)) + b"\n")
        answered = answers_language(bus, a)
        got = visa.query("SYST:LANG?").strip()
        check("and the language stays QV651A (bytes %d to %d)" % (first, last - 1), got == "QV651A", got)
        if not check("after the bytes %d to %d the next message is answered" % (first, last - 1), answered):
            return
        if first == 32 and last == 128:   # "#%", then "6" to "8" and "a", "b": the last of each counts
            modes = [line for line in bench.fw.text()[mark:].splitlines() if line in ("Zero mode3", "Filter mode2")]
            check("its diagnostic codes set zero mode 3 and filter mode 2", modes == ["Zero mode3", "Filter mode2"],
                  modes)
    bus.write(a, "y\n")   # the diagnostic codes off again
    bus.write(a, "SYST:LANG", eoi=False)
    bus.clear(a)
    check("a device clear frees the input of a message cut off", answers_language(bus, a))


def back_in_651(bench, bus, a):
    mark = len(bench.fw.text())
    bus.write(a, "SYST:LANG QV651A\n")
    return check("SYST:LANG QV651A starts the 651 again",
                 bench.fw.wait_for_line("SCPI task: old-model GPIB remote started for language 1.", REACH, mark))


@CASES.case("back to SCPI")
def back_to_scpi(bench):
    """The 651 holds no byte off: it takes what follows the message that
    ends it until its parser has taken that message (the line feed of
    "SYSTEM:LANGUAGE SCPI"), and that is the 651's, going with it.  A
    message that comes after, once the socket reads SCPI, waits in the
    interface for the SCPI connection and is answered at once, a query and
    a setting alike, on every way back."""
    visa = bench.visa()
    bus, a = bench.bus(), bench.address()
    idn = visa.query("*IDN?").encode() + b"\n"
    frequency = "SENS1:FREQ?"
    visa.write("SENS1:FREQ 50MHZ")
    for turn in range(3):
        if turn > 0 and not back_in_651(bench, bus, a):
            return
        bus.write(a, "SYSTEM:LANGUAGE SCPI\n")
        check("the socket reads SCPI again (%d)" % turn,
              settled(visa, "SYST:LANG?", lambda s: s == "SCPI") == "SCPI")
        bus.write(a, "*IDN?\n")
        data, end = bus.read(a, None, WAIT_MS)
        check("a query at once after is answered (%d)" % turn, (data, end) == (idn, "END"), (data, end))
        if not back_in_651(bench, bus, a):
            return
        bus.write(a, "SYSTEM:LANGUAGE SCPI\n")
        settled(visa, "SYST:LANG?", lambda s: s == "SCPI")
        bus.write(a, "SENS1:FREQ 70MHZ\n")
        got = settled(visa, frequency, lambda s: float(s) == 7e7)
        check("a setting at once after runs (%d): %s %s" % (turn, frequency, got), float(got) == 7e7, got)
        bus.write(a, "SENS1:FREQ 50MHZ\n")
        check("and GPIB answers *IDN? (%d)" % turn, bus.query(a, "*IDN?", WAIT_MS) == (idn, "END"))

    if not back_in_651(bench, bus, a):
        return
    mark = len(bench.fw.text())
    bus.write(a, "SYSTEM:LANGUAGE SCPI\n*IDN?\n")
    check("the socket reads SCPI again", settled(visa, "SYST:LANG?", lambda s: s == "SCPI") == "SCPI")
    data, end = bus.read(a, None, 2000)
    check("a message in the same write as the switch is the 651's: no answer", (data, end) == (b"", "TIMEOUT"),
          (data, end))
    check("and the log names it dropped",
          bench.fw.wait_for_line('a GPIB message of 6 bytes dropped, its old-model language has ended: "*IDN?\\x0A"',
                                 REACH, mark), bench.fw.text()[mark:])
    check("and the next one is answered", bus.query(a, "*IDN?", WAIT_MS) == (idn, "END"))


@CASES.case("a message in the same write as the switch")
def message_with_the_switch(bench):
    """A message written behind "SYST:LANG QV651A" in the same write runs in
    the 651, as one written after it does: "T" triggers the reading the
    talk answers."""
    visa = bench.visa()
    bus, a = bench.bus(), bench.address()
    check("GPIB speaks SCPI", settled(visa, "SYST:LANG?", lambda s: s == "SCPI") == "SCPI")
    bus.write(a, "SYST:LANG QV651A\nT\n")
    data, end = bus.read(a, None, WAIT_MS)
    got, fetched = status_reading(data), fetched_dbm(visa)
    check("\"T\" behind the switch gives the talk a reading", got is not None and end == "END", (data, end))
    check("matching FETC1? (%.2f dBm)" % fetched, got is not None and abs(got - fetched) <= 0.2, (data, got))
    bus.write(a, "SYSTEM:LANGUAGE SCPI\n")
    check("and back to SCPI", settled(visa, "SYST:LANG?", lambda s: s == "SCPI") == "SCPI")


if __name__ == "__main__":
    sys.exit(CASES.main(lambda program, options: GpibBench(program, args=("--single-channel",))))
