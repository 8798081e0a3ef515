#!/usr/bin/python3
"""USB power sensors through duofw: sensors.conf in the state folder plugs a
simulated USBTMC-USB488 sensor into the USB host board while the instrument
runs, and the device layer's console lines tell of its attach and removal.

    usb_sensor_e2e.py DUOFW
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from duo_e2e.bench import Bench  # noqa: E402
from duo_e2e.cases import Cases, check  # noqa: E402
from duo_e2e.instrument import RAW, replace_file  # noqa: E402

CASES = Cases()
IDENTITY = ("Executing *IDN?\n\n*IDN?\n is sent\nDevice Dependent Message In\n"
            "===========================\nDevice Dependent = "
            "Simulated Sensors,USB Power Sensor,SIM00001,A1.00.00\n\n\n")


def write_conf(fw, text):
    replace_file(os.path.join(fw.state_dir, "sensors.conf"), text)


def typed(fw, line, wanted, seconds, name):
    fw.type_line(line)
    return check(name, fw.wait_for_line(wanted, seconds), fw.text()[-2000:])


@CASES.case("a sensor in [C]")
def attached(bench):
    fw = bench.fw
    write_conf(fw, "# the sensors on the front ports\n[C]\nhead = usb\n")
    check("a sensor in [C] is attached as device 1",
          fw.wait_for_line("USB TMC488 attached as /usbTmc488/1\n", 15), fw.text()[-2000:])


@CASES.case("the exerciser")
def exerciser(bench):
    # The client of channel 1, its identity, then a channel without object.
    fw = bench.fw
    typed(fw, "usbTool", "usb>", 10, "the exerciser is entered")
    typed(fw, "tmc488CreateObject 1", "cmdTmc488CreateObject() : Channel 1 object created\n", 10,
          "the object of channel 1 is created")
    # On a loaded machine an exchange of channel C's task may still fall
    # inside the exerciser's, whose read then takes the task's answer too;
    # as at the bench, the query is typed again.
    for _ in range(3):
        mark = len(fw.text())
        fw.type_line("tmc488Identify 1")
        if fw.wait_for_line(IDENTITY, 15, since=mark):
            break
    check("tmc488Identify prints the sensor's identity", IDENTITY in fw.text(), fw.text()[-2000:])
    typed(fw, "tmc488InstallSRQ 1", "USBTMC488 status byte, 0x", 10, "tSRQ1 polls the status byte")
    typed(fw, "tmc488Identify", "DevDepMsgOut() returned ERROR\n", 10, "without a channel nothing is sent")
    fw.type_line("quit")
    typed(fw, "uninstallInterrupt 1", "value = 0 = 0x0\n", 10, "the shell is back")


@CASES.case("moved to [D]")
def moved(bench):
    fw = bench.fw
    write_conf(fw, "[C]\nhead = none\n[D]\nhead = usb\n")
    check("head = none removes it", fw.wait_for_line("USB TMC488 /usbTmc488/1 removed\n", 15), fw.text()[-2000:])
    check("a sensor in [D] is device 2", fw.wait_for_line("USB TMC488 attached as /usbTmc488/2\n", 15),
          fw.text()[-2000:])


if __name__ == "__main__":
    # The exerciser shares the sensor with channel C's task, which polls it
    # every few ticks of the instrument: at the pace of the host's own time
    # the shell's exchanges fall between the task's, as at a real bench.
    sys.exit(CASES.main(lambda program, options: Bench(program, ports=(RAW,), shell=True, pace=1)))
