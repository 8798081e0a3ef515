#!/usr/bin/python3
"""End-to-end check of the command set over the raw SCPI socket with PyVISA:
settings stored and answered, units converted, instance ranges, the help
listings (the main tree's and the DIAGnostic subtree's), and an unbuilt
handler that answers nothing.

    command_set_e2e.py DUOFW

Starts DUOFW with a fresh state folder; exit 77 (skipped) without PyVISA.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from duo_e2e.bench import Bench  # noqa: E402
from duo_e2e.cases import Cases, check  # noqa: E402
from duo_e2e.instrument import RAW  # noqa: E402
from duo_e2e.scpi import errors, next_error, read_block, visa_or_skip  # noqa: E402

visa_or_skip()
CASES = Cases()


@CASES.case("settings")
def settings(bench):
    inst = bench.visa()
    inst.write("*CLS")
    # Both channels run on IMMediate: the shared trigger settings have no
    # master channel, and the delay stays the one the channels use.
    inst.write("TRIG:DEL 0.01")
    check("TRIG:DEL 0.01 without a signal source gives -221", next_error(inst)[0] == -221)
    errors(inst)  # set hooks not built yet report -200
    check("TRIG:DEL? keeps the delay", inst.query("TRIG:DEL?").strip() == "+0.00000000E+000")

    relative = inst.query("CALC:REL:STAT?").strip()
    inst.write("UNIT:POW DBM")
    errors(inst)
    check("UNIT:POW DBM reads back", inst.query("UNIT:POW?").strip() == "DBM")
    check("UNIT:POW leaves CALC:REL:STAT", inst.query("CALC:REL:STAT?").strip() == relative)

    inst.write("SENS:FREQ 1GHZ")
    check("SENS:FREQ 1GHZ taken", next_error(inst)[0] == 0)
    check("SENS:FREQ 1GHZ reads back", inst.query("SENS:FREQ?").strip() == "+1.00000000E+009")

    inst.write("CALC:GAIN -3DB")
    numbers = errors(inst)
    check("CALC:GAIN -3DB converted, not refused", -222 not in numbers, numbers)


@CASES.case("instances and version")
def instances(bench):
    inst = bench.visa()
    inst.write("CAL3:AUTO?")
    check("CAL3:AUTO? is an undefined header", next_error(inst)[0] == -113)
    check("SYST:VERS? answers 1996.0", inst.query("SYST:VERS?").strip() == "1996.0")


@CASES.case("help listings")
def help_listings(bench):
    inst = bench.visa()
    listing = read_block(inst, "SYST:HELP:HEAD?")[1].decode("latin-1").splitlines()
    check("SYST:HELP:HEAD? lists headers", len(listing) > 300, len(listing))
    check("SYST:HELP:HEAD? lists no :DIAGnostic header",
          not any(line.upper().startswith(":DIAG") for line in listing))
    diag = read_block(inst, "DIAG:HELP:HEAD?")[1].decode("latin-1").splitlines()
    check("DIAG:HELP:HEAD? lists the DIAGnostic headers", len(diag) > 200, len(diag))
    others = [line for line in diag if line and not line.upper().startswith(":DIAG")]
    check("DIAG:HELP:HEAD? lists DIAGnostic headers only", not others, others[:3])
    check("DIAG:HELP:HEAD? lists its own header", any("HELP:HEAD" in line.upper() for line in diag))


# Every command has its handler now; the last to come, the identification
# query, answers off without an error.
@CASES.case("the last query to get its handler")
def last_handler(bench):
    inst = bench.visa()
    check("LXI:IDEN? answers 0", inst.query("LXI:IDEN?").strip() == "0")
    number, text = next_error(inst)
    check("and queues no error", number == 0, (number, text))


if __name__ == "__main__":
    sys.exit(CASES.main(lambda program, options: Bench(program, ports=(RAW,))))
