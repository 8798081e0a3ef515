"""The channel's corrections and averaging end to end over the raw socket
with PyVISA: a kesto head on A at -10 dBm, 1 GHz.  MEASure?, FETCh? and
READ? read -10.00 dBm (1.000e-4 W in watts); set to 50 MHz the meter's
reading is off by the ratio of the head's cal factors.  The channel offset
(GAIN2) of 3 dB raises the reading by 3.00 dB, a duty cycle of 50 % by
3.01 dB, and so does the offset table CUSTOM_A with 50 % at 1 GHz under
CSET2; with the head's seeded noise on, 20 readings at an averaging count
of 64 spread less than half as much as at 4.

    sense_corrections_e2e.py <path of duofw>

Exit 77 (skipped) when PyVISA or pyvisa-py is not installed.
"""
import math
import os
import statistics
import struct
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from duo_e2e.bench import Bench  # noqa: E402
from duo_e2e.cases import Cases, check  # noqa: E402
from duo_e2e.instrument import replace_file  # noqa: E402
from duo_e2e.scpi import errors, set_up, visa_or_skip  # noqa: E402

visa_or_skip()
CASES = Cases()


SENSORS = """[A]
head = kesto
connector = front
power = -10
frequency = 1e9
temperature = 25
source = input
noise = {noise}
seed = 1
"""
NOISE = 0.002  # of the CW ADC's full scale (chosen: well above the converter's step)


def write_sensors(state_dir, noise):
    replace_file(os.path.join(state_dir, "sensors.conf"), SENSORS.format(noise=noise))


def reading(inst):
    return float(inst.query("READ1?"))


def readings_at_1ghz(inst):
    """MEASure?, FETCh? and READ? in dBm, and READ? in watts."""
    answers = {q: float(inst.query(q)) for q in ("MEAS1?", "FETC1?", "READ1?")}
    for query, value in answers.items():
        check(f"{query} reads -10.00 dBm at 1 GHz", abs(value + 10) <= 0.02, repr(value))
    inst.write("UNIT1:POW W")
    watts = float(inst.query("READ1?"))
    check("READ1? reads 1.000e-4 W within 0.46 %", abs(watts / 1e-4 - 1) <= 0.0046, repr(watts))
    inst.write("UNIT1:POW DBM")
    answer = inst.query("SENS1:FREQ?").strip()
    check("SENS1:FREQ? answers 1 GHz in NR3", answer == "+1.00000000E+009", repr(answer))


def head_cal_factor(inst, hz):
    """The head's cal factor at `hz` from its cal-factor block (format 1:
    9 bytes of header, then per point the frequency and two factors, x
    16384), interpolated linearly in frequency between its points."""
    inst.write("SERV:SENS1:CALF?")
    raw = inst.read_raw()
    digits = int(raw[1:2])
    data = raw[2 + digits:2 + digits + int(raw[2:2 + digits])]
    points = struct.unpack(">H", data[4:6])[0]
    table = []
    for i in range(points):
        freq, low = struct.unpack(">IH", data[9 + 8 * i:15 + 8 * i])
        table.append((freq * 1000.0 if freq < 100000000 else float(freq), low / 16384.0))
    for (f0, c0), (f1, c1) in zip(table, table[1:]):
        if f0 <= hz <= f1:
            return c0 + (c1 - c0) * (hz - f0) / (f1 - f0)
    return math.nan


def cal_factor_frequency(inst):
    at_1ghz = reading(inst)
    inst.write("SENS1:FREQ 50e6")
    off = reading(inst) - at_1ghz
    expected = 10 * math.log10(head_cal_factor(inst, 1e9) / head_cal_factor(inst, 50e6))
    check("at 50 MHz the reading is off by the head's cal-factor ratio", abs(off - expected) <= 0.002,
          f"{off} dB, expected {expected} dB")
    inst.write("SENS1:FREQ 1e9")
    check("frequency and block queries give no error", errors(inst) == [])


def corrections(inst):
    set_up(inst, "*CLS", "INIT1:CONT OFF", "SENS1:FREQ 1e9", "UNIT1:POW DBM")
    readings_at_1ghz(inst)
    cal_factor_frequency(inst)
    base = reading(inst)

    inst.write("SENS1:CORR:GAIN2 3 DB")
    inst.write("SENS1:CORR:GAIN2:STAT ON")
    check("channel offset taken", errors(inst) == [])
    answer = inst.query("SENS1:CORR:GAIN2:STAT?").strip()
    check("channel offset is on", answer == "1", repr(answer))
    raised = reading(inst) - base
    check("a 3 dB channel offset raises the reading by 3.00 dB", abs(raised - 3.00) <= 0.02, repr(raised))
    inst.write("SENS1:CORR:GAIN2:STAT OFF")
    back = reading(inst) - base
    check("the offset off gives the reading back", abs(back) <= 0.02, repr(back))

    inst.write("SENS1:CORR:DCYC 50 PCT")
    inst.write("SENS1:CORR:DCYC:STAT ON")
    # The value switches the correction on, then the state again: each queues
    # the kesto head's accuracy warning.
    found = errors(inst)
    check("duty cycle taken with the head's warning, once per command", found == [-310, -310], repr(found))
    raised = reading(inst) - base
    check("a 50 % duty cycle raises the reading by 3.01 dB", abs(raised - 3.0103) <= 0.02, repr(raised))
    inst.write("SENS1:CORR:DCYC:STAT OFF")
    errors(inst)

    inst.write("SENS3:CORR:GAIN2 3 DB")
    check("channel C without a USB sensor refuses the offset", errors(inst) == [-241])


def offset_table(inst):
    base = reading(inst)
    set_up(inst, 'MEM:TABL:SEL "CUSTOM_A"', "MEM:TABL:FREQ 500 MHZ,1 GHZ,2 GHZ", "MEM:TABL:GAIN 50,50,50",
           'SENS1:CORR:CSET2 "CUSTOM_A"', "SENS1:CORR:CSET2:STAT ON")   # the offset table written and on
    answer = inst.query("SENS1:CORR:CSET2?").strip()
    check("the offset table is selected", answer.strip('"') == "CUSTOM_A", repr(answer))
    raised = reading(inst) - base
    check("an offset table of 50 % at 1 GHz raises the reading by 3.01 dB", abs(raised - 3.0103) <= 0.02,
          repr(raised))
    inst.write("SENS1:CORR:CSET2:STAT OFF")
    back = reading(inst) - base
    check("the table off gives the reading back", abs(back) <= 0.02, repr(back))


def spread(inst, count):
    inst.write(f"SENS1:AVER:COUN {count}")
    check(f"averaging count {count} taken", errors(inst) == [])
    values = [reading(inst) for _ in range(20)]
    return statistics.pstdev(values)


def noise_reaches_the_readings(inst, seconds=60):
    """The motherboard model reads sensors.conf again on its tick; without
    noise two readings are equal to the last digit."""
    deadline = time.monotonic() + seconds
    last = reading(inst)
    while time.monotonic() < deadline:
        now = reading(inst)
        if now != last:
            return True
        last = now
    return False


def averaging(inst, state_dir):
    inst.write("SENS1:AVER:COUN 4")
    write_sensors(state_dir, NOISE)
    check("the head's noise reaches the readings", noise_reaches_the_readings(inst))
    s4 = spread(inst, 4)
    s64 = spread(inst, 64)
    check("count 64 spreads less than half as much as count 4", s64 < s4 / 2, f"{s64} vs {s4}")
    answer = inst.query("SENS1:AVER:COUN:AUTO?").strip()
    check("automatic count is off", answer == "0", repr(answer))


CASES.case("corrections")(lambda bench: corrections(bench.visa()))
CASES.case("an offset table")(lambda bench: offset_table(bench.visa()))
CASES.case("averaging")(lambda bench: averaging(bench.visa(), bench.state_dir))


if __name__ == "__main__":
    sys.exit(CASES.main(lambda program, options: Bench(program, visa_timeout=100000,
                                                       files={"sensors.conf": SENSORS.format(noise=0)}, heads="A")))
