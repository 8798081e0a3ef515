#!/usr/bin/python3
"""The LAN reset from the front panel: only its Confirm writes the LAN's
factory settings, and the instrument reboots with DHCP on again.

    lan_reset_keys_e2e.py DUOFW

Starts DUOFW on a fresh state folder.  SYST:COMM:LAN:DHCP OFF is kept over
a restart (stop and start on the same state folder).  Then, over PyVISA on
the raw socket, the key command walks 68 (System), 74 (remote interfaces),
78 (their second page) and 74 (LAN Reset) to the confirmation menu, whose
Cancel (73) writes nothing (the factory settings' log line,
"defaultAddress", does not appear, and DHCP stays off).  Entered again, its
Confirm (74) writes them, closes the connection and restarts duofw, which
then answers again and reports the factory DHCP setting, on.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from duo_e2e.bench import Bench  # noqa: E402
from duo_e2e.cases import Cases, check  # noqa: E402
from duo_e2e.instrument import RAW, RESTARTED, RESTARTING, STARTED  # noqa: E402
from duo_e2e.panel import keys  # noqa: E402
from duo_e2e.scpi import visa_closed, visa_or_skip  # noqa: E402

pyvisa = visa_or_skip()

CASES = Cases()
TO_LAN_RESET = (68, 74, 78, 74)
FACTORY = "defaultAddress "
DHCP = "SYST:COMM:LAN:DHCP?"


def restarted(fw, since):
    """True once the process has started again and its network is up."""
    if not fw.wait_for_line(STARTED, 90, since):
        return False
    if RESTARTING in fw.text()[since:]:
        return fw.wait_for_line(RESTARTED, 60, since)
    return True


def closed(inst):
    """True once the instrument has closed the connection (it restarts)
    rather than answer *OPC?."""
    try:
        inst.write("*OPC?")
    except (pyvisa.errors.VisaIOError, ConnectionError, OSError):
        return True
    return visa_closed(inst, inst.timeout / 1000)


@CASES.case("DHCP off is kept over a restart")
def dhcp_kept(bench):
    inst = bench.visa()
    inst.write("SYST:COMM:LAN:DHCP OFF")
    answer = inst.query(DHCP).strip()
    check("DHCP off at once", answer == "0", answer)
    bench.stop()
    answer = bench.visa().query(DHCP).strip()
    check("DHCP still off after the restart", answer == "0", answer)


@CASES.case("Cancel writes nothing, Confirm writes the factory settings and reboots")
def lan_reset(bench):
    # The panel holds its keys while a sensor's EEPROM is read: the walks
    # begin once the bench has seen the restart's head set up.
    inst = bench.visa()
    since = len(bench.fw.text())
    keys(inst, TO_LAN_RESET + (73,))
    check("Cancel writes no factory settings", FACTORY not in bench.fw.text()[since:], bench.fw.text()[since:][-2000:])
    answer = inst.query(DHCP).strip()
    check("Cancel leaves DHCP off", answer == "0", answer)
    keys(inst, (73, 73, 73))   # back to the first menus, whatever the walk left
    since = len(bench.fw.text())
    for code in TO_LAN_RESET + (74,):
        inst.write(f"SYST:KEY {code}")
    check("Confirm closes the connection", closed(inst))
    bench.recover()
    check("Confirm writes the factory settings", FACTORY in bench.fw.text()[since:], bench.fw.text()[since:][-2000:])
    check("Confirm reboots duofw", restarted(bench.fw, since), bench.fw.text()[since:][-2000:])
    try:
        answer = bench.visa().query("*OPC?").strip()
    except Exception as e:  # noqa: BLE001  (what the client saw is the finding)
        answer = repr(e)
    check("the instrument answers after the reboot", answer.lstrip("+") == "1", answer)
    try:
        answer = bench.visa().query(DHCP).strip()
    except Exception as e:  # noqa: BLE001
        answer = repr(e)
    check("DHCP has its factory setting, on", answer == "1", answer)


if __name__ == "__main__":
    sys.exit(CASES.main(lambda program, options: Bench(program, ports=(RAW,), heads="A")))
