#!/usr/bin/python3
"""PyVISA-py over GPIB, as a PC with a GPIB board sees the meter through the
controller endpoint `gpib` of its state folder (tools/gpibport.py).

    gpib_pyvisa_e2e.py DUOFW

Starts DUOFW with a fresh state folder, a port offset of its own and a
Kesto head on A.  `gpibport.install` makes the endpoint PyVISA-py's GPIB
board 0, before PyVISA-py's GPIB module loads; `ResourceManager('@py')`
then opens GPIB0::15::INSTR with PyVISA-py's own GPIB code:
  - the resource is listed; *IDN? answers as on port 5025; a command error
    is in the error queue;
  - after *OPC with the operation-complete bit enabled up to the status
    byte, wait_for_srq returns and the serial poll gives the request and
    the event bit; the poll ends the request;
  - with BUS triggering and one acquisition armed, a group execute trigger
    (assert_trigger) makes a fresh reading of A that FETC1? answers without
    error, as *TRG does;
  - a device clear discards an answer left unread;
  - REN, local lock-out and go to local (control_ren) are taken and the
    meter answers after each.
Stops the program by its pid (SIGTERM) and checks that it ended cleanly.
"""
import importlib.util
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools"))
from duo_e2e.bench import Bench  # noqa: E402
from duo_e2e.cases import Cases, check  # noqa: E402
from duo_e2e.instrument import RAW  # noqa: E402
from duo_e2e.scpi import set_up  # noqa: E402

# Looked for, not imported: PyVISA-py's GPIB module must load after the
# endpoint is installed (bench_on_gpib).
for needed in ("pyvisa", "pyvisa_py"):
    if importlib.util.find_spec(needed) is None:
        print(f"SKIP: {needed} is not installed")
        sys.exit(77)
import gpibport  # noqa: E402

CASES = Cases()
pyvisa = None   # imported once the endpoint is installed
RESOURCE = "GPIB0::15::INSTR"
REACH_MS = 60000   # the most the PC waits for an answer
SENSORS = "[A]\nhead = kesto\npower = -10\n"


def session(bench):
    inst = bench.gpib_manager.open_resource(RESOURCE)
    inst.read_termination = inst.write_termination = "\n"
    inst.timeout = REACH_MS
    return inst


def errors(inst):
    """The codes in the error queue, read until 0."""
    codes = []
    for _ in range(30):
        code = int(inst.query("SYST:ERR?").split(",")[0])
        if code == 0:
            break
        codes.append(code)
    return codes


@CASES.case("the meter listed and answering over GPIB")
def exchange(bench):
    raw = bench.raw()
    listed = bench.gpib_manager.list_resources()
    check("GPIB0::15::INSTR is listed", RESOURCE in listed, listed)
    inst = bench.inst = session(bench)
    check("*IDN? as on port 5025", inst.query("*IDN?") == raw.ask("*IDN?"))
    inst.write("FOO:BAR")
    check("a command error in the queue", errors(inst) == [-113])


@CASES.case("a service request waited for and polled")
def service_request(bench):
    inst = bench.inst
    inst.write("*CLS;*ESE 1;*SRE 32")
    inst.write("*OPC")
    inst.wait_for_srq(REACH_MS)   # returns once a serial poll has seen the request
    stb = inst.read_stb()
    check("that poll ended the request; the event bit stays", stb & 0x60 == 0x20, hex(stb))
    check("the event status register says operation complete", int(inst.query("*ESR?")) & 1 == 1)
    inst.write("*SRE 0;*ESE 0;*CLS")


@CASES.case("a group execute trigger makes a fresh reading")
def group_execute_trigger(bench):
    inst = bench.inst
    set_up(inst, "*CLS;:TRIG1:SOUR BUS;:INIT1:CONT OFF")
    for how in ("*TRG", "GET"):
        inst.write("INIT1")
        if how == "*TRG":
            inst.write("*TRG")
        else:
            inst.assert_trigger()
        reading = float(inst.query("FETC1?"))
        check(f"{how}: a reading of A near -10 dBm", abs(reading + 10) < 1, reading)
        left = errors(inst)
        check(f"{how}: no error", left == [], left)
    inst.write("TRIG1:SOUR IMM;:INIT1:CONT ON")


@CASES.case("a device clear discards an unread answer")
def device_clear(bench):
    inst = bench.inst
    inst.write("*IDN?")
    inst.clear()
    got = inst.query("*OPC?").strip()
    check("the next query gets its own answer", got == "+1", got)
    left = errors(inst)
    check("no error after the clear", left == [], left)


@CASES.case("REN, local lock-out and go to local")
def remote_local(bench):
    inst = bench.inst
    constants = pyvisa.constants
    for name, mode in (("REN with the address", constants.RENLineOperation.asrt_address),
                       ("local lock-out", constants.RENLineOperation.asrt_llo),
                       ("go to local", constants.RENLineOperation.address_gtl),
                       ("REN false with go to local", constants.RENLineOperation.deassert_gtl)):
        inst.control_ren(mode)
        got = inst.query("*OPC?").strip()
        check(f"{name}: the meter answers after it", got == "+1", got)
    inst.close()
    bench.stop("SIGTERM ends duofw cleanly")


def bench_on_gpib(program):
    global pyvisa
    bench = Bench(program, ports=(RAW,), files={"sensors.conf": SENSORS}, heads="A")
    # Before PyVISA-py's GPIB module loads (ResourceManager('@py') loads it).
    bench.gpib = gpibport.install(bench.state_dir)
    import pyvisa
    bench.gpib_manager = pyvisa.ResourceManager("@py")
    bench.inst = None
    return bench


if __name__ == "__main__":
    sys.exit(CASES.main(lambda program, options: bench_on_gpib(program)))
