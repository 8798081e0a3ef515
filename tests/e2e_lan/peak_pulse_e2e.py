"""Peak measurements of a pulse train end to end, with PyVISA over the raw
socket: a wexel head on A, its source a pulse train of 1 ms period and
100 us width at 0 dBm peak (-10 dBm average), detector NORMal, windows in
dBm, gate 1 on the pulse top (10 us in, 80 us long), gate 2 over one period.

  - Triggered internally at 10 dB under the peak, and by the source's trigger
    line on the external input, measuring continuously: window 1 fed with
    gate 1's peak and then its average reads the peak power within 0.1 dB,
    window 3 fed with gate 2's average reads 10 dB under it and its
    peak-to-average 10 dB within 0.1 dB; the same pulse at -25 dBm peak
    within 0.2 dB.
  - The same in single mode: each INITiate, awaited by *OPC?, gives one
    triggered cycle whose FETCh? readings are those powers, with no error
    queued.

sensors.conf is rewritten at once (renamed into place) and only when its
content changes: the head keeps its place and its input changes.

    peak_pulse_e2e.py <path of duofw>

Exit 77 (skipped) when PyVISA or pyvisa-py is not installed.
"""
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from duo_e2e.bench import Bench  # noqa: E402
from duo_e2e.cases import Cases, check  # noqa: E402
from duo_e2e.scpi import error_texts, head_on, set_up, until, visa_or_skip  # noqa: E402

visa_or_skip()
CASES = Cases()
PERIOD, WIDTH = 1e-3, 100e-6

def source_text(peak_dbm, source="input", width=WIDTH):
    """Channel A's wexel head with the pulse train at `peak_dbm` peak."""
    return (f"[A]\nhead = wexel\nconnector = front\npower = {peak_dbm}\nfrequency = 50e6\n"
            f"temperature = 25\nsource = {source}\npulse_period = {PERIOD}\npulse_width = {width}\n")


def write_source(inst, fw, peak_dbm, source="input", width=WIDTH):
    """Rewrites sensors.conf when its content changes: the same head with
    another input, which reaches it without a re-plug."""
    path = os.path.join(fw.state_dir, "sensors.conf")
    text = source_text(peak_dbm, source, width)
    with open(path) as f:
        if f.read() == text:
            return
    check(f"the new input is taken for {peak_dbm} dBm", fw.replace_sensors(text))
    check(f"the head is still on A after the rewrite for {peak_dbm} dBm", until(lambda: head_on(inst, "A"), 90))


def ask(inst, query):
    return inst.query(query).strip()


def number(text):
    try:
        return float(text)
    except (TypeError, ValueError):
        return math.nan


# Two feeds of windows 1 and 3 in turn: (window, feed, dB from the peak
# power, or None for a ratio in dB).
FEEDS = [
    [(1, "POW:PEAK ON SWEEP1", 0.0), (3, "POW:AVER ON SWEEP2", -10.0)],
    [(1, "POW:AVER ON SWEEP1", 0.0), (3, "POW:PTAV ON SWEEP2", None)],
]
PTAV_DB = 10.0


def expected(level, peak_dbm):
    return PTAV_DB if level is None else level + peak_dbm


def set_up_gates(inst, source, peak_dbm):
    level = [f"TRIG:SEQ1:LEV {peak_dbm - 10} DBM"] if source.startswith("INT") else []
    set_up(inst, "*CLS", "SENS1:DET:FUNC NORM", f"TRIG:SEQ1:SOUR {source}", *level, "SENS1:SWE1:OFFS:TIME 10e-6",
           "SENS1:SWE1:TIME 80e-6", "SENS1:SWE2:OFFS:TIME 0", f"SENS1:SWE2:TIME {PERIOD}", "UNIT1:POW DBM",
           "UNIT3:POW DBM")


def feed(inst, feeds):
    for n, text, _ in feeds:
        inst.write(f'CALC{n}:FEED1 "{text}"')


def readings(inst, feeds):
    return [number(ask(inst, f"FETC{n}?")) for n, _, _ in feeds]


def within(values, feeds, peak_dbm, tolerance):
    return all(abs(v - expected(level, peak_dbm)) <= tolerance for v, (_, _, level) in zip(values, feeds))


def gated(inst, fw, source, peak_dbm, tolerance):
    """Continuous measuring settles at the pulse's powers."""
    write_source(inst, fw, peak_dbm)
    set_up_gates(inst, source, peak_dbm)
    for feeds in FEEDS:
        names = ", ".join(text for _, text, _ in feeds)
        inst.write("INIT1:CONT ON")
        feed(inst, feeds)
        last = []

        def settled():
            last[:] = readings(inst, feeds)
            return within(last, feeds, peak_dbm, tolerance)
        check(f"{source}, {peak_dbm} dBm peak, continuous: {names}", until(settled, 90), last)
    found = error_texts(inst)
    check(f"{source} at {peak_dbm} dBm queues no error", found == [], found)


def single(inst, fw, source, peak_dbm, tolerance):
    """Single mode: each INITiate gives one triggered cycle, awaited with
    *OPC? (no trigger deadlock under a signal source) and read by FETCh?."""
    write_source(inst, fw, peak_dbm)
    set_up_gates(inst, source, peak_dbm)
    inst.write("INIT1:CONT OFF")
    for feeds in FEEDS:
        names = ", ".join(text for _, text, _ in feeds)
        feed(inst, feeds)
        for cycle in (1, 2):
            inst.write("INIT1")
            answer = ask(inst, "*OPC?")
            values = readings(inst, feeds)
            found = error_texts(inst)
            check(f"{source}, {peak_dbm} dBm peak, single cycle {cycle}: {names}",
                  answer.lstrip("+") == "1" and within(values, feeds, peak_dbm, tolerance) and found == [],
                  (answer, values, found))
    inst.write("INIT1:CONT ON")


def zeroed(inst, fw):
    """The head zeroed with its source off, as before any peak reading."""
    write_source(inst, fw, 0, "reference")
    inst.write("SENS1:DET:FUNC NORM")
    answer = ask(inst, "CAL1:ZERO:AUTO ONCE;*OPC?")
    check("the zero completes", answer.lstrip("+") == "1", answer)
    write_source(inst, fw, 0)


@CASES.case("the head, zeroed")
def head_zeroed(bench):
    inst = bench.visa()
    check("the wexel head is on A", until(lambda: head_on(inst, "A"), 90))
    zeroed(inst, bench.fw)


for source in ["INT1", "EXT"]:
    for peak, tolerance in [(0, 0.1), (-25, 0.2)]:
        for mode, measure in (("continuous", gated), ("single", single)):
            CASES.case(f"{source}, {peak} dBm peak, {mode}")(
                lambda bench, measure=measure, source=source, peak=peak, tolerance=tolerance:
                measure(bench.visa(), bench.fw, source, peak, tolerance))


@CASES.case("peak-to-average with averaging off")
def ratio_unaveraged(bench):
    """Without averaging a gate's peak-to-average is the board's own: a
    ratio like the window's, 200 us in each 1 ms (7.0 dB), not a ratio of
    its decibels."""
    inst, fw = bench.visa(), bench.fw
    write_source(inst, fw, 0, width=200e-6)
    set_up_gates(inst, "INT1", 0)
    inst.write("SENS1:AVER OFF")
    inst.write("INIT1:CONT ON")
    inst.write('CALC3:FEED1 "POW:PTAV ON SWEEP2"')
    last = []

    def settled():
        last[:] = [number(ask(inst, "FETC3?"))]
        return abs(last[0] - 10 * math.log10(5)) <= 0.2
    check("FETC3? reads 7.0 dB", until(settled, 90), last)
    inst.write("SENS1:AVER ON")
    write_source(inst, fw, 0)


if __name__ == "__main__":
    # A zero or a triggered reading on a loaded machine.
    sys.exit(CASES.main(lambda program, options: Bench(program, visa_timeout=60000,
                                                       files={"sensors.conf": source_text(0)})))
