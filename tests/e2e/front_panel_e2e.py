#!/usr/bin/python3
"""The front panel end to end.

    front_panel_e2e.py DUOFW

Starts DUOFW on a fresh state folder with its front-panel processor model:
the hardware version listing typed on the target shell shows the host's
"App:", the panel's program revision and the motherboard's "FPGA:" and the USB host
board's OpenHCI revision; the hardware information shows the
front panel with its serial number; FPAN waits for keys before start-up
reports all processes started; a key written to the FIFO "panel" of the
state folder comes through the panel's processor, the serial link and the
driver as the key-press status event, and none is lost; over the raw socket
SYST:KEY 68 then *OPC? gives 1 and SYST:ERR? 0; SYST:KEY 99 gives -222;
SYST:KEY MIN and MAX, the first and last keys, are taken;
70,000 keys written to the FIFO at once are taken without holding the
writer up (the panel's key buffer drops what the instrument cannot take as
fast; whether it falls behind depends on the PC, so the drop itself is
checked in the panel link's unit test), the instrument loses none it reads,
answers, and a key after them still comes through.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from duo_e2e.bench import Bench  # noqa: E402
from duo_e2e.cases import Cases, check  # noqa: E402
from duo_e2e.instrument import RAW, STARTED  # noqa: E402
from duo_e2e.panel import write_key  # noqa: E402
from duo_e2e.scpi import ask, next_error, until  # noqa: E402

CASES = Cases()
WAITING = "FPAN process waiting for keypress\n"
KEY_PRESSED = 1 << 14   # the device status event of a key press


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


@CASES.case("start-up")
def start_up(bench):
    text = bench.fw.text()
    check("FPAN waits for keys before all processes are started",
          WAITING in text and STARTED in text and text.index(WAITING) < text.index(STARTED), text[-3000:])


@CASES.case("keys")
def keys(bench):
    fw = bench.fw
    c = bench.raw()
    # The key command returns once FPAN has read its key.
    c.send("SYST:KEY 68\n")
    opc = ask(c, "*OPC?")
    check("SYST:KEY 68 then *OPC? gives 1", int(opc) == 1, opc)
    check("SYST:ERR? gives 0", next_error(c)[0] == 0)
    c.send("SYST:KEY 99\n")
    check("SYST:KEY 99 gives -222", next_error(c)[0] == -222)
    check("and nothing else", next_error(c)[0] == 0)
    for limit in ("MIN", "MAX"):   # the first key (Local) and the last (Preset)
        c.send("SYST:KEY %s\n" % limit)
        ask(c, "*OPC?")
        error = next_error(c)
        check("SYST:KEY %s is taken" % limit, error[0] == 0, error)
    ask(c, "STAT:DEV:EVEN?")
    for key in ("PRESET", "0x44"):
        write_key(bench, key)
        check(f"the key {key} from the panel is reported",
              until(lambda: int(ask(c, "STAT:DEV:EVEN?")) & KEY_PRESSED, 30), fw.text()[-2000:])
    check("no panel key lost", "keypress lost" not in fw.text(), fw.text()[-2000:])


@CASES.case("a flood of keys")
def flood(bench):
    fw = bench.fw
    c = bench.raw()
    since = len(fw.text())
    with open(os.path.join(bench.state_dir, "panel"), "w") as f:
        f.write("0x51\n" * 70000)   # the keypad's 7: no key of the measurement screen acts on it
    check("the instrument answers", ask(c, "*IDN?") != "")
    check("the instrument loses none it reads", "keypress lost" not in fw.text()[since:], fw.text()[-2000:])
    ask(c, "STAT:DEV:EVEN?")
    check("a key after them comes through",
          until(lambda: write_key(bench, "0x44") or int(ask(c, "STAT:DEV:EVEN?")) & KEY_PRESSED, 60),
          fw.text()[-2000:])


@CASES.case("the FIFO")
def fifo(bench):
    bench.fw
    bench.stop()
    check("the FIFO goes with the program", not os.path.exists(os.path.join(bench.state_dir, "panel")))


if __name__ == "__main__":
    sys.exit(CASES.main(lambda program, options: Bench(program, ports=(RAW,), shell=True, heads="A")))
