#!/usr/bin/python3
"""The front-panel control table end to end: keys pressed on the panel and
sent with the key command walk its menus and step its settings.

    panel_keys_e2e.py DUOFW

Starts DUOFW on a fresh state folder.  Before any client talks, once the
head on A has been set up, the keys 68 (System), 78 (its page key: the
second System page) and 74 (its Power Ref key) are written one at a time to
the FIFO "panel", each once the key loop's trace shows it read the one
before.  Then over PyVISA on the raw
socket OUTP:ROSC? answers 1; the key command SYST:KEY 74 makes it 0 and
SYST:KEY 76 (Must Cal) flips CAL1:RCAL?, and a second SYST:KEY 76 flips it
back; the error queue stays empty.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from duo_e2e.bench import Bench  # noqa: E402
from duo_e2e.cases import Cases, check  # noqa: E402
from duo_e2e.instrument import RAW  # noqa: E402
from duo_e2e.panel import key_read  # noqa: E402
from duo_e2e.scpi import error_texts, until, visa_or_skip  # noqa: E402

visa_or_skip()

CASES = Cases()


@CASES.case("the System keys from the panel, then the key command")
def system_keys(bench):
    bench.fw.type_line("messOn")   # FPAN's trace of each key it reads
    # The key loop takes one key at a time: each key is written once the
    # trace shows the one before it read.
    for code in (68, 78, 74):
        check(f"key {code} read", key_read(bench, code), bench.fw.text()[-2000:])
    inst = bench.visa()
    check("Power Ref on from the panel", until(lambda: inst.query("OUTP:ROSC?").strip() == "1", 60))
    inst.write("SYST:KEY 74")
    check("SYST:KEY 74 turns it off", inst.query("OUTP:ROSC?").strip() == "0")
    must_cal = inst.query("CAL1:RCAL?").strip()
    check("Must Cal reads 0 or 1", must_cal in ("0", "1"), must_cal)
    inst.write("SYST:KEY 76")
    flipped = inst.query("CAL1:RCAL?").strip()
    check("SYST:KEY 76 flips Must Cal", flipped == str(1 - int(must_cal)), flipped)
    inst.write("SYST:KEY 76")
    back = inst.query("CAL1:RCAL?").strip()
    check("and a second press flips it back", back == must_cal, back)
    errors = error_texts(inst)
    check("no error", errors == [], errors)


if __name__ == "__main__":
    sys.exit(CASES.main(lambda program, options: Bench(program, ports=(RAW,), shell=True, heads="A")))
