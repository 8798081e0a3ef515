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

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from duo_e2e.bench import Bench  # noqa: E402
from duo_e2e.cases import Cases, check  # noqa: E402
from duo_e2e.scpi import errors, read_block, until, visa_or_skip  # noqa: E402

visa_or_skip()
CASES = Cases()

UNSET_PEAK_ZERO = -1000000000


def reads(inst, dbm):
    try:
        return abs(float(inst.query("FETC1?")) - dbm) <= 0.02
    except ValueError:
        return False


def learn(inst):
    """The saved-settings block of *LRN? (":SYST:SET #<n><len><bytes>")."""
    return read_block(inst, "*LRN?")[1]


@CASES.case("a preparation and its restore")
def preparation(bench):
    inst = bench.visa()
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


if __name__ == "__main__":
    sys.exit(CASES.main(lambda program, options: Bench(program, visa_timeout=200000)))
