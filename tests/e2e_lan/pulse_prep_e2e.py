"""The peak-path pulse preparation end to end over the raw socket with
PyVISA: with the built duofw's simulated kesto head on channel A (-10 dBm,
the start-up default), DIAG:BIST:PEAK:PULS:PREP ON with the sensor
connected and then OFF leave the saved settings (*LRN?) as they were except
the peak zeros its zero records (the video bandwidth is off before and
after), and the channel identifies its head again: FETC1? reads -10.00 dBm
once more.

    pulse_prep_e2e.py <path of duofw>

Exit 77 (skipped) when PyVISA or pyvisa-py is not installed.
"""
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from duofw_process import Duofw  # noqa: E402
from lan_e2e import (RAW, check, errors, failures, open_served, require_pyvisa, until, wait_started,  # noqa: E402
                     wait_until_served)

pyvisa = require_pyvisa()

UNSET_PEAK_ZERO = -1000000000


def reads(inst, dbm):
    try:
        return abs(float(inst.query("FETC1?")) - dbm) <= 0.02
    except ValueError:
        return False


def learn(inst):
    """The saved-settings block of *LRN? (":SYST:SET #<n><len><bytes>")."""
    inst.write("*LRN?")
    head = b""
    while b"#" not in head:
        head += inst.read_bytes(1)
    digits = int(inst.read_bytes(1))
    length = int(inst.read_bytes(digits))
    data = inst.read_bytes(length)
    inst.read_bytes(1)  # the line end
    return data


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    fw = Duofw(sys.argv[1], [RAW, 5000])
    raw_port = fw.port(RAW)
    try:
        wait_started(fw)
        check("raw socket serves", wait_until_served(raw_port, 60), fw.text())
        if failures:
            return 1
        rm = pyvisa.ResourceManager("@py")
        inst = open_served(rm, raw_port)
        inst.timeout = 200000
        try:
            inst.write("*CLS")
            check("FETC1? reads -10 dBm before", until(lambda: reads(inst, -10.0)), inst.query("FETC1?"))
            before = learn(inst)

            inst.write("DIAG:BIST:PEAK:PULS:PREP ON,0,0,1E-5,0,2E-5,0")
            check("preparation taken", inst.query("*OPC?").strip() == "+1" and errors(inst) == [], "")
            inst.write("DIAG:BIST:PEAK:PULS:PREP OFF,0,0,0,0,0,0")
            check("restore taken", inst.query("*OPC?").strip() == "+1" and errors(inst) == [], "")

            after = learn(inst)
            check("*LRN? as long as before", len(after) == len(before), f"{len(before)} then {len(after)}")
            # The preparation's peak zero records channel A's peak zeros
            # (four 32-bit words, unset before: -1e9); with them the block's
            # check word (its last two bytes) changes.  Nothing else may.
            zeros = before.find(struct.pack("<4i", *[UNSET_PEAK_ZERO] * 4))
            check("channel A's peak zeros unset before", zeros >= 0, "")
            allowed = set(range(zeros, zeros + 16)) | {len(before) - 2, len(before) - 1}
            changed = [i for i, (a, b) in enumerate(zip(before, after)) if a != b and i not in allowed]
            check("*LRN? as before but the peak zeros", changed == [], changed[:10])
            check("FETC1? reads -10 dBm again", until(lambda: reads(inst, -10.0)), inst.query("FETC1?"))
            check("no errors", errors(inst) == [], "")
        finally:
            inst.close()
            rm.close()
        check("duofw ends cleanly", not fw.stop(), fw.text()[-2000:])
    finally:
        fw.close()
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
