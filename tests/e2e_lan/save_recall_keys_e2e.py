#!/usr/bin/python3
"""The save of the instrument state from the front panel's save/recall menu.

    save_recall_keys_e2e.py DUOFW

Starts DUOFW on a fresh state folder; over PyVISA on the raw socket the
power unit of window 1 is set to watts.  The key command walks 68 (System),
76 (Save/Recall) and 74 (Save); its Cancel (73) saves nothing, and the
register recalls nothing.  Save again and Confirm (74) write the register
highlighted on the screen, register 1 at start: after *RST, *RCL 1 gives
the watts back, as after *SAV 1.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from duo_e2e.bench import Bench  # noqa: E402
from duo_e2e.cases import Cases, check  # noqa: E402
from duo_e2e.instrument import RAW  # noqa: E402
from duo_e2e.panel import keys  # noqa: E402
from duo_e2e.scpi import visa_or_skip  # noqa: E402

visa_or_skip()

CASES = Cases()
TO_SAVE = (68, 76, 74)


@CASES.case("Save and Confirm write register 1 as *SAV 1 does; Cancel writes nothing")
def save_from_keys(bench):
    inst = bench.visa()
    inst.write("UNIT1:POW W")
    check("the unit is watts", inst.query("UNIT1:POW?").strip() == "W", inst.query("UNIT1:POW?"))
    keys(inst, TO_SAVE + (73,))   # Cancel
    inst.write("*RCL 1")
    error = inst.query("SYST:ERR?").strip()
    check("Cancel leaves register 1 empty", not error.startswith("+0"), error)
    keys(inst, (74, 74))   # Save, Confirm
    inst.write("*RST")
    check("*RST sets dBm", inst.query("UNIT1:POW?").strip() == "DBM", inst.query("UNIT1:POW?"))
    inst.write("*RCL 1")
    error = inst.query("SYST:ERR?").strip()
    check("register 1 recalls", error.startswith("+0"), error)
    check("the recalled unit is watts", inst.query("UNIT1:POW?").strip() == "W", inst.query("UNIT1:POW?"))


if __name__ == "__main__":
    sys.exit(CASES.main(lambda program, options: Bench(program, ports=(RAW,), heads="A")))
