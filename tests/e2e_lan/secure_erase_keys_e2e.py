#!/usr/bin/python3
"""The secure erase from the front panel's service menu.

    secure_erase_keys_e2e.py DUOFW

Starts DUOFW on a fresh state folder; over PyVISA on the raw socket *SAV 3
stores a register and a file is put in the flash folder.  The key command
walks 68 (System), 78 (its second page), 75 (Service) and 76 (Secure
Erase); its Cancel (73) erases nothing.  Entered again, its Confirm (74)
erases as SERV:SEC:ERAS does: the flash folder's files, the register
included, are gone and the frequency is back at its default.
"""
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from duo_e2e.bench import Bench  # noqa: E402
from duo_e2e.cases import Cases, check  # noqa: E402
from duo_e2e.instrument import RAW  # noqa: E402
from duo_e2e.panel import keys  # noqa: E402
from duo_e2e.scpi import set_up, visa_or_skip  # noqa: E402

visa_or_skip()

CASES = Cases()
TO_SECURE_ERASE = (68, 78, 75, 76)
# The erase formats the flash volume again: a bound far above what it needs
# under the sanitizers on two loaded cores.
ERASE_SECONDS = 300


def flash_files(bench):
    folder = os.path.join(bench.state_dir, "tffs")
    return {os.path.relpath(os.path.join(d, f), folder) for d, _, names in os.walk(folder) for f in names}


def gone(bench, names):
    """True once none of `names` is left in the flash folder (the erase runs
    in the front panel's task, after the key command has answered)."""
    deadline = time.monotonic() + ERASE_SECONDS
    while flash_files(bench) & names:
        if time.monotonic() > deadline:
            return False
        time.sleep(0.2)
    return True


def settled(inst, query, expected):
    """The answer once it is `expected`, or the last one at the bound: the
    state comes back after the files have gone, still in the panel's task."""
    deadline = time.monotonic() + ERASE_SECONDS
    kept, inst.timeout = inst.timeout, ERASE_SECONDS * 1000
    try:
        while True:
            answer = inst.query(query).strip()
            if answer == expected or time.monotonic() > deadline:
                return answer
            time.sleep(0.2)
    finally:
        inst.timeout = kept


@CASES.case("Cancel erases nothing, Confirm erases as SERV:SEC:ERAS")
def secure_erase(bench):
    inst = bench.visa()
    default = inst.query("SENS:FREQ?").strip()
    set_up(inst, "SENS:FREQ 777MHZ;*SAV 3")
    inst.query("*OPC?")
    bench.write(os.path.join("tffs", "keep.txt"), "gone after the erase\n")
    before = flash_files(bench)
    check("the register and the file are in the flash folder", len(before) >= 2, before)
    keys(inst, TO_SECURE_ERASE + (73,))
    check("Cancel erases nothing", flash_files(bench) >= before, flash_files(bench))
    keys(inst, (73, 73, 73, 73))   # back to the first menus, whatever the walk left
    # The erase starts in the panel's task as the keys are taken and may
    # hold the *OPC? after them for as long as it runs.
    kept, inst.timeout = inst.timeout, ERASE_SECONDS * 1000
    try:
        keys(inst, TO_SECURE_ERASE + (74,))
    finally:
        inst.timeout = kept
    check("Confirm erases the flash folder's files", gone(bench, before), flash_files(bench))
    frequency = settled(inst, "SENS:FREQ?", default)
    check("the frequency is back at its default", frequency == default, (frequency, default))


if __name__ == "__main__":
    sys.exit(CASES.main(lambda program, options: Bench(program, ports=(RAW,), heads="A")))
