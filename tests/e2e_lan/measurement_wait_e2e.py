#!/usr/bin/python3
"""Queries that wait for a measurement, as users meet them: a head plugged
after *RST is measured at once, and one connection's wait for a window
holds up no other connection, while every connection waiting on the same
window gets the result.

    measurement_wait_e2e.py DUOFW

PyVISA on the raw socket, a telnet client and the GPIB controller endpoint
(tests/support/gpib_client.py); exit 77 (skipped) without PyVISA.  The
instrument runs at pace 1, so that its 90 s fetch time-out is the PC's.
"""
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from duo_e2e.bench import Bench  # noqa: E402
from duo_e2e.cases import Cases, check  # noqa: E402
from duo_e2e.instrument import RAW, TELNET  # noqa: E402
from duo_e2e.scpi import error_texts, head_on, set_up, telnet_served, until, visa_or_skip  # noqa: E402
from gpib_client import GpibClient  # noqa: E402

visa_or_skip()
CASES = Cases()

HEAD_A = "[A]\nhead = kesto\npower = -10\n"
HEADS_AB = HEAD_A + "[B]\nhead = kesto\npower = -20\n"
ANSWER_S = 20      # an answer that takes longer has waited for something it should not
GPIB_ADDRESS = 15
AVERAGES = 64       # a single measurement of some seconds: time for every waiter to come


def gpib(bench):
    deadline = time.monotonic() + 120
    while True:
        client = GpibClient(os.path.join(bench.fw.state_dir, "gpib"), timeout=ANSWER_S)
        try:
            if client.line("srq") != "ERR busy":
                return client
        except (BrokenPipeError, ConnectionResetError):
            pass
        client.close()
        if time.monotonic() > deadline:
            raise ConnectionError("the GPIB endpoint takes no client")


@CASES.case("a head plugged after *RST is measured at once")
def hot_plug_after_reset(bench):
    inst = bench.visa()
    inst.write("*RST;*CLS")
    check("*OPC? after *RST", inst.query("*OPC?").strip() == "+1")
    check("the head on B is taken", bench.fw.replace_sensors(HEADS_AB))
    # As a user sees the head come: the device condition's sensor bit of B.
    check("B's sensor bit comes", until(lambda: head_on(inst, "B"), ANSWER_S))
    start = time.monotonic()
    reading = inst.query("MEAS2?").strip()
    took = time.monotonic() - start
    check("MEAS2? reads B's -20 dBm", abs(float(reading) + 20) < 0.1, reading)
    check(f"within {ANSWER_S} s", took < ANSWER_S, took)
    texts = error_texts(inst)
    check("no error queued", texts == [], texts)
    for text in texts:
        check("an error text carries no control character", all(" " <= c <= "~" for c in text), repr(text))
    bench.fw.replace_sensors(HEAD_A)


@CASES.case("one connection's wait holds up no other, and each waiter is woken")
def waiters(bench):
    inst = bench.visa()
    inst.write("*CLS")
    telnet = telnet_served(bench.port(TELNET), ANSWER_S)
    check("telnet serves", telnet is not None)
    bus = gpib(bench)
    try:
        # One averaged single measurement of A (some seconds): both FETC1? wait for its result.
        set_up(inst, "INIT1:CONT OFF;:SENS1:AVER:COUN %d;:SENS1:AVER ON" % AVERAGES)
        check("set up", inst.query("*OPC?").strip() == "+1")
        check("the measurement starts", int(inst.query("INIT1;:SENS1:AVER:COUN?")) == AVERAGES)
        inst.write("FETC1?")
        telnet.send("FETC1?\r\n")
        bus.write(GPIB_ADDRESS, "SENS1:AVER:COUN?")
        count, end = bus.read(GPIB_ADDRESS, None, ANSWER_S * 1000)
        check("another connection's query is answered meanwhile", end == "END" and int(count) == AVERAGES,
              (count, end))
        reading = inst.read().strip()
        check("the raw socket's FETC1? gets the result", abs(float(reading) + 10) < 0.1, reading)
        answer = telnet.read_until(b"SCPI> ").decode("latin-1")
        values = [word for word in answer.split() if word.startswith(("+", "-"))]
        check("telnet's FETC1? gets it too", len(values) == 1 and abs(float(values[0]) + 10) < 0.1, answer)
        texts = error_texts(inst)
        check("no error queued", texts == [], texts)
    finally:
        inst.write("SENS1:AVER:COUN 16;:INIT1:CONT ON")
        bus.close()
        telnet.close()


if __name__ == "__main__":
    sys.exit(CASES.main(lambda program, options: Bench(program, ports=(RAW, TELNET), files={"sensors.conf": HEAD_A},
                                                       heads="A", visa_timeout=ANSWER_S * 1000, pace=1)))
