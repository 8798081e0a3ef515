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

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from duo_e2e.bench import Bench  # noqa: E402
from duo_e2e.cases import Cases, check  # noqa: E402
from duo_e2e.instrument import RAW, replace_file  # noqa: E402
from duo_e2e.scpi import error_texts, until  # noqa: E402

CASES = Cases()
CONFLICT = "FATAL: Sensors connected to both front and rear"   # the log line, before its colour end
SENSOR_A, REAR_A = 1 << 1, 1 << 5
SECONDS = 20   # the EEPROM read, 2 s settling and the file watch, on a loaded machine


def condition(c):
    return int(c.ask("STAT:DEV:COND?").strip().lstrip("+"))


def wait_condition(c, want, mask):
    """True once the device condition's bits under `mask` are `want`."""
    return until(lambda: condition(c) & mask == want, SECONDS)


def head_a(bench, lines):
    replace_file(os.path.join(bench.state_dir, "sensors.conf"), "[A]\n" + "".join(l + "\n" for l in lines))


def wait_error(c, text):
    deadline = time.monotonic() + SECONDS
    while time.monotonic() < deadline:
        if any(e.startswith("-310,") and text in e for e in error_texts(c)):
            return True
        time.sleep(0.5)
    return False


@CASES.case("plugged and pulled")
def plugged_and_pulled(bench):
    c = bench.raw()
    check("the first start's Kesto head sets A's sensor bit",
          wait_condition(c, SENSOR_A, SENSOR_A | REAR_A), condition(c))
    head_a(bench, ["head = none"])
    check("unplugging the head clears the bit", wait_condition(c, 0, SENSOR_A), condition(c))


@CASES.case("rear connector")
def rear(bench):
    c = bench.raw()
    head_a(bench, ["head = kesto", "connector = rear"])
    check("a rear head sets the sensor and the rear bit",
          wait_condition(c, SENSOR_A | REAR_A, SENSOR_A | REAR_A), condition(c))
    head_a(bench, ["head = kesto", "connector = both"])
    check("heads on both connectors log the conflict", bench.fw.wait_for_line(CONFLICT, SECONDS))
    check("heads on both connectors leave no sensor", wait_condition(c, 0, SENSOR_A), condition(c))
    head_a(bench, ["head = kesto", "connector = rear"])
    check("pulling one connects the other",
          wait_condition(c, SENSOR_A | REAR_A, SENSOR_A | REAR_A), condition(c))


@CASES.case("an unknown head image")
def unknown_image(bench):
    c = bench.raw()
    head_a(bench, ["head = none"])
    wait_condition(c, 0, SENSOR_A)
    error_texts(c)
    bench.write("blank.bin", bytes(8192))
    head_a(bench, ["head = kesto", "image = blank.bin"])
    check("an image starting with byte 0 is an unknown format",
          wait_error(c, "Sensor EEPROM Read Failed - unknown EEPROM table format"))


@CASES.case("duty cycle")
def duty_cycle(bench):
    c = bench.raw()
    head_a(bench, ["head = none"])
    wait_condition(c, 0, SENSOR_A)
    c.send("SENS1:CORR:DCYC:STAT ON\n")
    error_texts(c)
    head_a(bench, ["head = kesto"])
    check("duty cycle on warns for a Kesto head", wait_error(c, "ChA Dty Cyc may impair accuracy with TXQ sensor"))


if __name__ == "__main__":
    sys.exit(CASES.main(lambda program, options: Bench(program, ports=(RAW,), start_seconds=120, raw_wait=30)))
