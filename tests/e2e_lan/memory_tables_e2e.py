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
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import save_files  # noqa: E402
from lan_e2e import RAW, check, failures, served_client, started  # noqa: E402

WAIT = 10  # seconds a reply may take on a loaded machine


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    state_dir = tempfile.mkdtemp(prefix="duofw-e2e-")
    fw = None
    try:
        fw = started(sys.argv[1], state_dir)
        c = served_client(fw.port(RAW), WAIT)
        tables = c.query("MEM:CAT:TABL?\n").decode().strip()
        names = [e.split(",")[0] for e in tables.split('"')[1::2]]
        check("fresh catalogue lists the 30 tables", len(names) == 30 and names[0] == "DEFAULT"
              and names[-1] == "CUSTOM_J", tables)
        registers = c.query("MEM:STAT:CAT?\n").decode().strip()
        check("register names listed", registers.split(",")[:2] == ['"State0"', '"State1"']
              and len(registers.split(",")) == 11, registers)
        check("no error after the catalogues", c.query("SYST:ERR?\n").startswith(b"+0,"))
        check("no table file on a fresh start", not os.listdir(os.path.join(state_dir, "tffs", "save", "cfTables"))
              if os.path.isdir(os.path.join(state_dir, "tffs", "save", "cfTables")) else True)
        c.send(b"MEM:USB2:CAT?\n")
        check("no USB sensor on D", c.query("SYST:ERR?\n").startswith(b"-241,"))
        c.send(b'MEM:TABL:SEL "CUSTOM_0";:MEM:TABL:FREQ 1 GHZ,2 GHZ;:MEM:TABL:GAIN 99,98,97\n')
        check("lists taken", c.query("SYST:ERR?\n").startswith(b"+0,"))
        c.send(b"MEM:TABL:FREQ 2 GHZ,1 GHZ\n")
        check("descending list refused", c.query("SYST:ERR?\n").startswith(b"-220,"))
        c.close()
        check("first run ends cleanly", not fw.stop(), fw.text()[-2000:])
        fw.close()

        fw = started(sys.argv[1], state_dir)
        c = served_client(fw.port(RAW), WAIT)
        c.send(b'MEM:TABL:SEL "CUSTOM_0"\n')
        freqs = c.query("MEM:TABL:FREQ?\n")
        check("frequencies kept", freqs == b"1.000000e+09,2.000000e+09\n", freqs)
        count = c.query("MEM:TABL:GAIN:POIN?\n")
        check("gain count kept", float(count) == 3, count)
        gains = c.query("MEM:TABL:GAIN?\n")
        check("gains kept", gains == b"9.900000e+01,9.800000e+01,9.700000e+01\n", gains)
        c.close()
        check("second run ends cleanly", not fw.stop(), fw.text()[-2000:])
        check("CUSTOM_0 (table 10) has its file", os.path.exists(save_files.table_file(state_dir, "cfTables", 10)))
        found = save_files.problems(state_dir)
        check("every file under tffs/save is well formed", not found, "\n".join(found))
    finally:
        if fw is not None:
            fw.close()
        shutil.rmtree(state_dir, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
