#!/usr/bin/python3
"""The end-to-end kit's panel keys against the built duofw: a key is pressed
only once the named head has been set up, and is seen read by its own trace.

    panel_key_kit_e2e.py DUOFW

  - the first key of a start, written to the FIFO before any client talks
    with the default head on A named (heads="A"), on the simulated clock at
    pace 1 so that the head's set-up (its image read under a hold of the
    panel's keys) lasts seconds: FPAN reads it after the head's set-up has
    ended, and the panel drops none;
  - a key of the panel dropped while a client holds the meter remote, with
    a key command read meanwhile: the kit does not take the key command's
    trace for the panel key's, and once the shell's go-to-local has given
    the keys back the panel key is pressed again and read.
"""
import os
import re
import sys
import threading

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from duo_e2e.bench import Bench  # noqa: E402
from duo_e2e.cases import Cases, check  # noqa: E402
from duo_e2e.instrument import RAW  # noqa: E402
from duo_e2e.panel import key_read, key_taken, read_line  # noqa: E402
from duo_e2e.scpi import ask, until  # noqa: E402

CASES = Cases()
SYSTEM, KEYPAD_7 = 68, 81
DROPPED = "KEYBOARD DISABLED"
# The last line of the default head's set-up (a CW head) on channel A.
SET_UP_END = re.compile(r"\(CHA\):[^\n]*Setting up DSP for ")


@CASES.case("the first key of a start waits for the head's set-up")
def first_key(bench):
    fw = bench.fw
    fw.type_line("messOn")   # FPAN's trace of each key it reads
    check("the key is read", key_read(bench, KEYPAD_7), fw.text()[-3000:])
    check("the head is set up", until(lambda: SET_UP_END.search(fw.text()), 60), fw.text()[-3000:])
    text = fw.text()
    read, end = read_line(KEYPAD_7).search(text), SET_UP_END.search(text)
    check("after the head's set-up", read is not None and end is not None and read.start() > end.start(),
          text[-3000:])
    check("the panel dropped no key", DROPPED not in text, text[-3000:])


@CASES.case("a dropped key is not read by a later key's trace")
def dropped_key(bench):
    fw, raw = bench.fw, bench.raw()
    ask(raw, "*IDN?")   # the client's command turns the panel remote, with DISP's next cycle
    check("the panel is remote", key_taken(bench, f"0x{KEYPAD_7:02X}", DROPPED), fw.text()[-3000:])
    since = len(fw.text())

    def key_command_after_drop():
        if fw.wait_for_line(DROPPED, 30, since):
            ask(raw, f"SYST:KEY {KEYPAD_7};*OPC?")
    other = threading.Thread(target=key_command_after_drop)
    other.start()
    read = key_read(bench, SYSTEM, seconds=10)
    other.join()
    after = fw.text()[since:]
    check("the key command's key is read meanwhile", read_line(KEYPAD_7).search(after) is not None, after[-3000:])
    check("the panel key, dropped each time, is not read", not read, after[-3000:])
    fw.type_line("SocketsRemoteGoToLocal")
    check("back in local it is pressed again and read", key_read(bench, SYSTEM), fw.text()[-3000:])


if __name__ == "__main__":
    sys.exit(CASES.main(lambda program, options: Bench(program, ports=(RAW,), shell=True, heads="A", pace=1)))
