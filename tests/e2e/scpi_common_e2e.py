#!/usr/bin/python3
"""End-to-end check of the common, STATus and SYSTem commands over the raw
SCPI socket with PyVISA (pyvisa-py backend).

    scpi_common_e2e.py DUOFW

Starts DUOFW with a fresh state folder and a port offset of its own, talks to
TCPIP0::127.0.0.1::<5025+offset>::SOCKET, and stops the program by its pid
(duofw_session); exit 77 (skipped) when PyVISA or pyvisa-py is not installed.
"""
import sys

from duofw_session import check, error_entry, main, read_definite_block


def block(data):
    count = str(len(data)).encode()
    return b"#" + str(len(count)).encode() + count + data


def run(inst):
    inst.write("*CLS")
    idn = inst.query("*IDN?").strip().split(",")
    check("*IDN? has four fields", len(idn) == 4, idn)
    check("*IDN? maker and model", idn[:2] == ["Corvane Technologies", "K2204A"], idn)

    inst.write("*ESE 255")
    check("*ESE 255 reads back", int(inst.query("*ESE?")) == 255)

    inst.query("*ESR?")
    inst.write("NOSUCH:HEADer")
    check("undefined header sets ESR bit 5", int(inst.query("*ESR?")) == 32)
    check("*ESR? clears", int(inst.query("*ESR?")) == 0)
    inst.write("*CLS")

    for _ in range(31):
        inst.write("NOSUCH:HEADer")
    entries = [error_entry(inst) for _ in range(30)]
    check("30 queued entries", all(n != 0 for n, _ in entries), entries)
    check("last entry is -350", entries[-1][0] == -350, entries[-1])
    check("queue then empty", error_entry(inst)[0] == 0)

    inst.write("NOSUCH:HEADer")
    inst.write("*CLS")
    check("*CLS empties the queue", error_entry(inst)[0] == 0)

    inst.write("*SAV 15")
    check("*SAV 15 refused", error_entry(inst)[0] in (-222, -224))

    inst.write("STAT:OPER:ENAB 65535")
    check("STAT:OPER:ENAB 65535 reads 32767", int(inst.query("STAT:OPER:ENAB?")) == 32767)

    inst.write("*SRE 16")
    sre = int(inst.query("*SRE?"))
    inst.write("STAT:QUES:NTR 4")
    inst.write("STAT:PRES")
    check("STAT:PRES restores the transition filters", int(inst.query("STAT:QUES:NTR?")) == 0)
    check("STAT:PRES leaves *SRE", int(inst.query("*SRE?")) == sre)

    header, data = read_definite_block(inst, "*LRN?")
    check("*LRN? answers a SYST:SET block", header.strip() == b":SYST:SET", header)
    inst.write_raw(b":SYST:SET " + block(data) + b"\n")
    check("learn block sent back is taken", error_entry(inst)[0] == 0)
    inst.write_raw(b":SYST:SET " + block(data[:-1]) + b"\n")
    check("block one byte short gives -161", error_entry(inst)[0] == -161)

    for text in ("256.1.1.1", "1.1.1"):
        inst.write('SYST:COMM:LAN:ADDR "%s"' % text)
        check("address %s refused" % text, error_entry(inst)[0] == -232)
    inst.write('SYST:COMM:LAN:ADDR "010.1.1.1"')
    check("address 010.1.1.1 taken", error_entry(inst)[0] == 0)
    for code, number in ((64, -222), (99, -222), (65, 0)):
        inst.write("SYST:KEY %d" % code)
        check("SYST:KEY %d" % code, error_entry(inst)[0] == number)


if __name__ == "__main__":
    sys.exit(main(run))
