#!/usr/bin/python3
"""End-to-end check of the common, STATus and SYSTem commands over the raw
SCPI socket with PyVISA (pyvisa-py backend).

    scpi_common_e2e.py DUOFW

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
from duo_e2e.scpi import definite_block, next_error, read_block, visa_or_skip  # noqa: E402

visa_or_skip()
CASES = Cases()


def first_error(inst):
    return next_error(inst)[0]


@CASES.case("identity")
def identity(bench):
    inst = bench.visa()
    inst.write("*CLS")
    idn = inst.query("*IDN?").strip().split(",")
    check("*IDN? has four fields", len(idn) == 4, idn)
    check("*IDN? maker and model", idn[:2] == ["Corvane Technologies", "K2204A"], idn)


@CASES.case("event status")
def event_status(bench):
    inst = bench.visa()
    inst.write("*ESE 255")
    check("*ESE 255 reads back", int(inst.query("*ESE?")) == 255)
    inst.query("*ESR?")
    inst.write("NOSUCH:HEADer")
    check("undefined header sets ESR bit 5", int(inst.query("*ESR?")) == 32)
    check("*ESR? clears", int(inst.query("*ESR?")) == 0)
    inst.write("*CLS")


@CASES.case("error queue")
def error_queue(bench):
    inst = bench.visa()
    for _ in range(31):
        inst.write("NOSUCH:HEADer")
    entries = [first_error(inst) for _ in range(30)]
    check("30 queued entries", all(n != 0 for n in entries), entries)
    check("last entry is -350", entries[-1] == -350, entries[-1])
    check("queue then empty", first_error(inst) == 0)
    inst.write("NOSUCH:HEADer")
    inst.write("*CLS")
    check("*CLS empties the queue", first_error(inst) == 0)


@CASES.case("registers and status")
def registers_and_status(bench):
    inst = bench.visa()
    inst.write("*SAV 15")
    check("*SAV 15 refused", first_error(inst) in (-222, -224))
    inst.write("STAT:OPER:ENAB 65535")
    check("STAT:OPER:ENAB 65535 reads 32767", int(inst.query("STAT:OPER:ENAB?")) == 32767)
    inst.write("*SRE 16")
    sre = int(inst.query("*SRE?"))
    inst.write("STAT:QUES:NTR 4")
    inst.write("STAT:PRES")
    check("STAT:PRES restores the transition filters", int(inst.query("STAT:QUES:NTR?")) == 0)
    check("STAT:PRES leaves *SRE", int(inst.query("*SRE?")) == sre)


@CASES.case("learn block")
def learn_block(bench):
    inst = bench.visa()
    header, data = read_block(inst, "*LRN?")
    check("*LRN? answers a SYST:SET block", header.strip() == b":SYST:SET" and data is not None, header)
    inst.write_raw(b":SYST:SET " + definite_block(data) + b"\n")
    check("learn block sent back is taken", first_error(inst) == 0)
    inst.write_raw(b":SYST:SET " + definite_block(data[:-1]) + b"\n")
    check("block one byte short gives -161", first_error(inst) == -161)


@CASES.case("LAN address and keys")
def address_and_keys(bench):
    inst = bench.visa()
    for text in ("256.1.1.1", "1.1.1"):
        inst.write('SYST:COMM:LAN:ADDR "%s"' % text)
        check("address %s refused" % text, first_error(inst) == -232)
    inst.write('SYST:COMM:LAN:ADDR "010.1.1.1"')
    check("address 010.1.1.1 taken", first_error(inst) == 0)
    for code, number in ((64, -222), (99, -222), (65, 0)):
        inst.write("SYST:KEY %d" % code)
        check("SYST:KEY %d" % code, first_error(inst) == number)


if __name__ == "__main__":
    sys.exit(CASES.main(lambda program, options: Bench(program, ports=(RAW,), heads="A")))
