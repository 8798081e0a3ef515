#!/usr/bin/python3
"""FETCh? of a window fed by a USB power sensor end to end: PyVISA on the
raw socket, a simulated USBTMC-USB488 sensor in [C] from the start
(sensors.conf).

    usb_fetch_e2e.py DUOFW

Checks that window 3 made C's reading (CALC3:MATH "(SENS3)";:INIT3:CONT ON)
answers the FETC3? sent at once with the sensor's reading and queues no
error: the window's function has changed, so it holds no result yet, and
the fetch waits for the result of the reading it asked the sensor for.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from duo_e2e.bench import Bench  # noqa: E402
from duo_e2e.cases import Cases, check  # noqa: E402
from duo_e2e.scpi import error_texts, head_on, until, visa_or_skip  # noqa: E402

visa_or_skip()
CASES = Cases()
SENSORS = "[C]\nhead = usb\n"


@CASES.case("a window made C's answers FETCh at once")
def fetch_at_once(bench):
    inst = bench.visa()
    check("the sensor in [C] is up", until(lambda: head_on(inst, "C"), 60))
    inst.write('CALC3:MATH "(SENS3)";:INIT3:CONT ON')
    try:
        answer = inst.query("FETC3?").strip()
    except Exception as e:   # the session's time-out: no answer
        answer = repr(e)
    check("FETC3? answers the sensor's reading (%r)" % answer, answer.startswith("-1.0000"))
    found = error_texts(inst)
    check("and queues no error", found == [], found)


if __name__ == "__main__":
    # The sensor's exchanges are timed by the instrument's own timers: the
    # pace of the host's time, as for the other USB sensor tests.
    sys.exit(CASES.main(lambda program, options: Bench(program, pace=1, files={"sensors.conf": SENSORS})))
