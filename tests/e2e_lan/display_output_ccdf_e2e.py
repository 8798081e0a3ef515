"""DISPlay, OUTPut and the CCDF statistics end to end over the raw socket with
PyVISA: the built duofw with a dorrit head on channel A (free run at its
power-up state, a pulse train of 10 % duty at its input) and a kesto head on
B.  The CCDF sample count is cut to whole hundred millions and refused
outside 1e8 to 1e10, the pulse train's statistics show a tenth of the time
5 dB over the average, the statistics are refused with a signal trigger,
the format of a display window reads back (SNUMeric
as DIG) and a refused one keeps the old, the recorder follows its window and
the power reference switches.

    display_output_ccdf_e2e.py <path of duofw>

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

SENSORS = ("[A]\nhead = dorrit\npower = 0\nfrequency = 1e9\npulse_period = 1e-3\npulse_width = 100e-6\n"
           "[B]\nhead = kesto\npower = -10\nfrequency = 50e6\n")


def ccdf(inst):
    inst.write("*CLS")
    for given, stored in (("2.5e8", 2e8), ("1e10", 1e10)):
        inst.write("PST1:CCDF:COUN " + given)
        found = errors(inst)
        answer = inst.query("PST1:CCDF:COUN?").strip()
        check(f"COUN {given} reads back {stored:g}", found == [] and float(answer) == stored, f"{found} {answer!r}")
    inst.write("PST1:CCDF:COUN 5e7")
    found = errors(inst)
    check("COUN 5e7 is out of range (-222)", found == [-222], repr(found))
    answer = inst.query("PST1:CCDF:COUN?").strip()
    check("the count stays", float(answer) == 1e10, repr(answer))
    inst.write("PST2:CCDF:COUN 2e8")
    found = errors(inst)
    check("channel B's kesto head has no statistics (-241)", found == [-241], repr(found))
    # The pulse train's statistics over the smallest count: the table's ten items.
    inst.write("PST1:CCDF:COUN 2e8")
    table = inst.query("PST1:CCDF:TAB?").strip().split(",")
    check("TAB? gives ten items", len(table) == 10 and errors(inst) == [], repr(table))
    # A tenth of the time at the pulse top, 10 dB over the average.
    answer = inst.query("PST1:CCDF:PROB? 5").strip()
    found = errors(inst)
    check("PROB? 5 of the pulse train is 10 +- 1 %", found == [] and abs(float(answer) - 10.0) <= 1.0,
          f"{found} {answer!r}, table {table!r}")
    inst.write("PST1:CCDF:PROB? 51")
    found = errors(inst)
    check("PROB? 51 is a parameter error (-220)", found == [-220], repr(found))

    set_up(inst, "SENS1:DET:FUNC NORM", "TRIG1:SOUR INT1")
    inst.write("PST1:CCDF:TAB?")
    found = errors(inst)
    check("TAB? with an internal trigger is a settings conflict (-221)", found == [-221], repr(found))
    inst.write("TRIG1:SOUR IMM")
    errors(inst)


def display(inst):
    inst.write("DISP:WIND2:FORM SNUM")
    found = errors(inst)
    answer = inst.query("DISP:WIND2:FORM?").strip()
    check("DISP:WIND2:FORM SNUM reads back DIG", found == [] and answer == "DIG", f"{found} {answer!r}")
    inst.write("DISP:WIND2:FORM DNUM")
    inst.write("DISP:WIND2:FORM TRAC")
    found = errors(inst)
    answer = inst.query("DISP:WIND2:FORM?").strip()
    check("a trace of the kesto head on B is refused (-241), DNUM stays", found == [-241] and answer == "DNUM",
          f"{found} {answer!r}")
    inst.write("DISP:WIND1:STAT OFF")
    answer = inst.query("DISP:SCR:FORM?").strip()
    check("hiding window 1 expands the screen", answer == "EXP", repr(answer))
    inst.write("DISP:WIND1:STAT ON")
    answer = inst.query("DISP:SCR:FORM?").strip()
    check("showing it again makes it windowed", answer == "WIND", repr(answer))
    check("no errors from the layout", errors(inst) == [])


def output(inst):
    inst.write("OUTP:REC1:STAT ON")
    answer = inst.query("OUTP:REC1:FEED?").strip()
    check("recorder 1 follows window 1", answer == "CALC1", repr(answer))
    inst.write("OUTP:REC1:FEED \"CALC3\"")
    answer = inst.query("OUTP:REC1:FEED?").strip()
    check("recorder 1 moves to window 3", answer == "CALC3", repr(answer))
    inst.write("OUTP:REC1:STAT OFF")
    inst.write("OUTP:ROSC ON")
    answer = inst.query("OUTP:ROSC?").strip()
    check("the power reference switches on", answer == "1", repr(answer))
    inst.write("OUTP:ROSC OFF")
    check("no errors from the outputs", errors(inst) == [])


CASES.case("CCDF statistics")(lambda bench: ccdf(bench.visa()))
CASES.case("display")(lambda bench: display(bench.visa()))
CASES.case("outputs")(lambda bench: output(bench.visa()))


if __name__ == "__main__":
    # The statistics start again each second of the instrument's time, and
    # PROB? reads the one in progress: at the host's pace, as at a bench, the
    # queries after TAB? come before the next start.
    sys.exit(CASES.main(lambda program, options: Bench(program, pace=1, visa_timeout=100000,
                                                       files={"sensors.conf": SENSORS}, heads="AB")))
