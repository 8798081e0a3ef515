#!/usr/bin/python3
"""End-to-end check of the CALCulate, UNIT and FORMat commands (and the unit
of a ratio's expected value in CONFigure?) over the raw SCPI socket with
PyVISA (pyvisa-py backend).

    calculate_e2e.py DUOFW

Starts DUOFW with a fresh state folder and a port offset of its own, talks to
TCPIP0::127.0.0.1::<5025+offset>::SOCKET, and stops the program by its pid
(duofw_session); exit 77 (skipped) when PyVISA or pyvisa-py is not installed.
"""
import sys
import time

from duofw_session import check, error_entry, main

UNITS = ("W", "DBM", "DBEXW", "DBPEW", "DBTW", "DBGW", "DBMAW", "DBKW", "DBW", "DBMW",
         "DBUW", "DBNW", "DBPW", "DBFW", "DBAW")


def errors(inst):
    found = []
    while True:
        entry = error_entry(inst)
        if entry[0] == 0:
            return found
        found.append(entry)


def run(inst):
    inst.write("*CLS")
    seen = []
    for unit in UNITS:
        inst.write("UNIT1:POW %s" % unit)
        check("UNIT1:POW %s reads back" % unit, inst.query("UNIT1:POW?").strip() == unit)
    inst.write("UNIT1:POW:RAT DB")
    check("UNIT1:POW:RAT DB stores DBM", inst.query("UNIT1:POW?").strip() == "DBM")
    seen += errors(inst)

    # A limit takes the window's own unit (its table has no other spelling): dBm here.
    inst.write("CALC1:LIM:LOW -20")
    check("lower limit in dBm", inst.query("CALC1:LIM:LOW?").strip() == "-2.00000000E+001")
    inst.write("UNIT1:POW W")
    check("lower limit in W", inst.query("CALC1:LIM:LOW?").strip() == "+1.00000000E-005")
    inst.write("UNIT1:POW DBM")
    seen += errors(inst)

    inst.write('CALC1:MATH "(SENS1/SENS2)"')
    check("expression reads back", inst.query("CALC1:MATH?").strip() == '"(SENS1/SENS2)"')
    inst.write('CALC1:MATH "(sens1)"')
    check("lower case refused", error_entry(inst)[0] == -224)
    check("old expression kept", inst.query("CALC1:MATH?").strip() == '"(SENS1/SENS2)"')
    catalog = inst.query("CALC:MATH:CAT?").strip().split(",")
    check("catalog of 36 quoted entries", len(catalog) == 36 and all(e.startswith('"') and e.endswith('"')
                                                                     for e in catalog), catalog)
    inst.write('CALC1:MATH "(SENS1)"')
    seen += errors(inst)

    inst.write("CALC1:GAIN -3 DB")
    check("gain reads back", inst.query("CALC1:GAIN?").strip() == "-3.00000000E+000")
    inst.write("CALC1:REL:AUTO ON")
    check("relative AUTO ON refused", error_entry(inst)[0] == -224)
    check("relative AUTO answers 0", inst.query("CALC1:REL:AUTO?").strip() == "0")

    # The first start's Kesto head on A measures -10 dBm: above an upper limit of -15 dBm.
    inst.write("CALC1:LIM:UPP -15")
    inst.write("CALC1:LIM:STAT ON")
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline and inst.query("CALC1:LIM:FAIL?").strip() != "1":
        time.sleep(0.2)
    check("the limit test fails", inst.query("CALC1:LIM:FAIL?").strip() == "1")
    check("failures are counted", int(inst.query("CALC1:LIM:FCO?")) > 0)
    check("window 1 over its upper limit", int(inst.query("STAT:OPER:ULF:COND?")) & 8 != 0,
          inst.query("STAT:OPER:ULF:COND?"))
    inst.write("CALC1:LIM:CLE:AUTO ONCE")
    # (It reads 1 until the next result, which the running head brings at once.)
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline and inst.query("CALC1:LIM:CLE:AUTO?").strip() != "0":
        time.sleep(0.2)
    check("CLE:AUTO ONCE reads 0 after the next result", inst.query("CALC1:LIM:CLE:AUTO?").strip() == "0")
    inst.write("CALC1:LIM:STAT OFF")
    seen += errors(inst)

    inst.write("CALC5:LIM:FAIL?")
    check("CALC5 refused", error_entry(inst)[0] in (-113, -114))
    inst.write("CALC1:LIM:CLE")
    check("FAIL? after clearing", inst.query("CALC1:LIM:FAIL?").strip() == "0")
    check("FCO? after clearing", int(inst.query("CALC1:LIM:FCO?")) == 0)

    inst.write("FORM REAL")
    check("FORM REAL reads back", inst.query("FORM?").strip() == "REAL")
    inst.write("FORM:BORD SWAP")
    check("FORM:BORD SWAP reads back", inst.query("FORM:BORD?").strip() == "SWAP")
    inst.write("FORM ASC")
    seen += errors(inst)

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
    seen += errors(inst)
    check("no error on the way", seen == [], seen)
    check("never not implemented", all(n != -200 for n, _ in seen), seen)


if __name__ == "__main__":
    sys.exit(main(run))
