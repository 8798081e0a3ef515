#!/usr/bin/python3
"""End-to-end check of the CALCulate, UNIT and FORMat commands (and the unit
of a ratio's expected value in CONFigure?) over the raw SCPI socket with
PyVISA (pyvisa-py backend).

    calculate_e2e.py DUOFW

Starts DUOFW with a fresh state folder and a port offset of its own, talks to
TCPIP0::127.0.0.1::<5025+offset>::SOCKET, and stops the program by its pid;
exit 77 (skipped) when PyVISA or pyvisa-py is not installed.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from duo_e2e.bench import Bench  # noqa: E402
from duo_e2e.cases import Cases, check  # noqa: E402
from duo_e2e.instrument import RAW  # noqa: E402
from duo_e2e.scpi import error_texts, next_error, until, visa_or_skip  # noqa: E402

visa_or_skip()
CASES = Cases()

UNITS = ("W", "DBM", "DBEXW", "DBPEW", "DBTW", "DBGW", "DBMAW", "DBKW", "DBW", "DBMW",
         "DBUW", "DBNW", "DBPW", "DBFW", "DBAW")


def no_error_on_the_way(inst):
    seen = error_texts(inst)
    check("no error on the way", seen == [], seen)
    check("never not implemented", all(not e.startswith("-200,") for e in seen), seen)


@CASES.case("units")
def units(bench):
    inst = bench.visa()
    inst.write("*CLS")
    for unit in UNITS:
        inst.write("UNIT1:POW %s" % unit)
        check("UNIT1:POW %s reads back" % unit, inst.query("UNIT1:POW?").strip() == unit)
    inst.write("UNIT1:POW:RAT DB")
    check("UNIT1:POW:RAT DB stores DBM", inst.query("UNIT1:POW?").strip() == "DBM")
    no_error_on_the_way(inst)


@CASES.case("a limit in the window's unit")
def limit_units(bench):
    inst = bench.visa()
    # A limit takes the window's own unit (its table has no other spelling): dBm here.
    inst.write("CALC1:LIM:LOW -20")
    check("lower limit in dBm", inst.query("CALC1:LIM:LOW?").strip() == "-2.00000000E+001")
    inst.write("UNIT1:POW W")
    check("lower limit in W", inst.query("CALC1:LIM:LOW?").strip() == "+1.00000000E-005")
    inst.write("UNIT1:POW DBM")
    no_error_on_the_way(inst)


@CASES.case("expressions")
def expressions(bench):
    inst = bench.visa()
    inst.write('CALC1:MATH "(SENS1/SENS2)"')
    check("expression reads back", inst.query("CALC1:MATH?").strip() == '"(SENS1/SENS2)"')
    inst.write('CALC1:MATH "(sens1)"')
    check("lower case refused", next_error(inst)[0] == -224)
    check("old expression kept", inst.query("CALC1:MATH?").strip() == '"(SENS1/SENS2)"')
    catalog = inst.query("CALC:MATH:CAT?").strip().split(",")
    check("catalog of 36 quoted entries", len(catalog) == 36 and all(e.startswith('"') and e.endswith('"')
                                                                     for e in catalog), catalog)
    inst.write('CALC1:MATH "(SENS1)"')
    no_error_on_the_way(inst)


@CASES.case("gain and relative")
def gain_and_relative(bench):
    inst = bench.visa()
    inst.write("CALC1:GAIN -3 DB")
    check("gain reads back", inst.query("CALC1:GAIN?").strip() == "-3.00000000E+000")
    inst.write("CALC1:REL:AUTO ON")
    check("relative AUTO ON refused", next_error(inst)[0] == -224)
    check("relative AUTO answers 0", inst.query("CALC1:REL:AUTO?").strip() == "0")


@CASES.case("the limit test")
def limit_test(bench):
    inst = bench.visa()
    # The first start's Kesto head on A measures -10 dBm: above an upper limit of -15 dBm.
    inst.write("CALC1:LIM:UPP -15")
    inst.write("CALC1:LIM:STAT ON")
    until(lambda: inst.query("CALC1:LIM:FAIL?").strip() == "1", 30)
    check("the limit test fails", inst.query("CALC1:LIM:FAIL?").strip() == "1")
    check("failures are counted", int(inst.query("CALC1:LIM:FCO?")) > 0)
    check("window 1 over its upper limit", int(inst.query("STAT:OPER:ULF:COND?")) & 8 != 0,
          inst.query("STAT:OPER:ULF:COND?"))
    inst.write("CALC1:LIM:CLE:AUTO ONCE")
    # (It reads 1 until the next result, which the running head brings at once.)
    until(lambda: inst.query("CALC1:LIM:CLE:AUTO?").strip() == "0", 30)
    check("CLE:AUTO ONCE reads 0 after the next result", inst.query("CALC1:LIM:CLE:AUTO?").strip() == "0")
    inst.write("CALC1:LIM:STAT OFF")
    no_error_on_the_way(inst)


@CASES.case("instances and clearing")
def clearing(bench):
    inst = bench.visa()
    inst.write("CALC5:LIM:FAIL?")
    check("CALC5 refused", next_error(inst)[0] in (-113, -114))
    inst.write("CALC1:LIM:CLE")
    check("FAIL? after clearing", inst.query("CALC1:LIM:FAIL?").strip() == "0")
    check("FCO? after clearing", int(inst.query("CALC1:LIM:FCO?")) == 0)


@CASES.case("formats")
def formats(bench):
    inst = bench.visa()
    inst.write("FORM REAL")
    check("FORM REAL reads back", inst.query("FORM?").strip() == "REAL")
    inst.write("FORM:BORD SWAP")
    check("FORM:BORD SWAP reads back", inst.query("FORM:BORD?").strip() == "SWAP")
    inst.write("FORM ASC")
    no_error_on_the_way(inst)


@CASES.case("a ratio's expected value")
def ratio(bench):
    inst = bench.visa()
    # The expected value of a ratio is answered in the ratio unit: percent
    # under W, dB otherwise, where a ratio of 0 is minus infinity.
    inst.write("UNIT1:POW W")
    inst.write("CONF1:RAT 0,DEF,(@1),(@2)")
    answer = inst.query("CONF1?").strip()
    check("a ratio of 0 answers 0 %", answer == '"POW:AC:RAT +0.00000000E+000,+3,(@1),(@2)"', answer)
    inst.write("UNIT1:POW DBM")
    answer = inst.query("CONF1?").strip()
    check("a ratio of 0 answers minus infinity in dB", answer == '"POW:AC:RAT -9.9E37,+3,(@1),(@2)"', answer)
    inst.write("CONF1 DEF,DEF,(@1)")
    no_error_on_the_way(inst)


if __name__ == "__main__":
    sys.exit(CASES.main(lambda program, options: Bench(program, ports=(RAW,))))
