"""What the end-to-end checks share: a duofw started with a fresh state
folder and a port offset of its own, opened over PyVISA (pyvisa-py backend)
on its raw SCPI socket, and the list of checks that failed.

    import duofw_session
    sys.exit(duofw_session.main(run))   # run(inst) performs the checks

Exit 77 (skipped) when PyVISA or pyvisa-py is not installed.
"""
import os
import random
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

SKIP = 77

try:
    import pyvisa
    import pyvisa_py  # noqa: F401  (the backend must be there)
except ImportError:
    pyvisa = None


def free_offset():
    """A port offset whose raw-socket port is free on the loopback."""
    for _ in range(50):
        offset = random.randint(20000, 40000)
        with socket.socket() as s:
            try:
                s.bind(("127.0.0.1", 5025 + offset))
                return offset
            except OSError:
                continue
    raise RuntimeError("no free port")


def wait_for_line(proc, out, line, seconds=60):
    """True once duofw printed `line` (a fresh state folder is a first power-up,
    which restarts the network once and with it the LAN servers)."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if line in b"".join(out).decode("latin-1"):
            return True
        if proc.poll() is not None:
            return False
        time.sleep(0.1)
    return False


def open_answering(rm, port, proc, seconds=60):
    """The instrument opened over PyVISA once it answers *OPC?.  The raw socket
    serves one client at a time, so a client that comes while an earlier one
    is still being closed is turned away: open again until one is served."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline and proc.poll() is None:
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


def main(run):
    if pyvisa is None:
        print("SKIP: PyVISA with pyvisa-py is not installed")
        return SKIP
    duofw = sys.argv[1]
    offset = free_offset()
    state = tempfile.mkdtemp(prefix="duo-e2e-")
    proc = subprocess.Popen([duofw, "--state-dir", state, "--port-offset", str(offset)],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    out = []
    threading.Thread(target=lambda: [out.append(c) for c in iter(lambda: proc.stdout.read1(4096), b"")],
                     daemon=True).start()
    try:
        port = 5025 + offset
        if not wait_for_line(proc, out, "Restart network is completed."):
            print("FAIL duofw did not finish its power-up network restart")
            return 1
        rm = pyvisa.ResourceManager("@py")
        inst = open_answering(rm, port, proc)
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
        os.kill(proc.pid, signal.SIGTERM)
        try:
            proc.wait(timeout=15)
        except subprocess.TimeoutExpired:
            os.kill(proc.pid, signal.SIGKILL)
            proc.wait()
        shutil.rmtree(state, ignore_errors=True)
    print("failed: " + ", ".join(failures) if failures else "all checks passed")
    return 1 if failures else 0


