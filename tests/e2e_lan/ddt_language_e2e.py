#!/usr/bin/python3
"""The device-trigger definition and the command-language switch over the raw
socket with PyVISA.

    ddt_language_e2e.py DUOFW

Starts DUOFW with a fresh state folder: *DDT? answers "*TRG" at first; a
definition given as a string and as a block reads back in long form, is kept
over a restart on the same state folder; with "TRIG;FETC?" and channel A
waiting for a bus trigger, *TRG answers window 1's reading.  SYSTem:LANGuage from a LAN
client is refused (-151) and SCPI stays.

Exit 77 (skipped) when PyVISA or pyvisa-py is not installed.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from duo_e2e.bench import Bench  # noqa: E402
from duo_e2e.cases import Cases, check  # noqa: E402
from duo_e2e.scpi import errors, set_up, visa_or_skip  # noqa: E402

visa_or_skip()
CASES = Cases()


def first_run(inst):
    check("a fresh instrument answers *TRG", inst.query("*DDT?").strip() == "#14*TRG")
    inst.write('*DDT "TRIG;FETC?"')
    answer = inst.query("*DDT?").strip()
    check("a string definition reads back in long form", answer == "#214TRIGger;FETCh?", answer)
    inst.write("*DDT #217*trg;TRIG2;FETC3?")
    answer = inst.query("*DDT?").strip()
    check("a block definition reads back", answer == "#221*TRG;TRIGger2;FETCh3?", answer)
    inst.write('*DDT "FETC1?;FETC2?"')
    check("two fetches are refused", errors(inst) == [-224])
    check("and the definition stays", inst.query("*DDT?").strip() == "#221*TRG;TRIGger2;FETCh3?")
    inst.write('*DDT "TRIG;FETC?"')
    check("no error so far", not errors(inst))

    reading = float(inst.query("FETC?"))
    set_up(inst, "TRIG:SOUR BUS", "INIT:CONT OFF", "INIT")
    answer = inst.query("*TRG").strip()
    try:
        triggered = float(answer)
    except ValueError:
        triggered = None
    check("*TRG answers window 1's reading of the bus-triggered measurement",
          triggered is not None and abs(triggered - reading) < 0.05, f"{answer!r} against {reading}")
    check("the trigger leaves no error", not errors(inst))
    inst.write("INIT:CONT ON")
    inst.write("TRIG:SOUR IMM")

    inst.write("SYST:LANG QV653")
    check("a LAN client cannot switch the language", errors(inst) == [-151])
    answer = inst.query("SYST:LANG?").strip()
    check("SCPI stays", answer == "SCPI", answer)


def second_run(inst):
    answer = inst.query("*DDT?").strip()
    check("the definition outlives a restart", answer == "#214TRIGger;FETCh?", answer)


@CASES.case("first run")
def first(bench):
    first_run(bench.visa())
    bench.stop("first run ends cleanly")


CASES.case("after a restart")(lambda bench: second_run(bench.visa()))


if __name__ == "__main__":
    sys.exit(CASES.main(lambda program, options: Bench(program, visa_timeout=20000)))
