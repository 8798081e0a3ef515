#!/usr/bin/python3
"""A cal-factor table edited over the raw socket outlives a restart.

    memory_tables_e2e.py DUOFW

Starts DUOFW with a fresh state folder, reads the table and register
catalogues (and the refusal of a USB sensor's that is not there), selects CUSTOM_0 and writes its
frequency and gain lists, stops it by its pid (SIGTERM), starts it again on
the same state folder and reads the lists back; a refused list in between
leaves them as they were.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from duo_e2e.bench import Bench  # noqa: E402
from duo_e2e.cases import Cases, check  # noqa: E402
from duo_e2e import save_files  # noqa: E402

CASES = Cases()
WAIT = 10  # seconds a reply may take on a loaded machine


@CASES.case("a fresh instrument's tables")
def fresh(bench):
    c = bench.raw()
    tables = c.query("MEM:CAT:TABL?\n").decode().strip()
    names = [e.split(",")[0] for e in tables.split('"')[1::2]]
    check("fresh catalogue lists the 30 tables", len(names) == 30 and names[0] == "DEFAULT"
          and names[-1] == "CUSTOM_J", tables)
    registers = c.query("MEM:STAT:CAT?\n").decode().strip()
    check("register names listed", registers.split(",")[:2] == ['"State0"', '"State1"']
          and len(registers.split(",")) == 11, registers)
    check("no error after the catalogues", c.query("SYST:ERR?\n").startswith(b"+0,"))
    check("no table file on a fresh start", not os.listdir(os.path.join(bench.state_dir, "tffs", "save", "cfTables"))
          if os.path.isdir(os.path.join(bench.state_dir, "tffs", "save", "cfTables")) else True)
    c.send(b"MEM:USB2:CAT?\n")
    check("no USB sensor on D", c.query("SYST:ERR?\n").startswith(b"-241,"))
    c.send(b'MEM:TABL:SEL "CUSTOM_0";:MEM:TABL:FREQ 1 GHZ,2 GHZ;:MEM:TABL:GAIN 99,98,97\n')
    check("lists taken", c.query("SYST:ERR?\n").startswith(b"+0,"))
    c.send(b"MEM:TABL:FREQ 2 GHZ,1 GHZ\n")
    check("descending list refused", c.query("SYST:ERR?\n").startswith(b"-220,"))
    bench.stop("first run ends cleanly")


@CASES.case("after a restart")
def restart(bench):
    c = bench.raw()
    c.send(b'MEM:TABL:SEL "CUSTOM_0"\n')
    freqs = c.query("MEM:TABL:FREQ?\n")
    check("frequencies kept", freqs == b"1.000000e+09,2.000000e+09\n", freqs)
    count = c.query("MEM:TABL:GAIN:POIN?\n")
    check("gain count kept", float(count) == 3, count)
    gains = c.query("MEM:TABL:GAIN?\n")
    check("gains kept", gains == b"9.900000e+01,9.800000e+01,9.700000e+01\n", gains)
    bench.stop("second run ends cleanly")
    check("CUSTOM_0 (table 10) has its file", os.path.exists(save_files.table_file(bench.state_dir, "cfTables", 10)))
    found = save_files.problems(bench.state_dir)
    check("every file under tffs/save is well formed", not found, "\n".join(found))


if __name__ == "__main__":
    sys.exit(CASES.main(lambda program, options: Bench(program, raw_wait=WAIT)))
