"""What the end-to-end checks share: a duofw started with a fresh state
folder and a port offset of its own (tests/support/duofw_process.py), opened
over PyVISA (pyvisa-py backend) on its raw SCPI socket, the list of checks
that failed, and a stop by SIGTERM that must end the program cleanly (exit
status 0, no sanitizer report).

    import duofw_session
    sys.exit(duofw_session.main(run))   # run(inst) performs the checks

Exit 77 (skipped) when PyVISA or pyvisa-py is not installed.
"""
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from duofw_process import Duofw  # noqa: E402

SKIP = 77
RAW = 5025

try:
    import pyvisa
    import pyvisa_py  # noqa: F401  (the backend must be there)
except ImportError:
    pyvisa = None


def open_answering(rm, port, fw, seconds=60):
    """The instrument opened over PyVISA once it answers *OPC?.  The raw socket
    serves one client at a time, so a client that comes while an earlier one
    is still being closed is turned away: open again until one is served."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline and fw.running():
        inst = rm.open_resource("TCPIP0::127.0.0.1::%d::SOCKET" % port)
        inst.read_termination = "\n"
        inst.write_termination = "\n"
        inst.timeout = 2000
        try:
            if inst.query("*OPC?").strip().lstrip("+") == "1":
                inst.timeout = 10000
                return inst
        except Exception:  # refused or closed while the earlier client goes
            pass
        inst.close()
        time.sleep(0.5)
    return None


failures = []


def check(name, condition, detail=""):
    print(("ok   " if condition else "FAIL ") + name + ("" if condition else ": " + str(detail)))
    if not condition:
        failures.append(name)


def error_entry(inst):
    number, _, text = inst.query("SYST:ERR?").strip().partition(",")
    return int(number), text


def read_definite_block(inst, query):
    """Sends `query` and reads its definite-length block answer ('#<n><count>
    <data>' and the terminator): what stands before the block, and its data."""
    inst.write(query)
    raw = b""
    while b"#" not in raw or len(raw) < raw.index(b"#") + 2:
        raw += inst.read_raw()
    at = raw.index(b"#")
    digits = int(raw[at + 1:at + 2])
    while len(raw) < at + 2 + digits:
        raw += inst.read_raw()
    count = int(raw[at + 2:at + 2 + digits])
    end = at + 2 + digits + count
    while len(raw) < end + 1:
        raw += inst.read_raw()
    return raw[:at], raw[at + 2 + digits:end]


def main(run):
    if pyvisa is None:
        print("SKIP: PyVISA with pyvisa-py is not installed")
        return SKIP
    # A fresh state folder is a first power-up, which restarts the network
    # once and with it the LAN servers.
    fw = Duofw(sys.argv[1], [RAW])
    try:
        port = fw.port(RAW)
        if not fw.wait_for_line("Restart network is completed."):
            print("FAIL duofw did not finish its power-up network restart")
            return 1
        rm = pyvisa.ResourceManager("@py")
        inst = open_answering(rm, port, fw)
        if inst is None:
            print("FAIL duofw did not answer on the raw socket port %d" % port)
            rm.close()
            return 1
        try:
            run(inst)
        finally:
            inst.close()
            rm.close()
    finally:
        problems = fw.stop()
        check("SIGTERM ends duofw cleanly", not problems, "\n".join(problems))
        fw.close()
    print("failed: " + ", ".join(failures) if failures else "all checks passed")
    return 1 if failures else 0
