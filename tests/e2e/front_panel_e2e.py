#!/usr/bin/python3
"""The front panel end to end.

    front_panel_e2e.py DUOFW

Starts DUOFW on a fresh state folder with its front-panel processor model:
the hardware version listing typed on the target shell shows the host's
"App:", the panel's program revision and the motherboard's "FPGA:" and the USB host
board's OpenHCI revision; the hardware information shows the
front panel with its serial number; a key written to the FIFO "panel" of the
state folder reaches the front-panel task through the panel's processor,
the serial link, the driver and the keyboard stream.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from duo_e2e.bench import Bench  # noqa: E402
from duo_e2e.cases import Cases, check  # noqa: E402
from duo_e2e.instrument import RAW  # noqa: E402

CASES = Cases()


@CASES.case("versions")
def versions(bench):
    fw = bench.fw
    fw.type_line("HardwareManagerShowVersions")
    listed = fw.wait_for_line("Motherboard Assembly\n", 30) and fw.wait_for_line("FPGA:\t\t", 30)
    text = fw.text()
    check("versions listed", listed, text[-2000:])
    at = text.find("Host Processor Assembly\n")
    panel = text.find("Front Panel Assembly\n", at)
    check("host's App: line", at >= 0 and "App:\t\t" in text[at:panel], text[-2000:])
    check("panel's revision from its processor", "App:\t\tA.01\n" in text[panel:], text[-2000:])
    check("USB host board's OpenHCI revision", "OpenHCI Revision:\t\tR16\n" in text, text[-2000:])


@CASES.case("hardware information")
def information(bench):
    fw = bench.fw
    fw.type_line("HardwareManagerShowInfo")
    shown = fw.wait_for_line("Firmware Revision : A.01\n", 30)
    text = fw.text()
    check("front panel in the hardware information",
          shown and "Name : Front Panel Assembly\n" in text and "Serial Number : PN00000001\n" in text,
          text[-2000:])


@CASES.case("keys")
def keys(bench):
    fw = bench.fw
    for key, logged in (("PRESET", "FPAN: key code 98"), ("0x44", "FPAN: key code 68")):
        with open(os.path.join(fw.state_dir, "panel"), "w") as fifo:
            fifo.write(key + "\n")
        check(f"the key {key} from the panel reaches FPAN", fw.wait_for_line(logged, 30), fw.text()[-2000:])


@CASES.case("the FIFO")
def fifo(bench):
    bench.fw
    bench.stop()
    check("the FIFO goes with the program", not os.path.exists(os.path.join(bench.state_dir, "panel")))


if __name__ == "__main__":
    sys.exit(CASES.main(lambda program, options: Bench(program, ports=(RAW,), shell=True)))
