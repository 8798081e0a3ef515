"""The same measurements give the same answers, to the last digit, on an
idle and on a loaded host: duofw on the simulated clock runs one sequence
twice, each time on a fresh state folder, the second time beside busy
processes that keep every core of the host loaded (started and stopped by
this test, each bounded in time).  The sequence, over the raw socket:
  - a kesto head on A at -30, -10 and +5 dBm: MEAS1? once sensors.conf is
    taken and the reading has reached the new level;
  - *TST? and the errors it queues;
  - a wexel head on A with a pulse train: zeroed on the switched-off
    reference, then one triggered cycle (INIT1 with *OPC?) read as the
    gated peak of window 1 and the period's average of window 3;
  - the CW settling test on A's own front end with a time constant of 2 ms
    (DIAG:BIST:CW:SETT? and its STR? block).
The answers of the two runs must be equal, and near what the inputs give.

    determinism_e2e.py <path of duofw>
"""
import hashlib
import os
import subprocess
import time
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from duo_e2e.bench import Bench  # noqa: E402
from duo_e2e.cases import Cases, check  # noqa: E402
from duo_e2e.scpi import block, error_texts, head_on, set_up, until  # noqa: E402

CASES = Cases()
WAIT = 600   # seconds a reply may take: a bound, far above what one needs on two loaded cores
PERIOD, WIDTH = 1e-3, 100e-6
LOAD_SECONDS = 900   # each load process ends by itself after this, whatever happens here


def kesto(dbm):
    return f"[A]\nhead = kesto\npower = {dbm}\nfrequency = 50e6\n[B]\nhead = none\n"


def wexel(source):
    return (f"[A]\nhead = wexel\nconnector = front\npower = 0\nfrequency = 50e6\ntemperature = 25\n"
            f"source = {source}\npulse_period = {PERIOD}\npulse_width = {WIDTH}\n[B]\nhead = none\n")


def number(text):
    try:
        return float(text)
    except ValueError:
        return None


def ask(c, query):
    return c.ask(query).strip()


def reading_on_a(c):
    """MEAS1?'s reading, None while the channel has none to give.  A MEAS1?
    that meets the head's change (the channel restarting under it) ends with
    -230 and answers nothing; its error is read back in the same message, so
    that the poll always gets a line and leaves nothing in the queue."""
    reading, _, error = ask(c, "MEAS1?;:SYST:ERR?").partition(";")
    return number(reading) if error.startswith("+0,") else None


def sequence(fw, c):
    """The answers of one run, in order, as (name, text) pairs."""
    answers = []
    for dbm in (-30, -10, 5):
        check(f"{dbm} dBm taken", fw.replace_sensors(kesto(dbm)))
        # MEAS1? leaves the channel measuring once; each one starts afresh.
        check(f"reading reaches {dbm} dBm", until(lambda: abs((reading_on_a(c) or 1e9) - dbm) < 0.05, WAIT))
        answers.append((f"MEAS1? at {dbm} dBm", ask(c, "MEAS1?")))
    c.send("INIT1:CONT ON\n")
    answers.append(("*TST?", ask(c, "*TST?")))
    answers.append(("errors after *TST?", ";".join(error_texts(c))))

    check("wexel head on the reference taken", fw.replace_sensors(wexel("reference")))
    check("wexel head on A", until(lambda: head_on(c, "A"), WAIT))
    answers.append(("zero", ask(c, "SENS1:DET:FUNC NORM;:CAL1:ZERO:AUTO ONCE;*OPC?")))
    check("pulse train taken", fw.replace_sensors(wexel("input")))
    check("wexel head still on A", until(lambda: head_on(c, "A"), WAIT))
    set_up(c, "*CLS", "SENS1:DET:FUNC NORM", "TRIG:SEQ1:SOUR INT1", "TRIG:SEQ1:LEV -10 DBM",
           "SENS1:SWE1:OFFS:TIME 10e-6", "SENS1:SWE1:TIME 80e-6", "SENS1:SWE2:OFFS:TIME 0", f"SENS1:SWE2:TIME {PERIOD}",
           "UNIT1:POW DBM", "UNIT3:POW DBM", 'CALC1:FEED1 "POW:PEAK ON SWEEP1"', 'CALC3:FEED1 "POW:AVER ON SWEEP2"',
           "INIT1:CONT OFF")
    answers.append(("cycle", ask(c, "INIT1;*OPC?")))
    answers.append(("gated peak", ask(c, "FETC1?")))
    answers.append(("period average", ask(c, "FETC3?")))
    answers.append(("errors after the cycle", ";".join(error_texts(c))))
    c.send("INIT1:CONT ON\n")

    check("no head taken", fw.replace_sensors("[A]\nhead = none\n[B]\nhead = none\n"))
    # The test runs on A's own front end once the channel has seen the head go.
    check("the head is gone from A", until(lambda: not head_on(c, "A"), WAIT))
    check("time constant taken", fw.replace_board_conditions(
        "cw_compression_a = 0\ncw_gain_ratio_a = 100\ncw_time_constant_a = 0.002\ncw_noise_a = 0\n"))
    answers.append(("settling", ask(c, "DIAG:BIST:CW:SETT? 2000000")))
    answers.append(("settling results", hashlib.sha256(block(c, b"DIAG:BIST:CW:STR?\n")).hexdigest()))
    answers.append(("errors after settling", ";".join(error_texts(c))))
    return answers


def run(program, label):
    bench = Bench(program, raw_wait=WAIT, files={"sensors.conf": kesto(-30)})
    try:
        c = bench.raw()
        started = time.monotonic()
        answers = sequence(bench.fw, c)
        print(f"{label}: the sequence took {time.monotonic() - started:.1f} s")
        return answers
    finally:
        bench.stop(f"{label}: duofw ends cleanly")
        bench.close()


def start_load():
    """One busy process per core this test may run on (at least two), each
    ending by itself.  They run at the lowest priority: alone they keep every
    core busy, so that each of the instrument's wake-ups waits for a core to
    be taken from them; beside the rest of the suite, which loads the host
    already, they take only what the other tests leave."""
    busy = (f"import os, time\nos.nice(19)\nend = time.monotonic() + {LOAD_SECONDS}\n"
            "while time.monotonic() < end:\n    pass\n")
    return [subprocess.Popen([sys.executable, "-c", busy]) for _ in range(max(2, len(os.sched_getaffinity(0))))]


def stop_load(load):
    for p in load:
        p.kill()
    for p in load:
        p.wait()


RUNS = {}


@CASES.case("on an idle host")
def idle(program):
    RUNS["idle"] = run(program, "idle host")


@CASES.case("on a loaded host")
def loaded(program):
    load = start_load()
    try:
        RUNS["loaded"] = run(program, "loaded host")
    finally:
        stop_load(load)


@CASES.case("the same answers")
def same(program):
    idle, loaded = RUNS.get("idle", []), RUNS.get("loaded", [])
    for (name, a), (_, b) in zip(idle, loaded):
        check(f"{name}: the same answer on the loaded host ({a})", a == b, f"{a} against {b}")
    check("both runs answered everything", len(idle) == len(loaded) and len(idle) > 0, (len(idle), len(loaded)))
    got = dict(idle)
    for dbm in (-30, -10, 5):
        check(f"MEAS1? reads {dbm} dBm", abs((number(got.get(f"MEAS1? at {dbm} dBm", "")) or 1e9) - dbm) < 0.05,
              got.get(f"MEAS1? at {dbm} dBm"))
    check("*TST? passes", got.get("*TST?") == "+0", got.get("*TST?"))
    check("gated peak reads 0 dBm", abs((number(got.get("gated peak", "")) or 1e9)) < 0.2, got.get("gated peak"))
    check("period average reads -10 dBm", abs((number(got.get("period average", "")) or 1e9) + 10) < 0.2,
          got.get("period average"))
    check("settling near tau ln 100", abs((number(got.get("settling", "")) or 1e9) - 0.0092) < 0.005,
          got.get("settling"))


if __name__ == "__main__":
    sys.exit(CASES.main())
