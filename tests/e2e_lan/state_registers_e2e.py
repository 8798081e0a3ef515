#!/usr/bin/python3
"""A saved state outlives *RST and a restart, over the raw socket with PyVISA.

    state_registers_e2e.py DUOFW

Starts DUOFW with a fresh state folder, sets a CALCulate expression and the
power unit, saves them in register 3 (and names it, where MEMory:STATe:DEFine
is served), checks that *RST puts both back to their defaults, stops DUOFW
by its pid, starts it again on the same state folder, recalls register 3 and
reads both settings back; recalling the empty register 4 is a settings
conflict that leaves the channel measuring.

Exit 77 (skipped) when PyVISA or pyvisa-py is not installed.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from duo_e2e.bench import Bench  # noqa: E402
from duo_e2e.cases import Cases, check  # noqa: E402
from duo_e2e import save_files  # noqa: E402
from duo_e2e.scpi import errors, visa_or_skip  # noqa: E402

visa_or_skip()
CASES = Cases()


EXPRESSION = '"(SENS1/SENS2)"'


def settings(inst):
    return inst.query("CALC1:MATH?").strip(), inst.query("UNIT1:POW?").strip()


def first_run(bench):
    inst = bench.visa()
    defaults = settings(inst)
    inst.write(f"CALC1:MATH {EXPRESSION}")
    inst.write("UNIT1:POW W" if defaults[1] == "DBM" else "UNIT1:POW DBM")
    changed = settings(inst)
    check("settings taken", changed != defaults and not errors(inst), (defaults, changed))
    inst.write("*SAV 3")
    check("register saved", not errors(inst))
    inst.write('MEM:STAT:DEF "BENCH",3')
    check("register named", not errors(inst))
    inst.write("*RST")
    check("*RST restores the defaults", settings(inst) == defaults, settings(inst))
    check("*RST queues no error", not errors(inst))
    bench.defaults, bench.changed = defaults, changed


def second_run(bench):
    inst, defaults, changed = bench.visa(), bench.defaults, bench.changed
    check("a restart starts from the defaults", settings(inst) == defaults, settings(inst))
    inst.write("*RCL 3")
    check("recall brings both settings back", settings(inst) == changed, settings(inst))
    check("recall queues no error", not errors(inst))
    catalogue = inst.query("MEM:STAT:CAT?")
    check("the register's name is kept", "BENCH" in catalogue, catalogue)
    inst.write("*RCL 4")
    check("an empty register is a settings conflict", errors(inst) == [-221])
    # The recalled window reads A over B, and B has no head: FETCh? says so
    # at once; A's reading is asked for by name.
    inst.write("FETC1?")
    check("a ratio without a head on B is hardware missing", errors(inst) == [-241])
    check("the channel still measures", inst.query("FETC1? DEF,DEF,(@1)").strip() != "", "no reading")
    check("and queues no error", not errors(inst))


@CASES.case("first run")
def first(bench):
    first_run(bench)
    bench.stop("first run ends cleanly")
    check("the register table is written", os.path.exists(
        os.path.join(bench.state_dir, "tffs", "save", "state", "StateConfiguration")))
    found = save_files.problems(bench.state_dir)
    check("every file under tffs/save is well formed", not found, "\n".join(found))


CASES.case("second run")(second_run)


if __name__ == "__main__":
    sys.exit(CASES.main(lambda program, options: Bench(program)))
