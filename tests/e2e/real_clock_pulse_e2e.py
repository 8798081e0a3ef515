#!/usr/bin/python3
"""A pulse train on the real clock while busy loops load the instrument's
cores, over the raw socket: a wexel head on A, its source a pulse train of
2 ms period and 500 us width at 3 dBm peak, detector NORMal, triggered
internally 10 dB under the peak, gate 1 on the pulse top (10 us in, 400 us
long), gate 2 over one period, measuring continuously.

  - The head is zeroed with its source off.
  - duofw's threads and two busy loops share two cores: *IDN? is answered
    within a few seconds throughout, and windows 1 (gate 1's peak) and 3
    (gate 2's average) read the pulse's peak and average powers.

    real_clock_pulse_e2e.py <path of duofw>

The busy loops are this script's own children, stopped by their pids.
"""
import math
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from duo_e2e.bench import Bench  # noqa: E402
from duo_e2e.cases import Cases, check  # noqa: E402
from duo_e2e.instrument import RAW  # noqa: E402
from duo_e2e.scpi import errors, head_on, set_up, until  # noqa: E402

CASES = Cases()
PERIOD, WIDTH, PEAK_DBM = 2e-3, 500e-6, 3.0
AVERAGE_DBM = PEAK_DBM + 10 * math.log10(WIDTH / PERIOD)
ANSWER_SECONDS = 5     # the longest an *IDN? may take under the load (chosen)
LOADED_SECONDS = 20    # how long the load runs while the readings are looked at


def source_text(source):
    return (f"[A]\nhead = wexel\nconnector = front\npower = {PEAK_DBM}\nfrequency = 50e6\n"
            f"temperature = 25\nsource = {source}\npulse_period = {PERIOD}\npulse_width = {WIDTH}\n")


def number(text):
    try:
        return float(text)
    except (TypeError, ValueError):
        return math.nan


def busy_loops(cores):
    """One busy loop a core, on `cores`."""
    loops = [subprocess.Popen([sys.executable, "-c", "while True: pass"]) for _ in cores]
    for p in loops:
        os.sched_setaffinity(p.pid, cores)
    return loops


def pin(pid, cores):
    """Every thread of process `pid` on `cores` (threads it makes later inherit them)."""
    for thread in os.listdir(f"/proc/{pid}/task"):
        try:
            os.sched_setaffinity(int(thread), cores)
        except OSError:   # a thread that has ended
            pass


@CASES.case("the head, zeroed")
def zeroed(bench):
    raw = bench.raw()
    check("the wexel head is on A", until(lambda: head_on(raw, "A"), 90))
    check("its source off", bench.fw.replace_sensors(source_text("reference")))
    set_up(raw, "SENS1:DET:FUNC NORM")
    check("the zero completes", raw.ask("CAL1:ZERO:AUTO ONCE;*OPC?").lstrip("+") == "1")
    check("the pulse train on", bench.fw.replace_sensors(source_text("input")))
    check("the head still on A", until(lambda: head_on(raw, "A"), 90))


@CASES.case("gated readings and answers while busy loops share the cores")
def loaded(bench):
    raw = bench.raw()
    set_up(raw, "*CLS", "SENS1:DET:FUNC NORM", "TRIG:SEQ1:SOUR INT1", f"TRIG:SEQ1:LEV {PEAK_DBM - 10} DBM",
           "SENS1:SWE1:OFFS:TIME 10e-6", "SENS1:SWE1:TIME 400e-6", "SENS1:SWE2:OFFS:TIME 0",
           f"SENS1:SWE2:TIME {PERIOD}", "UNIT1:POW DBM", "UNIT3:POW DBM", 'CALC1:FEED1 "POW:PEAK ON SWEEP1"',
           'CALC3:FEED1 "POW:AVER ON SWEEP2"', "INIT1:CONT ON")
    cores = set(sorted(os.sched_getaffinity(0))[:2])
    pin(bench.fw.proc.pid, cores)
    loops = busy_loops(cores)
    try:
        slowest, readings, settled, wrong = 0.0, [], False, None
        end = time.monotonic() + LOADED_SECONDS
        while time.monotonic() < end or not readings:
            start = time.monotonic()
            identity = raw.ask("*IDN?")
            slowest = max(slowest, time.monotonic() - start)
            wrong = wrong or (identity if identity.count(",") != 3 else None)
            readings = [number(raw.ask("FETC1?")), number(raw.ask("FETC3?"))]
            settled = settled or (abs(readings[0] - PEAK_DBM) <= 0.1 and abs(readings[1] - AVERAGE_DBM) <= 0.1)
        check("*IDN? answers its identity", wrong is None, wrong)
        check(f"*IDN? within {ANSWER_SECONDS} s throughout", slowest <= ANSWER_SECONDS, slowest)
        check("the readings reach the peak and average powers", settled, readings)
        check("and stay there", abs(readings[0] - PEAK_DBM) <= 0.1 and abs(readings[1] - AVERAGE_DBM) <= 0.1,
              readings)
    finally:
        for p in loops:
            p.kill()
            p.wait()
    found = errors(raw)
    check("no error queued", found == [], found)
    bench.stop("SIGTERM ends duofw cleanly")


if __name__ == "__main__":
    sys.exit(CASES.main(lambda program, options: Bench(program, ports=(RAW,), clock="real",
                                                       raw_wait=90, heads="A",
                                                       files={"sensors.conf": source_text("input")})))
