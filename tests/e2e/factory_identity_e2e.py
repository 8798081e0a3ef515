#!/usr/bin/python3
"""A factory-new instrument's identity, end to end with PyVISA.

    factory_identity_e2e.py DUOFW

Starts DUOFW on a fresh state folder: *IDN?, SERVice:SNUMber? and *OPT?
answer with PyVISA's query (text, no decoding error), the serial number in
*IDN? is the one SERVice:SNUMber? reads, and the option string is quoted
printable text.  A fresh folder with a factory.conf gives the meter that
file's serial number and options; one whose factory.conf is not sound
starts nothing and says which line is wrong.  Exit 77 (skipped) when PyVISA
or pyvisa-py is not installed.
"""
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from duofw_session import RAW, SKIP, check, failures, open_answering, pyvisa  # noqa: E402
from duofw_process import Duofw  # noqa: E402


def identity(program, state_dir):
    """(*IDN? fields, SERV:SNUM?, *OPT?) of duofw started on `state_dir`."""
    fw = Duofw(program, [RAW], state_dir=state_dir)
    rm = pyvisa.ResourceManager("@py")
    try:
        check("the network's power-up restart completes", fw.wait_for_line("Restart network is completed."),
              fw.text()[-2000:])
        inst = open_answering(rm, fw.port(RAW), fw)
        if inst is None:
            check("duofw answers on its raw socket", False, fw.text()[-2000:])
            return None
        try:
            return inst.query("*IDN?").strip().split(","), inst.query("SERV:SNUM?").strip(), \
                inst.query("*OPT?").strip()
        except Exception as e:  # a decoding error is a failure, not a crash
            check("the identity queries answer text", False, f"{type(e).__name__}: {e}")
            return None
        finally:
            inst.close()
    finally:
        rm.close()
        problems = fw.stop()
        check("SIGTERM ends duofw cleanly", not problems, "\n".join(problems))
        fw.close()


def fresh(factory_conf=None):
    folder = tempfile.mkdtemp(prefix="duofw-factory-")
    if factory_conf is not None:
        with open(os.path.join(folder, "factory.conf"), "w") as f:
            f.write(factory_conf)
    return folder


def printable(text):
    return len(text) > 0 and all(" " <= c <= "~" for c in text)


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    if pyvisa is None:
        print("SKIP: PyVISA with pyvisa-py is not installed")
        return SKIP
    program = sys.argv[1]
    folders = []
    try:
        folders.append(fresh())
        got = identity(program, folders[-1])
        if got is not None:
            idn, serial, options = got
            check("*IDN? has four fields", len(idn) == 4, idn)
            check("a fresh meter has a serial number", len(idn) == 4 and printable(idn[2]), idn)
            check("SERV:SNUM? reads the one of *IDN?", len(idn) == 4 and serial == idn[2], (serial, idn))
            check("*OPT? answers quoted text", len(options) > 2 and options[0] == options[-1] == '"'
                  and printable(options[1:-1]), options)

        folders.append(fresh("# bench meter 3\nserial_number = QA12345678\noptions = 001,002\n"))
        got = identity(program, folders[-1])
        if got is not None:
            idn, serial, options = got
            check("*IDN? carries factory.conf's serial number", idn[2:3] == ["QA12345678"], idn)
            check("so does SERV:SNUM?", serial == "QA12345678", serial)
            check("*OPT? answers factory.conf's options", options == '"001,002"', options)

        folders.append(fresh("serial_number = QA12345678\nserial = 7\n"))
        proc = subprocess.run([program, "--state-dir", folders[-1], "--port-offset", "0", "--clock", "simulated"],
                              stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=60)
        check("an unsound factory.conf starts nothing", proc.returncode not in (0, None), proc.returncode)
        check("and says which line is wrong", 'factory.conf line 2: unknown key "serial"' in proc.stderr,
              proc.stderr[-2000:])
    finally:
        for folder in folders:
            shutil.rmtree(folder, ignore_errors=True)
    print("failed: " + ", ".join(failures) if failures else "all checks passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
