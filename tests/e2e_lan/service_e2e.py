#!/usr/bin/python3
"""SERVice identity and cal-factor programming over the raw socket.

    service_e2e.py DUOFW

Starts DUOFW on a fresh state folder with a kesto head on A at -10 dBm,
1 GHz, writes the product serial number (DIAG:HW:INFO HOSTPROC) and reads it
back unquoted with SERV:SNUM?, checks the version label rule and the head's
identity, refuses a cal-factor block while the channel measures
continuously and one a byte too long, then programs the block with the
1 GHz factor raised by 1 %: the head's image file changes in that block
alone.  After a restart on the same state folder the serial number and the
programmed block are still there and the reading at 1 GHz is about 0.043 dB
lower.  Then the secure blank screen is activated with a 6-character
password: the *LRN? answer does not hold it, three wrong deactivations give
-120 each and the fourth -310, and once duofw has stopped no file under the
state folder holds it.
"""
import math
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from duo_e2e.bench import Bench  # noqa: E402
from duo_e2e.cases import Cases, check  # noqa: E402
from duo_e2e.scpi import block, definite_block, error_texts, set_up  # noqa: E402

CASES = Cases()
WAIT = 20  # seconds a reply may take on a loaded machine
SERIAL = "MY99887766"
SENSORS = """[A]
head = kesto
connector = front
power = -10
frequency = 1e9
source = input
"""


def raised_at_1ghz(data):
    """A format 1 cal-factor block with the factors of its 1 GHz point x 1.01."""
    points = struct.unpack(">H", data[4:6])[0]
    out = bytearray(data)
    for i in range(points):
        at = 9 + 8 * i
        freq = struct.unpack(">I", data[at:at + 4])[0]
        if freq in (1000000, 1000000000):   # kHz or Hz
            low, high = struct.unpack(">HH", data[at + 4:at + 8])
            out[at + 4:at + 8] = struct.pack(">HH", round(low * 1.01), round(high * 1.01))
            return bytes(out)
    return None


def reading(c):
    c.send("INIT1:CONT ON\n")
    values = []
    for _ in range(5):
        v = c.query("FETC1?\n").decode().strip()
        try:
            values.append(float(v))
        except ValueError:
            pass
    return sum(values[-3:]) / 3 if len(values) >= 3 else math.nan


PASSWORD = "Q7r#2z"


def secure_blank(c):
    c.send(f'SERV:DISP:BSCR:SEC:ACT "{PASSWORD}"\n')
    check("secure blank screen activated", error_texts(c) == [])
    c.send("*SAV 1\n")
    check("state saved", error_texts(c) == [])
    learned = c.query("*LRN?\n")
    check("*LRN? answered", len(learned) > 10, learned[:80])
    check("*LRN? does not hold the password", PASSWORD.encode() not in learned)
    codes = []
    for _ in range(4):
        c.send('SERV:DISP:BSCR:SEC:DEAC "Q7r#2y"\n')
        codes.append([e.split(",")[0] for e in error_texts(c)])
    check("three wrong deactivations -120 each, the fourth -310",
          codes == [["-120"], ["-120"], ["-120"], ["-310"]], codes)


def files_holding(state_dir, text):
    found = []
    for root, _, names in os.walk(state_dir):
        for name in names:
            path = os.path.join(root, name)
            if os.path.isfile(path) and text.encode() in read_file(path):
                found.append(path)
    return found


def image_path(state_dir):
    names = [n for n in os.listdir(state_dir) if n.startswith("sensor_eeprom_") and n.endswith(".bin")]
    return os.path.join(state_dir, names[0]) if len(names) == 1 else None


def read_file(path):
    with open(path, "rb") as f:
        return f.read()


@CASES.case("identity")
def identity(bench):
    c = bench.raw()
    c.send(f'DIAG:HW:INFO HOSTPROC,"Host,0960-1234,K2204A,{SERIAL}"\n')
    check("serial number written", error_texts(c) == [], bench.fw.text()[-1500:])
    check("SERV:SNUM? unquoted", c.query("SERV:SNUM?\n") == f"{SERIAL}\n".encode())
    check("*OPT? quoted", c.query("*OPT?\n").startswith(b'"'))
    c.send('SERV:VERS:SYST "B2"\n')
    check("a label not beginning with 2 reads 1", c.query("SERV:VERS:SYST?\n") == b'"1"\n')
    check("head type answered", len(c.query("SERV:SENS1:TYPE?\n").strip()) > 0)
    check("head serial answered", len(c.query("SERV:SENS1:SNUM?\n").strip()) > 0)
    check("calibration date as a date", c.query("SERV:SENS1:CDAT?\n").count(b",") == 2)
    c.send("SERV:MET:BOAR3:SNUM?\n")
    check("no third board", len(error_texts(c)) == 1)


@CASES.case("cal-factor programming")
def programming(bench):
    c = bench.raw()
    set_up(c, "UNIT1:POW DBM", "SENS1:FREQ 1e9")
    before = reading(c)
    check("reading near -10 dBm", abs(before + 10) < 0.1, before)
    image = image_path(bench.state_dir)
    check("the head's image file is there", image is not None, os.listdir(bench.state_dir))
    original_image = read_file(image)

    c.send("INIT1:CONT ON\n")
    c.send(b"SERV:SENS1:CALF " + definite_block(b"\x00" * 9) + b"\n")
    check("programming refused while measuring", [e[:5] for e in error_texts(c)] == ["-221,"])
    c.send("INIT1:CONT OFF\n")
    cf = block(c, "SERV:SENS1:CALF?\n")
    check("cal-factor block read", cf is not None and len(cf) > 9, cf)
    c.send(b"SERV:SENS1:CALF " + definite_block(cf + b"\x00") + b"\n")
    e = error_texts(c)
    check("a block one byte too long refused", len(e) == 1 and e[0].startswith("-221,")
          and "too large" in e[0], e)
    check("nothing written by the refusals", read_file(image) == original_image)

    raised = raised_at_1ghz(cf)
    check("the head has a 1 GHz point", raised is not None)
    c.send(b"SERV:SENS1:CALF " + definite_block(raised) + b"\n")
    check("block programmed", error_texts(c) == [])
    check("block reads back", block(c, "SERV:SENS1:CALF?\n") == raised)
    changed = [i for i, (a, b) in enumerate(zip(original_image, read_file(image))) if a != b]
    # The block's bytes and its checksum byte in the directory.
    check("the image changed in the block alone",
          0 < len(changed) <= 5 and any(max(rest) - min(rest) < len(cf)
                                        for rest in (changed[:i] + changed[i + 1:] for i in range(len(changed)))
                                        if rest), changed)
    bench.before, bench.raised = before, raised
    bench.stop("first run ends cleanly")


@CASES.case("after a restart")
def restart(bench):
    c = bench.raw()
    check("serial number kept", c.query("SERV:SNUM?\n") == f"{SERIAL}\n".encode())
    set_up(c, "UNIT1:POW DBM", "SENS1:FREQ 1e9")
    before, after = bench.before, reading(c)
    check("reading lower by the 1 % factor", abs((before - after) - 10 * math.log10(1.01)) < 0.015,
          (before, after))
    c.send("INIT1:CONT OFF\n")
    kept = block(c, "SERV:SENS1:CALF?\n")
    check("programmed block kept", kept == bench.raised, (kept, error_texts(c)))
    secure_blank(c)
    bench.stop("second run ends cleanly")
    check("the scan finds what the meter keeps (the serial number)", files_holding(bench.state_dir, SERIAL) != [])
    held = files_holding(bench.state_dir, PASSWORD)
    check("no file under the state folder holds the password", held == [], held)


if __name__ == "__main__":
    sys.exit(CASES.main(lambda program, options: Bench(program, raw_wait=WAIT, files={"sensors.conf": SENSORS},
                                                       heads="A")))
