#!/usr/bin/python3
"""Board service diagnostics over the raw socket with PyVISA.

    diag_boards_e2e.py DUOFW

Starts DUOFW with a fresh state folder and the default sensors.conf (a kesto
head on A, the +5 V rail's ADC input set in motherboard.conf) and, as a
service client would: reads the housekeeping ADC, writes and reads channel
A's board EEPROM, reads the acquisition boards' PCI window, self tests, echo, temperature and FIFO words (each board its
own); drives the front panel's processor (self-test, identity and on-time
texts, LEDs, ranges refused); reads channel A head's latch and EEPROM; the
host board's RAM word; and is refused a board suffix of 3.

Exit 77 (skipped) when PyVISA or pyvisa-py is not installed.
"""
import glob
import os
import re
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from duo_e2e.bench import Bench  # noqa: E402
from duo_e2e.cases import Cases, check  # noqa: E402
from duo_e2e.scpi import errors, visa_or_skip  # noqa: E402

visa_or_skip()
CASES = Cases()

BOARD_A_BAR0 = 0x88000000   # the model's window of board A's BAR 0 as the processor sees it


def fifo_words(inst, message):
    raw = inst.query_binary_values(message, datatype="B", container=bytes, header_fmt="ieee")
    return list(struct.unpack(">%dI" % (len(raw) // 4), raw)), len(raw)


def acquisition_boards(inst):
    answer = int(inst.query("DIAG:HW:DAP:PLB? BAR0"))
    check("board A's BAR 0 window", answer == BOARD_A_BAR0, hex(answer))
    inst.write("DIAG:HW:DAP:PLB? BAR3")
    check("BAR3 is not served", errors(inst) == [-224])
    check("ZBT RAM passes", inst.query("DIAG:HW:DAP:SELF:RAM? ZBTRAM").strip() == "1")
    answer = inst.query("DIAG:HW:DAP:SELF:ECHO? 305419896").strip()
    check("the DSP echoes", answer == "+305419896", answer)
    answer = inst.query("DIAG:HW:DAP:TEMP? FPGA").strip()
    check("the FPGA's temperature", answer == "+42", answer)
    a, size = fifo_words(inst, "DIAG:HW:DAP:ACQ:FIF:REP? 4")
    check("four FIFO words are 16 bytes", size == 16, size)
    check("board A's test source counts", all(a[i] == (a[i - 1] + 1) & 0x3FFF for i in range(1, 4)), a)
    b, _ = fifo_words(inst, "DIAG2:HW:DAP:ACQ:FIF:REP? 4")
    a2, _ = fifo_words(inst, "DIAG:HW:DAP:ACQ:FIF:REP? 1")
    check("board B's words are its own source's", b[0] == a[0] and a2 == [(a[3] + 1) & 0x3FFF], (a, b, a2))
    for message in ("DIAG3:HW:DAP:ACQ:FIF:REP? 4", "DIAG3:HW:DAP:PLB? BAR0"):
        inst.write(message)
        check(message + " is refused", errors(inst) == [-114])


def housekeeping_adc(inst):
    answer = float(inst.query("DIAG:HW:MB:ADC? PLS5vts"))
    check("+5 V from motherboard.conf's 1000 mV input", abs(answer - 4.4) < 1e-3, answer)
    answer = float(inst.query("DIAG:HW:MB:ADC? PLS3PT3vts"))
    check("+3.3 V from the model's own input", abs(answer - 3.3) < 1e-3, answer)


def front_panel(inst):
    text = inst.query("DIAG:FPAN:TEST?").strip()
    check("panel self-test text", text.startswith("csum = 0x5A3C, supply voltage = 12.000V, ") and
          "keypad matrix = PASS" in text, text)
    text = inst.query("DIAG:FPAN:INFO?").strip()
    check("panel identity", re.fullmatch(r"FPNL,K4410-61002,[^,]*,A\.01", text) is not None, text)
    text = inst.query("DIAG:FPAN:ONT?").rstrip("\n")
    check("on-time in fields of 5, 2 and 2", re.fullmatch(r"[ \d]{5} [ \d]{2} [ \d]{2}", text) is not None,
          repr(text))
    inst.write("DIAG:FPAN:LED ON,65,90")
    inst.write("DIAG:FPAN:LED OFF,65,90")
    check("LEDs switched", not errors(inst))
    inst.write("DIAG:FPAN:KEY:RRAT 49")
    inst.write("DIAG:FPAN:LED ON,64")
    check("values out of range are refused", errors(inst) == [-224, -224])


def board_eeprom(inst, state_dir):
    """Channel A's board EEPROM (mb_eeprom_a.bin): a byte written lands in
    the file and reads back as a signed byte."""
    path = os.path.join(state_dir, "mb_eeprom_a.bin")
    with open(path, "rb") as f:
        old = f.read(1)[0]
    inst.write("DIAG:HW:MB:EEPROM:WRITE 200,0")
    check("board EEPROM write taken", errors(inst) == [])
    with open(path, "rb") as f:
        check("the byte lands in A's EEPROM file", f.read(1)[0] == 200)
    answer = inst.query("DIAG:HW:MB:EEPROM:READ? 0").strip()
    check("200 reads as the signed byte -56", answer == "-56", answer)
    inst.write("DIAG:HW:MB:EEPROM:WRITE %d,0" % old)
    check("the first byte put back", errors(inst) == [])


def sensor_bus(inst, state_dir):
    latch = inst.query("DIAG:HW:MB:SENS:EXPAND:READ?").strip()
    check("channel A head's latch", re.fullmatch(r"\+\d+", latch) is not None and int(latch) < 256, latch)
    images = glob.glob(os.path.join(state_dir, "sensor_eeprom_*.bin"))
    answer = inst.query("DIAG:HW:MB:SENS:EEPROM:READ? 0").strip()
    if len(images) == 1:
        with open(images[0], "rb") as f:
            first = f.read(1)[0]
        check("channel A head's first EEPROM byte", answer == "+%d" % first, (answer, first))
    else:
        check("one head image in the state folder", False, images)
    inst.write("DIAG2:HW:MB:SENS:EXPAND:WRITE 5")
    check("no head on B: the expander does not answer", errors(inst) == [-310])
    inst.write("DIAG3:HW:MB:SENS:EXPAND:READ?")
    check("suffix 3 on the sensor bus", errors(inst) == [-114])
    check("the host board's RAM passed", inst.query("DIAG:SELF:KMCB?").strip() == "+0")
    check("no error left", not errors(inst))


CASES.case("acquisition boards")(lambda bench: acquisition_boards(bench.visa()))
CASES.case("housekeeping ADC")(lambda bench: housekeeping_adc(bench.visa()))
CASES.case("board EEPROM")(lambda bench: board_eeprom(bench.visa(), bench.state_dir))
CASES.case("front panel")(lambda bench: front_panel(bench.visa()))
CASES.case("sensor bus")(lambda bench: sensor_bus(bench.visa(), bench.state_dir))


if __name__ == "__main__":
    sys.exit(CASES.main(lambda program, options: Bench(program, visa_timeout=20000,
                                                       files={"motherboard.conf": "adc_pls5vts = 1000\n"})))
