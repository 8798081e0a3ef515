"""The trace of a peak channel read as a binary block over the raw socket
with PyVISA: a wexel head on A with a pulse train (1 ms period, 100 us
wide, 0 dBm peak), detector NORMal, triggered on its own signal, single
initiation.  TRACe1:DATA? MRES answers "#44000" and 1000 big-endian float32
points, the end of the message right after them; without a mnemonic the
query is -109, with the trace off -221, and neither sends a block.

    trace_block_e2e.py <path of duofw>

Exit 77 (skipped) when PyVISA or pyvisa-py is not installed.
"""
import math
import os
import shutil
import struct
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from duofw_process import Duofw  # noqa: E402
from lan_e2e import (RAW, check, errors, failures, open_served, require_pyvisa, wait_started,  # noqa: E402
                     wait_until_served)

pyvisa = require_pyvisa()


SENSORS = """[A]
head = wexel
connector = front
power = 0
frequency = 1e9
temperature = 25
source = input
pulse_period = 1e-3
pulse_width = 1e-4
"""


def refusals(inst):
    inst.write("TRAC1:DATA?")
    check("the resolution is mandatory", errors(inst) == [-109])
    inst.write("TRAC1:STAT OFF")
    inst.write("TRAC1:DATA? MRES")
    check("with the trace off the query is a settings conflict", errors(inst) == [-221])
    # Neither refusal left anything to read: the next answer is the next query's.
    answer = inst.query("*OPC?").strip().lstrip("+")
    check("no block was sent", answer == "1", repr(answer))


def block(inst):
    inst.write("*CLS")
    inst.write("SENS1:DET:FUNC NORM")
    inst.write("TRIG1:SOUR INT1")
    inst.write("TRIG:SEQ1:LEV -10 DBM")
    inst.write("INIT1:CONT OFF")
    inst.write("SENS1:TRAC:TIME 2e-3")
    inst.write("TRAC1:STAT ON")
    check("peak set-up and trace on taken", errors(inst) == [])
    check("the trace is on", inst.query("TRAC1:STAT?").strip() == "1")
    inst.write("TRAC1:DATA? MRES")
    raw = inst.read_raw()
    check("the block header is #44000", raw[:6] == b"#44000", repr(raw[:12]))
    check("4000 bytes of points and the end of the message follow", len(raw) == 6 + 4000 + 1 and raw[-1:] == b"\n",
          len(raw))
    points = struct.unpack(">1000f", raw[6:4006]) if len(raw) >= 4006 else ()
    check("1000 finite points", len(points) == 1000 and all(math.isfinite(p) for p in points))
    check("nothing queued by the transfer", errors(inst) == [])


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    state_dir = tempfile.mkdtemp(prefix="duofw-e2e-")
    with open(os.path.join(state_dir, "sensors.conf"), "w") as f:
        f.write(SENSORS)
    fw = Duofw(sys.argv[1], [RAW, 5000], state_dir=state_dir)
    raw_port = fw.port(RAW)
    try:
        wait_started(fw)
        check("raw socket serves", wait_until_served(raw_port, 60), fw.text())
        if failures:
            return 1
        rm = pyvisa.ResourceManager("@py")
        inst = open_served(rm, raw_port)
        try:
            block(inst)
            refusals(inst)
        finally:
            inst.close()
            rm.close()
        check("duofw ends cleanly", not fw.stop(), fw.text()[-2000:])
    finally:
        fw.close()
        shutil.rmtree(state_dir, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
