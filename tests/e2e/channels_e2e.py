#!/usr/bin/python3
"""The measurement channels' start-up, end to end.

    channels_e2e.py DUOFW

- A fresh state folder: the measurement initialisation process starts
  before the main task reports all processes started.
- Channel A's board EEPROM with an unknown format (byte 0 = 2): over the raw
  socket SYST:ERR? gives one -310 whose text names channel A's board EEPROM,
  then "No error"; channel B runs on its own image.
"""
import os
import shutil
import sys
import tempfile

from duofw_session import failures
from duofw_process import Duofw
from kill_storage_e2e import RAW, check, open_answering

STARTED = "Measurement initialisation process started"
ALL_STARTED = "root_process: all processes started"
UNKNOWN_FORMAT = "Channel A Measurement board EEPROM Read Failed - unknown format"


def stop(fw, inst, name):
    if inst is not None:
        inst.close()
    problems = fw.stop()
    check(name + ": SIGTERM ends duofw cleanly", not problems, "\n".join(problems))
    fw.close()


def start(program, folder):
    """duofw once start-up is complete and the raw socket answers."""
    fw = Duofw(program, [RAW], state_dir=folder)
    if not fw.wait_for_line(ALL_STARTED + "\n", 120):
        return fw, None
    return fw, open_answering(fw.port(RAW), fw)


def errors(inst):
    """The error queue up to "No error" (at most 20 entries)."""
    seen = []
    for _ in range(20):
        answer = inst.query("SYST:ERR?").strip()
        seen.append(answer)
        if answer.startswith("0,") or answer.startswith("+0,"):
            break
    return seen


def run(program, folder):
    fw, inst = start(program, folder)
    if not check("fresh: answers", inst is not None, fw.text()[-3000:]):
        stop(fw, inst, "fresh")
        return
    text = fw.text()
    check("fresh: INIT starts before all processes are started",
          STARTED in text and ALL_STARTED in text and text.index(STARTED) < text.index(ALL_STARTED), text[-3000:])
    check("fresh: both board EEPROMs read", "Using default data for MB EEPROM" not in text, text[-3000:])
    stop(fw, inst, "fresh")

    path = os.path.join(folder, "mb_eeprom_a.bin")
    with open(path, "r+b") as f:
        f.write(b"\x02")
    fw, inst = start(program, folder)
    if check("unknown format: answers", inst is not None, fw.text()[-3000:]):
        seen = errors(inst)
        system = [e for e in seen if e.startswith("-310,")]
        check("unknown format: one -310 naming channel A's board EEPROM",
              len(system) == 1 and UNKNOWN_FORMAT in system[0], seen)
        check("unknown format: then No error", seen[-1].endswith('"No error"'), seen)
        text = fw.text()
        check("unknown format: channel A on default data", "Using default data for MB EEPROM, channel A" in text)
        check("unknown format: channel B on its own image", "Using default data for MB EEPROM, Channel B" not in text)
    stop(fw, inst, "unknown format")


def main():
    folder = tempfile.mkdtemp(prefix="duofw-chan-")
    try:
        run(sys.argv[1], folder)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    for f in failures:
        print("FAILED:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
