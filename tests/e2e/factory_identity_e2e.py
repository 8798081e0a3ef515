#!/usr/bin/python3
"""A factory-new instrument's identity, end to end with PyVISA.

    factory_identity_e2e.py DUOFW

Starts DUOFW on a fresh state folder: *IDN?, SERVice:SNUMber? and *OPT?
answer with PyVISA's query (text, no decoding error), the serial number in
*IDN? is the one SERVice:SNUMber? reads, and the option string is quoted
printable text.  A fresh folder with a factory.conf gives the meter that
file's serial number and options; one whose factory.conf is not sound
starts nothing and says which line is wrong.  A fresh meter's console
names no fault it does not have: the factory GPIB address is stored, the
flash format logs no percentages and no web server is said to run.  Exit 77 (skipped) when PyVISA
or pyvisa-py is not installed.
"""
import os
import subprocess
import sys
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from duo_e2e.bench import Bench  # noqa: E402
from duo_e2e.cases import Cases, check  # noqa: E402
from duo_e2e.instrument import RAW, RESTARTING  # noqa: E402
from duo_e2e.scpi import visa_or_skip  # noqa: E402

visa_or_skip()
CASES = Cases()


def identity(program, factory_conf=None):
    """(*IDN? fields, SERV:SNUM?, *OPT?) of duofw started on a fresh state
    folder (with `factory_conf` as its factory.conf)."""
    bench = Bench(program, ports=(RAW,), files={} if factory_conf is None else {"factory.conf": factory_conf})
    try:
        inst = bench.visa()
        # A decoding error raises: a failure of the case, not a crash.
        return inst.query("*IDN?").strip().split(","), inst.query("SERV:SNUM?").strip(), inst.query("*OPT?").strip()
    finally:
        bench.close()


def printable(text):
    return len(text) > 0 and all(" " <= c <= "~" for c in text)


@CASES.case("a fresh meter")
def fresh(program):
    idn, serial, options = identity(program)
    check("*IDN? has four fields", len(idn) == 4, idn)
    check("a fresh meter has a serial number", len(idn) == 4 and printable(idn[2]), idn)
    check("SERV:SNUM? reads the one of *IDN?", len(idn) == 4 and serial == idn[2], (serial, idn))
    check("*OPT? answers quoted text", len(options) > 2 and options[0] == options[-1] == '"'
          and printable(options[1:-1]), options)


def web_status(port):
    """The status of the web server's answer to GET /, None without one."""
    try:
        with urllib.request.urlopen("http://127.0.0.1:%d/" % port, timeout=30) as answer:
            return answer.status
    except OSError:
        return None


@CASES.case("a fresh meter's console names no fault")
def fresh_console(program):
    bench = Bench(program, ports=(RAW,))
    try:
        inst = bench.visa()
        address = inst.query("SYST:COMM:GPIB:ADDR?").strip()
        web = web_status(bench.fw.port(80))
        text = bench.fw.text()
    finally:
        bench.close()
    check("the factory GPIB address, 15", address.lstrip("+") == "15", address)
    check("no bad stored GPIB address logged", "Bad value in EEPROM" not in text)
    progress = [line for line in text.splitlines() if "TFFS::Format()" in line]
    check("formatting the flash logs its start and end, no percentages",
          len(progress) == 2 and not any("percent" in line for line in progress), progress)
    # A first power-up's network starts once, with the factory settings, as
    # a kept start's does; the web server serves once start-up is through.
    check("the network starts once, with no restart",
          text.count("StartNetworkTask: Starting network ....") == 1 and RESTARTING not in text)
    check("the web server answers", web == 200, web)


@CASES.case("a factory.conf")
def factory_conf(program):
    idn, serial, options = identity(program, "# bench meter 3\nserial_number = QA12345678\noptions = 001,002\n")
    check("*IDN? carries factory.conf's serial number", idn[2:3] == ["QA12345678"], idn)
    check("so does SERV:SNUM?", serial == "QA12345678", serial)
    check("*OPT? answers factory.conf's options", options == '"001,002"', options)


@CASES.case("an unsound factory.conf")
def unsound(program):
    bench = Bench(program, files={"factory.conf": "serial_number = QA12345678\nserial = 7\n"})
    try:
        proc = subprocess.run([program, "--state-dir", bench.state_dir, "--port-offset", "0", "--clock", "simulated"],
                              stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=60)
    finally:
        bench.close()
    check("an unsound factory.conf starts nothing", proc.returncode not in (0, None), proc.returncode)
    check("and says which line is wrong", 'factory.conf line 2: unknown key "serial"' in proc.stderr,
          proc.stderr[-2000:])


if __name__ == "__main__":
    sys.exit(CASES.main())
