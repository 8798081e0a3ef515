#!/usr/bin/python3
"""USB power sensors through duofw: sensors.conf in the state folder plugs a
simulated USBTMC-USB488 sensor into the USB host board while the instrument
runs, and the device layer's console lines tell of its attach and removal.

    usb_sensor_e2e.py <duofw>
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
from duofw_process import Duofw, replace_file  # noqa: E402

RAW = 5025
failures = []


def check(what, ok, detail=""):
    print(("ok: " if ok else "FAILED: ") + what)
    if not ok:
        failures.append(what)
        if detail:
            print(detail)


def write_conf(fw, text):
    replace_file(os.path.join(fw.state_dir, "sensors.conf"), text)


def main():
    # The exerciser shares the sensor with channel C's task, which polls it
    # every few ticks of the instrument: at the pace of the host's own time
    # the shell's exchanges fall between the task's, as at a real bench.
    fw = Duofw(sys.argv[1], [RAW], shell=True, pace=1)
    try:
        check("start-up completes", fw.wait_for_line("root_process: all processes started\n", 60), fw.text()[-2000:])
        write_conf(fw, "# the sensors on the front ports\n[C]\nhead = usb\n")
        check("a sensor in [C] is attached as device 1",
              fw.wait_for_line("USB TMC488 attached as /usbTmc488/1\n", 15), fw.text()[-2000:])
        # The exerciser: the client of channel 1, its identity, then a channel without object.
        fw.type_line("usbTool")
        check("the exerciser is entered", fw.wait_for_line("usb>", 10), fw.text()[-2000:])
        fw.type_line("tmc488CreateObject 1")
        check("the object of channel 1 is created",
              fw.wait_for_line("cmdTmc488CreateObject() : Channel 1 object created\n", 10), fw.text()[-2000:])
        fw.type_line("tmc488Identify 1")
        identity = ("Executing *IDN?\n\n*IDN?\n is sent\nDevice Dependent Message In\n"
                    "===========================\nDevice Dependent = "
                    "Simulated Sensors,USB Power Sensor,SIM00001,A1.00.00\n\n\n")
        check("tmc488Identify prints the sensor's identity", fw.wait_for_line(identity, 15), fw.text()[-2000:])
        fw.type_line("tmc488InstallSRQ 1")
        check("tSRQ1 polls the status byte", fw.wait_for_line("USBTMC488 status byte, 0x", 10), fw.text()[-2000:])
        fw.type_line("tmc488Identify")
        check("without a channel nothing is sent", fw.wait_for_line("DevDepMsgOut() returned ERROR\n", 10),
              fw.text()[-2000:])
        fw.type_line("quit")
        fw.type_line("uninstallInterrupt 1")
        check("the shell is back", fw.wait_for_line("value = 0 = 0x0\n", 10), fw.text()[-2000:])
        write_conf(fw, "[C]\nhead = none\n[D]\nhead = usb\n")
        check("head = none removes it", fw.wait_for_line("USB TMC488 /usbTmc488/1 removed\n", 15), fw.text()[-2000:])
        check("a sensor in [D] is device 2", fw.wait_for_line("USB TMC488 attached as /usbTmc488/2\n", 15),
              fw.text()[-2000:])
        problems = fw.stop()
        check("duofw stops cleanly", not problems, "\n".join(problems))
    finally:
        fw.close()
    if failures:
        sys.exit(1)
    print("usb sensor e2e: passed")


if __name__ == "__main__":
    main()
