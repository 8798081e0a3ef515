"""The trace of a peak channel read as a binary block over the raw socket
with PyVISA: a wexel head on A with a pulse train (1 ms period, 100 us
wide, 0 dBm peak), detector NORMal, triggered on its own signal, single
initiation.  TRACe1:DATA? MRES answers "#44000" and 1000 big-endian float32
points, the end of the message right after them; without a mnemonic the
query is -109, with the trace off -221, and neither sends a block.

Then, the head zeroed, at 10 dB under the peak (TRIG1:SOUR INT1) with a
trace of two periods from half a period before the trigger, measuring
continuously: the pulse's width, period and duty cycle answer the train's
within 2 %, its rise time less than a sample (50 ns at the head's 20 MHz);
measuring stopped (the block needs a waiting channel), the block's 1000
points top out within 0.2 dB of 0 dBm and rise at the trigger's point.

    trace_block_e2e.py <path of duofw>

Exit 77 (skipped) when PyVISA or pyvisa-py is not installed.
"""
import math
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from duo_e2e.sensors import WEXEL_PULSE_A  # noqa: E402
from duo_e2e.bench import Bench  # noqa: E402
from duo_e2e.cases import Cases, check  # noqa: E402
from duo_e2e.scpi import errors, head_on, set_up, until, visa_or_skip  # noqa: E402

visa_or_skip()
CASES = Cases()


SENSORS = WEXEL_PULSE_A
PERIOD, WIDTH, SAMPLE = 1e-3, 1e-4, 50e-9
TRACE_START, TRACE_LENGTH, POINTS = -0.5e-3, 2e-3, 1000
NOT_AVAILABLE = 9.9e37  # a measurement row answers 9.91e37 before it has a value


def refusals(inst):
    inst.write("TRAC1:DATA?")
    check("the resolution is mandatory", errors(inst) == [-109])
    inst.write("TRAC1:STAT OFF")
    inst.write("TRAC1:DATA? MRES")
    check("with the trace off the query is a settings conflict", errors(inst) == [-221])
    # Neither refusal left anything to read: the next answer is the next query's.
    answer = inst.query("*OPC?").strip().lstrip("+")
    check("no block was sent", answer == "1", repr(answer))


def trace_block(inst):
    set_up(inst, "*CLS", "SENS1:DET:FUNC NORM", "TRIG1:SOUR INT1", "TRIG:SEQ1:LEV -10 DBM", "INIT1:CONT OFF",
           "SENS1:TRAC:TIME 2e-3", "TRAC1:STAT ON")   # peak, the trace on
    check("the trace is on", inst.query("TRAC1:STAT?").strip() == "1")
    inst.write("TRAC1:DATA? MRES")
    raw = inst.read_raw()
    check("the block header is #44000", raw[:6] == b"#44000", repr(raw[:12]))
    check("4000 bytes of points and the end of the message follow", len(raw) == 6 + 4000 + 1 and raw[-1:] == b"\n",
          len(raw))
    points = struct.unpack(">1000f", raw[6:4006]) if len(raw) >= 4006 else ()
    check("1000 finite points", len(points) == 1000 and all(math.isfinite(p) for p in points))
    check("nothing queued by the transfer", errors(inst) == [])


def set_source(inst, fw, text):
    """Rewrites sensors.conf at once: the same head with another input, taken
    without a re-plug; the head's bit is awaited after it."""
    return fw.replace_sensors(text) and until(lambda: head_on(inst, "A"), 60)


def zeroed(inst, fw):
    """The head zeroed with its source off, as before any peak reading."""
    check("the head is off its source", set_source(inst, fw, SENSORS.replace("source = input", "source = reference")))
    inst.write("SENS1:DET:FUNC NORM")
    answer = inst.query("CAL1:ZERO:AUTO ONCE;*OPC?").strip().lstrip("+")
    check("the zero completes", answer == "1", answer)
    check("the head is back on its source", set_source(inst, fw, SENSORS))


def pulse(inst, name):
    return float(inst.query(f"TRAC1:MEAS:{name}?"))


def near(value, want, fraction):
    return abs(value - want) <= abs(want) * fraction


def stopped_block(inst):
    """TRAC1:DATA? MRES once the channel waits: while it still measures the
    query is -221 (with an empty answer).  The block, and the other errors
    met on the way."""
    raw, others = [b""], []

    def block_sent():
        inst.write("TRAC1:DATA? MRES")
        raw[0] = inst.read_raw()
        if raw[0].startswith(b"#"):
            return True
        others.extend(e for e in errors(inst) if e != -221)
        return False
    until(block_sent, 30)
    return raw[0], others


def pulses(inst, fw):
    """Continuous measuring: the pulse analysis of a trace over two periods."""
    zeroed(inst, fw)
    set_up(inst, "*CLS", "SENS1:DET:FUNC NORM", "TRIG1:SOUR INT1", "TRIG:SEQ1:LEV -10 DBM",
           f"SENS1:TRAC:TIME {TRACE_LENGTH}", f"SENS1:TRAC:OFFS:TIME {TRACE_START}", "TRAC1:STAT ON", "INIT1:CONT ON")
    last = {}

    def analysed():
        # Each query answers from the latest trace, and the first ones asked
        # may come before any trace is analysed (9.91e37, "not available"):
        # wait until every row answers and the period is the train's.
        last.update((n, pulse(inst, n)) for n in ["PULS1:DUR", "PULS1:PER", "PULS1:DCYC", "TRAN1:POS:DUR"])
        return all(v < NOT_AVAILABLE for v in last.values()) and near(last["PULS1:PER"], PERIOD, 0.02)
    until(analysed, 90)
    check("the pulse period is the train's within 2 %", near(last["PULS1:PER"], PERIOD, 0.02), last)
    check("the pulse width is the train's within 2 %", near(last["PULS1:DUR"], WIDTH, 0.02), last)
    check("the duty cycle is the train's within 2 %", near(last["PULS1:DCYC"], 100 * WIDTH / PERIOD, 0.02), last)
    check("the rise time is within one sample", 0 < last["TRAN1:POS:DUR"] < SAMPLE, last)
    inst.write("INIT1:CONT OFF")
    raw, others = stopped_block(inst)
    check("the stopped channel's block header is #44000", raw[:6] == b"#44000", repr(raw[:12]))
    check("only -221 while the channel stops", others == [], others)
    points = struct.unpack(">1000f", raw[6:4006]) if len(raw) >= 4006 else (0.0,)
    dbm = [10 * math.log10(p) + 30 if p > 0 else -200.0 for p in points]
    check("the trace tops out within 0.2 dB of 0 dBm", abs(max(dbm)) <= 0.2, max(dbm))
    rise = next((j for j in range(1, len(dbm)) if dbm[j - 1] < -10 <= dbm[j]), None)
    trigger = round(-TRACE_START / TRACE_LENGTH * POINTS)
    check("the trace rises at the trigger's point", rise is not None and abs(rise - trigger) <= 1, (rise, trigger))
    found = errors(inst)
    check("the pulse rows queue no error", found == [], found)


CASES.case("the block")(lambda bench: trace_block(bench.visa()))
CASES.case("refusals")(lambda bench: refusals(bench.visa()))
CASES.case("pulses")(lambda bench: pulses(bench.visa(), bench.fw))


if __name__ == "__main__":
    # A zero on a loaded machine.
    sys.exit(CASES.main(lambda program, options: Bench(program, visa_timeout=60000, files={"sensors.conf": SENSORS})))
