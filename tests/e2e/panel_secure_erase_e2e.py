#!/usr/bin/python3
"""Secure erase at boot, requested by the front panel's processor.

    panel_secure_erase_e2e.py DUOFW

A used instrument (a file in its flash folder, a frequency of its own) is
started again with its panel processor answering the secure-erase query
with 'Y' (panel.conf "secure_erase=yes"): the file is gone and the
frequency is back at its default, as on a new instrument.  Answered 'N', or
with a panel that never answers, nothing is erased.
"""
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from duo_e2e.bench import Bench  # noqa: E402
from duo_e2e.cases import Cases, check  # noqa: E402
from duo_e2e.instrument import RAW  # noqa: E402
from duo_e2e.line_client import LineClient  # noqa: E402

CASES = Cases()
SET_MHZ = 777


def query(fw, text):
    """The answer; a connection the starting network drops is made again."""
    deadline = time.monotonic() + 60
    while True:
        try:
            c = LineClient(fw.port(RAW), 20)
            try:
                c.send(text + "\n")
                answer = c.read_until(b"\n").decode().strip()
                if not answer:  # closed by the network's restart before answering
                    raise ConnectionResetError(text)
                return answer
            finally:
                c.close()
        except OSError:
            if time.monotonic() > deadline:
                raise
            time.sleep(0.2)


def frequency_mhz(fw):
    return round(float(query(fw, "SENS:FREQ?")) / 1e6)


def erase_asked(program, conf, erased):
    """A used instrument started again with `conf` as its panel.conf."""
    bench = Bench(program, ports=(RAW,), start_seconds=90)
    try:
        default = frequency_mhz(bench.fw)
        query(bench.fw, "SENS:FREQ %dMHZ;*OPC?" % SET_MHZ)
        check("used: frequency set", frequency_mhz(bench.fw) == SET_MHZ)
        bench.stop("used: SIGTERM ends duofw cleanly")
        bench.write(os.path.join("tffs", "keep.txt"), "kept unless erased\n")
        bench.write("panel.conf", conf)
        fw = bench.fw
        present = os.path.exists(os.path.join(bench.state_dir, "tffs", "keep.txt"))
        check("the flash file is gone" if erased else "the flash file is kept", present != erased)
        mhz = frequency_mhz(fw)
        check("the state starts afresh" if erased else "the state is kept",
              mhz == (default if erased else SET_MHZ), "%d MHz" % mhz)
    finally:
        bench.close()


for name, conf, erased in (("answered Y", "secure_erase=yes\n", True), ("answered N", "", False),
                           ("a silent panel", "silent=yes\n", False)):
    CASES.case(name)(lambda program, conf=conf, erased=erased: erase_asked(program, conf, erased))


if __name__ == "__main__":
    sys.exit(CASES.main())
