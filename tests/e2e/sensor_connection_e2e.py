#!/usr/bin/python3
"""Sensor heads plugged and pulled through sensors.conf, end to end.

    sensor_connection_e2e.py DUOFW

Over the raw socket, with the state folder's sensors.conf rewritten:
- the first start's Kesto head on A sets A's sensor bit in STAT:DEV:COND?;
  unplugging it in the file clears the bit;
- a head on A's rear connector sets the sensor bit and A's rear bit;
- heads on both connectors log the conflict and set no sensor bit; pulling
  the front one connects the rear one;
- a head image whose first byte is 0 gives -310 "Sensor EEPROM Read Failed
  - unknown EEPROM table format";
- with duty cycle on, a Kesto head on A gives -310 "ChA Dty Cyc may impair
  accuracy with TXQ sensor".
"""
import os
import sys
import time

from channels_e2e import errors
from duofw_session import failures
from duofw_process import Duofw, replace_file
from kill_storage_e2e import RAW, check, open_answering

ALL_STARTED = "root_process: all processes started"
CONFLICT = "FATAL: Sensors connected to both front and rear"   # the log line, before its colour end
SENSOR_A, REAR_A = 1 << 1, 1 << 5
SECONDS = 20   # the EEPROM read, 2 s settling and the file watch, on a loaded machine


def condition(inst):
    return int(inst.query("STAT:DEV:COND?").strip().lstrip("+"))


def wait_condition(inst, want, mask):
    """True once the device condition's bits under `mask` are `want`."""
    deadline = time.monotonic() + SECONDS
    while time.monotonic() < deadline:
        if condition(inst) & mask == want:
            return True
        time.sleep(0.2)
    return False


def head_a(fw, lines):
    replace_file(os.path.join(fw.state_dir, "sensors.conf"), "[A]\n" + "".join(l + "\n" for l in lines))


def wait_error(inst, text):
    deadline = time.monotonic() + SECONDS
    while time.monotonic() < deadline:
        if any(e.startswith("-310,") and text in e for e in errors(inst)):
            return True
        time.sleep(0.5)
    return False


def run(program):
    fw = Duofw(program, [RAW])
    inst = None
    try:
        if not fw.wait_for_line(ALL_STARTED + "\n", 120):
            check("duofw starts", False, fw.text()[-2000:])
            return
        # A fresh state folder is a first power-up: the network restarts once,
        # and with it the LAN servers and their connections.
        if not fw.wait_for_line("Restart network is completed.", 120):
            check("duofw finishes its power-up network restart", False, fw.text()[-2000:])
            return
        inst = open_answering(fw.port(RAW), fw)
        check("the raw socket answers", inst is not None)
        if inst is None:
            return
        check("the first start's Kesto head sets A's sensor bit",
              wait_condition(inst, SENSOR_A, SENSOR_A | REAR_A), condition(inst))
        head_a(fw, ["head = none"])
        check("unplugging the head clears the bit", wait_condition(inst, 0, SENSOR_A), condition(inst))
        head_a(fw, ["head = kesto", "connector = rear"])
        check("a rear head sets the sensor and the rear bit",
              wait_condition(inst, SENSOR_A | REAR_A, SENSOR_A | REAR_A), condition(inst))
        head_a(fw, ["head = kesto", "connector = both"])
        check("heads on both connectors log the conflict", fw.wait_for_line(CONFLICT, SECONDS))
        check("heads on both connectors leave no sensor", wait_condition(inst, 0, SENSOR_A), condition(inst))
        head_a(fw, ["head = kesto", "connector = rear"])
        check("pulling one connects the other",
              wait_condition(inst, SENSOR_A | REAR_A, SENSOR_A | REAR_A), condition(inst))
        head_a(fw, ["head = none"])
        wait_condition(inst, 0, SENSOR_A)
        errors(inst)
        with open(os.path.join(fw.state_dir, "blank.bin"), "wb") as f:
            f.write(bytes(8192))
        head_a(fw, ["head = kesto", "image = blank.bin"])
        check("an image starting with byte 0 is an unknown format",
              wait_error(inst, "Sensor EEPROM Read Failed - unknown EEPROM table format"))
        head_a(fw, ["head = none"])
        wait_condition(inst, 0, SENSOR_A)
        inst.write("SENS1:CORR:DCYC:STAT ON")
        errors(inst)
        head_a(fw, ["head = kesto"])
        check("duty cycle on warns for a Kesto head", wait_error(inst, "ChA Dty Cyc may impair accuracy with TXQ sensor"))
    finally:
        if inst is not None:
            inst.close()
        problems = fw.stop()
        check("SIGTERM ends duofw cleanly", not problems, "\n".join(problems))
        fw.close()


if __name__ == "__main__":
    run(sys.argv[1])
    sys.exit(1 if failures else 0)
