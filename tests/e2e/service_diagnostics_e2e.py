#!/usr/bin/python3
"""Service diagnostics and the readings around them, end to end.

    service_diagnostics_e2e.py DUOFW

Over the raw socket with PyVISA, with kesto heads on A (-10 dBm) and B:
- the battery queries answer what motherboard.conf sets; with no battery
  DIAG:BATT? answers 0 and a battery reading is -310 with no answer; a
  failed fan is reported;
- DIAG2:BIST:CW:FRCAL forces the range calibrator onto B, DIAG:BIST:CW:FRCAL
  onto A, and the query answers the connection in force;
- zero averaging of B's head by range keyword, -241 without a head, -114
  for a suffix beyond the channels of each handler;
- DIAG:DET OFF loses A's head at once, DIAG:DET ON brings it back;
- at the fast rate in dBm every reading lies at the head's -10 dBm, as at
  the normal rate;
- a frequency change followed at once by FETC1? answers the reading at the
  new frequency's cal factor, never the old (the default head's factors at
  50 MHz and 18 GHz are 0.25 dB apart), 20 times.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from duo_e2e.bench import Bench  # noqa: E402
from duo_e2e.cases import Cases, check  # noqa: E402
from duo_e2e.instrument import RAW, replace_file  # noqa: E402
from duo_e2e.scpi import ask, error_texts, errors, head_on, set_up, until, visa_or_skip  # noqa: E402

CASES = Cases()
SENSORS = "[A]\nhead = kesto\npower = -10\n[B]\nhead = kesto\npower = -20\n"
SECONDS = 60       # a file watch, an EEPROM read and 2 s settling, on a loaded machine
ACCURACY_DB = 0.1  # the simulated kesto head's spread is far below this


def number(text):
    return float(text.strip().lstrip("+"))


def condition(inst):
    return int(number(ask(inst, "STAT:DEV:COND?")))


def heads(inst, channels):
    """True once the device condition shows heads on A and B as `channels` has them."""
    return until(lambda: [head_on(inst, c) for c in "AB"] == [c in channels for c in "AB"], SECONDS)


def motherboard(bench, **keys):
    replace_file(os.path.join(bench.state_dir, "motherboard.conf"),
                 "".join("%s = %s\n" % (k, v) for k, v in keys.items()))


BATTERY = dict(ac=0, battery=1, fan_failed=0, battery_charge=57, battery_capacity=3100, battery_runtime=95,
               battery_temperature=31, battery_voltage=11800, battery_current=-350)


@CASES.case("battery and fan")
def battery_and_fan(bench):
    inst = bench.visa()
    motherboard(bench, **BATTERY)
    check("the conditions are taken", until(lambda: ask(inst, "DIAG:BATT:CAP?").lstrip("+") == "3100", SECONDS))
    for query, want in [("DIAG:BATT?", 1), ("DIAG:BATT:ACABS?", 0), ("DIAG:BATT:CAP?", 3100),
                        ("DIAG:BATT:CHAR?", 57), ("DIAG:BATT:TIME?", 95), ("DIAG:BATT:TEMP?", 31),
                        ("DIAG:BATT:VOLT?", 11800), ("DIAG:BATT:CURR?", -350)]:
        answer = ask(inst, query)
        check("%s answers %d" % (query, want), number(answer) == want, answer)
    check("no error", error_texts(inst) == [], error_texts(inst))
    motherboard(bench, **dict(BATTERY, battery=0, fan_failed=1))
    check("no battery: DIAG:BATT? 0", until(lambda: number(ask(inst, "DIAG:BATT?")) == 0, SECONDS))
    inst.write("DIAG:BATT:CAP?")
    check("no battery: a capacity reading is -310", errors(inst) == [-310])
    check("a failed fan is reported", until(lambda: number(ask(inst, "DIAG:FAN:FAIL?")) == 1, SECONDS))


@CASES.case("range calibrator")
def range_calibrator(bench):
    inst = bench.visa()
    check("both heads are there", heads(inst, "AB"), condition(inst))
    for command, want in [("DIAG2:BIST:CW:FRCAL", 2), ("DIAG:BIST:CW:FRCAL", 1)]:
        inst.write(command)
        answer = ask(inst, "DIAG:BIST:CW:FRCAL?")
        check("after %s the query answers %d" % (command, want), number(answer) == want, answer)
    check("no error", error_texts(inst) == [], error_texts(inst))


@CASES.case("zero averaging and suffixes")
def zero_averaging(bench):
    inst = bench.visa()
    check("B's head is there", heads(inst, "AB"), condition(inst))
    lower = ask(inst, "DIAG2:ZERO:AVER? LOW")
    inst.write("DIAG2:ZERO:AVER UPP,3")
    check("UPPer is set", number(ask(inst, "DIAG2:ZERO:AVER? UPP")) == 3)
    check("LOWer keeps the family's value", ask(inst, "DIAG2:ZERO:AVER? LOW") == lower, lower)
    for message in ["DIAG5:ZERO:AVER? UPP", "DIAG3:ZERO:SWIT:DIS 1", "DIAG3:DSP:STAT?"]:
        inst.write(message)
        check("%s is a suffix error" % message, errors(inst) == [-114])
    replace_file(os.path.join(bench.state_dir, "sensors.conf"), "[A]\nhead = kesto\npower = -10\n[B]\nhead = none\n")
    check("B's head is pulled", heads(inst, "A"), condition(inst))
    inst.write("DIAG2:ZERO:AVER? UPP")
    check("without a head: -241", errors(inst) == [-241])
    replace_file(os.path.join(bench.state_dir, "sensors.conf"), SENSORS)
    check("B's head is back", heads(inst, "AB"), condition(inst))


@CASES.case("sensor detection")
def sensor_detection(bench):
    inst = bench.visa()
    check("A's head is there", heads(inst, "AB"), condition(inst))
    inst.write("DIAG:DET OFF")
    inst.write("MEAS1?")
    check("DIAG:DET OFF: MEAS1? answers -241 at once", errors(inst) == [-241])
    inst.write("DIAG:DET ON")
    check("DIAG:DET ON brings the head back", heads(inst, "AB"), condition(inst))
    answer = ask(inst, "MEAS1?")
    check("MEAS1? answers its power", abs(number(answer) + 10) < ACCURACY_DB, answer)


@CASES.case("fast rate in dBm")
def fast_rate(bench):
    inst = bench.visa()
    check("A's head is there", heads(inst, "AB"), condition(inst))
    set_up(inst, "UNIT1:POW DBM;:INIT1:CONT ON")
    for rate in ["FAST", "NORM"]:
        inst.write("SENS1:MRAT %s" % rate)
        readings = [number(r) for r in ask(inst, "FETC1?").split(",")]
        check("%s: every reading at -10 dBm" % rate, all(abs(r + 10) < ACCURACY_DB for r in readings),
              readings[:5])
    check("no error", error_texts(inst) == [], error_texts(inst))


@CASES.case("fresh reading after a frequency change")
def frequency_change(bench):
    inst = bench.visa()
    check("A's head is there", heads(inst, "AB"), condition(inst))
    # The readings at each frequency once settled: at 18 GHz the head's cal
    # factor is 0.25 dB from the one at 50 MHz, where the input is.
    set_up(inst, "INIT1:CONT ON;:SENS1:FREQ 50MHZ")
    at = {"50MHZ": number(ask(inst, "FETC1?"))}
    inst.write("SENS1:FREQ 18GHZ")
    def moved():
        return abs(number(ask(inst, "FETC1?")) - at["50MHZ"]) > 2 * ACCURACY_DB
    check("the cal factors differ", until(moved, SECONDS))
    at["18GHZ"] = number(ask(inst, "FETC1?"))
    wrong = []
    for i in range(20):
        frequency = ["50MHZ", "18GHZ"][i % 2]
        inst.write("SENS1:FREQ %s" % frequency)
        reading = number(ask(inst, "FETC1?"))
        if abs(reading - at[frequency]) > ACCURACY_DB:
            wrong.append((frequency, reading))
    check("each FETC1? answers at the new cal factor", not wrong, wrong)


if __name__ == "__main__":
    visa_or_skip()
    sys.exit(CASES.main(lambda program, options: Bench(program, ports=(RAW,), files={"sensors.conf": SENSORS},
                                                       start_seconds=120)))
