"""The measurement queries end to end over the raw socket with PyVISA: the
built duofw (its simulated kesto head on channel A at -10 dBm, 50 MHz, the
start-up default) answers FETCh? with the head's power in dBm (and, where
UNIT and FORMat are bound, in watts as ASCii and REAL, and as empty items
under NULL_FORMAT), refuses the
malformed forms of MEASure?, READ? and FETCh?, refuses INITiate while the
channel initiates continuously, keeps reading after ABORt, and takes a
bus-triggered single measurement (TRIGger:SOURce BUS, INITiate,
TRIGger:IMMediate, *OPC?) with the refusals around it (a second INITiate,
READ?, *TRG on HOLD), reads through MEASure? and READ?, follows the head's
input when sensors.conf changes it, and reads relative to a reference and
against an upper limit.

    measure_e2e.py <path of duofw>

Exit 77 (skipped) when PyVISA or pyvisa-py is not installed.
"""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from duo_e2e.bench import Bench  # noqa: E402
from duo_e2e.cases import Cases, check  # noqa: E402
from duo_e2e.instrument import replace_file  # noqa: E402
from duo_e2e.scpi import errors, until, visa_or_skip  # noqa: E402

visa_or_skip()
CASES = Cases()
WATTS = 1.0e-4   # -10 dBm
WATTS_TOLERANCE = 0.0046


def near(text, expected, tolerance):
    try:
        v = float(text)
    except ValueError:
        return False
    return abs(v - expected) <= tolerance


def set_input_a(bench, dbm, hertz):
    """Channel A's simulated kesto head at `dbm` and `hertz` (sensors.conf)."""
    replace_file(os.path.join(bench.state_dir, "sensors.conf"),
                 f"[A]\nhead = kesto\npower = {dbm}\nfrequency = {hertz}\n")


def settles_at(inst, dbm):
    """FETC1? reads `dbm` within 0.02 dB before a minute has passed."""
    return until(lambda: near(inst.query("FETC1?").strip(), dbm, 0.02))


@CASES.case("FETCh? in dBm and in watts")
def fetch(bench):
    inst = bench.visa()
    inst.write("*CLS")
    # The window's unit at power-up is dBm.
    answer = inst.query("FETC1?").strip()
    check("FETC1? reads -10 dBm", near(answer, -10.0, 0.02), repr(answer))
    check("FETC1? is NR3 of 16 characters", len(answer) == 16, repr(answer))
    check("no errors from the reading", errors(inst) == [], "")

    inst.write("UNIT1:POW W")
    if errors(inst) == []:
        answer = inst.query("FETC1?").strip()
        check("FETC1? reads 1e-4 W", near(answer, WATTS, WATTS * WATTS_TOLERANCE), repr(answer))
        check("FETC1? in watts is NR3 of 16 characters", len(answer) == 16, repr(answer))
        inst.write("FORM REAL")
        inst.write("FORM:BORD SWAP")
        if errors(inst) == []:
            inst.write("FETC1?")
            raw = inst.read_bytes(9)
            check("REAL SWAPped gives 8 bytes and the line feed", raw[-1:] == b"\n", repr(raw))
            value = struct.unpack("<d", raw[:8])[0]
            check("REAL SWAPped value is the reading", abs(value - WATTS) <= WATTS * WATTS_TOLERANCE,
                  repr(value))
            inst.write("FORM ASC")
            inst.write("FORM:BORD NORM")
        else:
            print("note: FORMat not bound here, the REAL reading is left out")
        inst.write("UNIT1:POW DBM")
        errors(inst)
    else:
        print("note: UNIT:POWer not bound here, the readings in watts are left out")
        inst.write("UNIT1:POW DBM")  # stored even where its hook is not bound
        errors(inst)


@CASES.case("NULL_FORMAT")
def null_format(bench):
    inst = bench.visa()
    # FORMat NULL_FORMAT: a reading is an empty item, its neighbours
    # in the same message are answered as ever.
    inst.write("FORM NULL_FORMAT")
    check("FORM NULL_FORMAT is taken", errors(inst) == [], "")
    answer = inst.query("FORM?").strip()
    check("FORM? answers NULL_FORMAT", answer == "NULL_FORMAT", repr(answer))
    answer = inst.query("FETC1?;*OPC?").strip()
    check("FETC1? under NULL_FORMAT is an empty item", answer == ";+1", repr(answer))
    answer = inst.query("FETC1?")
    check("FETC1? alone answers an empty line", answer.strip() == "", repr(answer))
    inst.write("FORM ASC")
    answer = inst.query("FETC1?").strip()
    check("FORM ASC reads -10 dBm again", near(answer, -10.0, 0.02), repr(answer))
    check("no errors from NULL_FORMAT", errors(inst) == [], "")


@CASES.case("refused forms")
def refused(bench):
    inst = bench.visa()
    # Refused before anything is measured or changed.
    for command, expected in (("MEAS? DEF,DEF,(@1),(@2)", [-224]), ("MEAS:DIFF? DEF,DEF,(@1)", [-109]),
                              ("READ1? DEF,4", [-221]), ("FETC1? DEF,DEF,(@1),(@2)", [-224])):
        inst.write(command)
        check(f"{command} gives {expected[0]}", errors(inst) == expected, "")


@CASES.case("continuous initiation")
def continuous(bench):
    inst = bench.visa()
    # Continuous initiation refuses a single one; ABORt and the
    # window keeps reading.
    inst.write("INIT1")
    check("INIT1 while continuous gives -213", errors(inst) == [-213], "")
    inst.write("ABOR1")
    check("ABOR1 is taken", errors(inst) == [], "")
    answer = inst.query("INIT:CONT:ALL?").strip()
    check("INIT:CONT:ALL? answers 1 with A and B continuous", answer == "1", repr(answer))
    answer = inst.query("FETC1?").strip()
    check("FETC1? still reads -10 dBm", near(answer, -10.0, 0.02), repr(answer))


@CASES.case("a bus-triggered measurement")
def bus_trigger(bench):
    inst = bench.visa()
    # A bus-triggered single measurement: armed by INITiate, taken on
    # TRIGger:IMMediate and read by FETCh?; *OPC? then finds nothing
    # pending (asked while the bus trigger's measurement still runs it
    # reports a trigger deadlock, -214).
    inst.write("INIT1:CONT OFF")
    inst.write("TRIG1:SOUR BUS")
    check("TRIG1:SOUR BUS is taken", errors(inst) == [], "")
    answer = inst.query("TRIG1:SOUR?").strip()
    check("TRIG1:SOUR? answers BUS", answer == "BUS", repr(answer))
    inst.write("INIT1")
    check("the first INIT1 is taken", errors(inst) == [], "")
    inst.write("INIT1")
    found = errors(inst)
    check("a second INIT1 is ignored (-213)", found == [-213], repr(found))
    inst.write("READ1?")   # no answer: READ? cannot trigger a bus measurement
    found = errors(inst)
    check("READ1? on the bus trigger is a trigger deadlock (-214)", found == [-214], repr(found))
    inst.write("TRIG1:IMM")
    answer = inst.query("FETC1?").strip()
    check("FETC1? after TRIG1:IMM reads -10 dBm", near(answer, -10.0, 0.02), repr(answer))
    answer = inst.query("*OPC?").strip()
    check("*OPC? then answers 1", answer in ("1", "+1"), repr(answer))
    found = errors(inst)
    check("the bus-triggered measurement gives no error", found == [], repr(found))
    # On HOLD only TRIGger:IMMediate fires, *TRG is ignored.
    inst.write("TRIG1:SOUR HOLD")
    inst.write("INIT1")
    inst.write("*TRG")
    found = errors(inst)
    check("*TRG on HOLD is ignored (-211)", found == [-211], repr(found))
    inst.write("TRIG1:IMM")
    answer = inst.query("FETC1?").strip()
    check("TRIG1:IMM on HOLD measures -10 dBm", near(answer, -10.0, 0.02), repr(answer))
    inst.write("TRIG1:SOUR IMM")
    inst.write("INIT1:CONT ON")


@CASES.case("MEASure? and READ?")
def measure_read(bench):
    inst = bench.visa()
    # MEASure? and READ? take a reading of their own.  MEASure?
    # configures, which leaves the channel initiated once, as READ?
    # needs (while it initiates continuously READ? is ignored, -213).
    for query in ("MEAS1?", "READ1?"):
        answer = inst.query(query).strip()
        check(f"{query} reads -10 dBm", near(answer, -10.0, 0.02), repr(answer))
    check("READ? and MEASure? give no error", errors(inst) == [], "")
    inst.write("INIT1:CONT ON")


@CASES.case("a changing input")
def changing_input(bench):
    inst = bench.visa()
    # The input changes under a running channel: at 1 GHz, with the
    # meter's frequency set to it, the head reads -10 dBm, and once
    # sensors.conf gives -20 dBm the readings follow.
    inst.write("SENS1:FREQ 1e9")
    check("SENS1:FREQ 1e9 is taken", errors(inst) == [], "")
    set_input_a(bench, -10, 1e9)
    check("FETC1? reads -10 dBm at 1 GHz", settles_at(inst, -10.0), repr(inst.query("FETC1?")))
    set_input_a(bench, -20, 1e9)
    check("FETC1? follows the input to -20 dBm", settles_at(inst, -20.0), repr(inst.query("FETC1?")))


@CASES.case("relative and limit")
def relative_limit(bench):
    inst = bench.visa()
    # A relative reading taken at -10 dBm, then -13 dBm in: 3 dB down.
    set_input_a(bench, -10, 1e9)
    check("back at -10 dBm", settles_at(inst, -10.0), repr(inst.query("FETC1?")))
    # The reference is taken before the input changes.
    inst.query("CALC1:REL:AUTO ONCE;*OPC?")
    set_input_a(bench, -13, 1e9)
    check("FETC1? reads -13 dBm", settles_at(inst, -13.0), repr(inst.query("FETC1?")))
    answer = inst.query("FETC1:REL?").strip()
    check("FETC1:REL? reads -3 dB", near(answer, -3.0, 0.03), repr(answer))
    # An upper limit of -12 dBm passes -13 dBm and fails -10 dBm.
    inst.write("CALC1:REL:STAT OFF")
    inst.write("CALC1:LIM:UPP -12")
    inst.write("CALC1:LIM:STAT ON")
    check("the limit is set", errors(inst) == [], "")
    answer = inst.query("CALC1:LIM:FAIL?").strip()
    check("-13 dBm passes the limit", answer == "0", repr(answer))
    set_input_a(bench, -10, 1e9)
    check("-10 dBm fails it", until(lambda: inst.query("CALC1:LIM:FAIL?").strip() == "1"),
          repr(inst.query("CALC1:LIM:FAIL?")))
    inst.write("CALC1:LIM:STAT OFF")
    check("no errors at the end", errors(inst) == [], "")


if __name__ == "__main__":
    sys.exit(CASES.main(lambda program, options: Bench(program, visa_timeout=100000, heads="A")))
