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
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from duofw_session import check, failures  # noqa: E402
from duofw_process import Duofw  # noqa: E402
from line_client import LineClient  # noqa: E402

RAW = 5025
SET_MHZ = 777
STARTED = "root_process: all processes started\n"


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
                c.sock.close()
        except OSError:
            if time.monotonic() > deadline:
                raise
            time.sleep(0.2)


def frequency_mhz(fw):
    return round(float(query(fw, "SENS:FREQ?")) / 1e6)


def used_state(program, folder):
    fw = Duofw(program, [RAW], state_dir=folder)
    try:
        check("used: start-up completes",
              fw.wait_for_line(STARTED, 60) and fw.wait_for_line("Restart network is completed.", 120),
              fw.text()[-2000:])
        default = frequency_mhz(fw)
        query(fw, "SENS:FREQ %dMHZ;*OPC?" % SET_MHZ)
        check("used: frequency set", frequency_mhz(fw) == SET_MHZ)
    finally:
        problems = fw.stop()
        check("used: SIGTERM ends duofw cleanly", not problems, "\n".join(problems))
    with open(os.path.join(folder, "tffs", "keep.txt"), "w") as f:
        f.write("kept unless erased\n")
    return default


def run(program, work, name, conf, erased):
    folder = os.path.join(work, name)
    os.mkdir(folder)
    default = used_state(program, folder)
    with open(os.path.join(folder, "panel.conf"), "w") as f:
        f.write(conf)
    fw = Duofw(program, [RAW], state_dir=folder)
    try:
        check(name + ": start-up completes", fw.wait_for_line(STARTED, 90), fw.text()[-2000:])
        present = os.path.exists(os.path.join(folder, "tffs", "keep.txt"))
        check(name + (": the flash file is gone" if erased else ": the flash file is kept"), present != erased)
        mhz = frequency_mhz(fw)
        check(name + (": the state starts afresh" if erased else ": the state is kept"),
              mhz == (default if erased else SET_MHZ), "%d MHz" % mhz)
    finally:
        problems = fw.stop()
        check(name + ": SIGTERM ends duofw cleanly", not problems, "\n".join(problems))


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    work = tempfile.mkdtemp(prefix="duofw-panel-erase-")
    try:
        run(sys.argv[1], work, "answered_Y", "secure_erase=yes\n", True)
        run(sys.argv[1], work, "answered_N", "", False)
        run(sys.argv[1], work, "silent_panel", "silent=yes\n", False)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
