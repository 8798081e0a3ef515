#!/usr/bin/python3
"""End-to-end check of the common, STATus and SYSTem commands over the raw
SCPI socket with PyVISA (pyvisa-py backend).

    scpi_common_e2e.py DUOFW

Starts DUOFW with a fresh state folder and a port offset of its own, talks to
TCPIP0::127.0.0.1::<5025+offset>::SOCKET, and stops the program by its pid.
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
    print("SKIP: PyVISA with pyvisa-py is not installed")
    sys.exit(SKIP)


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


def read_learn_block(inst):
    """The raw answer of *LRN?: ':SYST:SET #<n><count><data>' and its terminator."""
    inst.write("*LRN?")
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


def block(data):
    count = str(len(data)).encode()
    return b"#" + str(len(count)).encode() + count + data


def run(inst):
    inst.write("*CLS")
    idn = inst.query("*IDN?").strip().split(",")
    check("*IDN? has four fields", len(idn) == 4, idn)
    check("*IDN? maker and model", idn[:2] == ["Corvane Technologies", "K2204A"], idn)

    inst.write("*ESE 255")
    check("*ESE 255 reads back", int(inst.query("*ESE?")) == 255)

    inst.query("*ESR?")
    inst.write("NOSUCH:HEADer")
    check("undefined header sets ESR bit 5", int(inst.query("*ESR?")) == 32)
    check("*ESR? clears", int(inst.query("*ESR?")) == 0)
    inst.write("*CLS")

    for _ in range(31):
        inst.write("NOSUCH:HEADer")
    entries = [error_entry(inst) for _ in range(30)]
    check("30 queued entries", all(n != 0 for n, _ in entries), entries)
    check("last entry is -350", entries[-1][0] == -350, entries[-1])
    check("queue then empty", error_entry(inst)[0] == 0)

    inst.write("NOSUCH:HEADer")
    inst.write("*CLS")
    check("*CLS empties the queue", error_entry(inst)[0] == 0)

    inst.write("*SAV 15")
    check("*SAV 15 refused", error_entry(inst)[0] in (-222, -224))

    inst.write("STAT:OPER:ENAB 65535")
    check("STAT:OPER:ENAB 65535 reads 32767", int(inst.query("STAT:OPER:ENAB?")) == 32767)

    inst.write("*SRE 16")
    sre = int(inst.query("*SRE?"))
    inst.write("STAT:QUES:NTR 4")
    inst.write("STAT:PRES")
    check("STAT:PRES restores the transition filters", int(inst.query("STAT:QUES:NTR?")) == 0)
    check("STAT:PRES leaves *SRE", int(inst.query("*SRE?")) == sre)

    header, data = read_learn_block(inst)
    check("*LRN? answers a SYST:SET block", header.strip() == b":SYST:SET", header)
    inst.write_raw(b":SYST:SET " + block(data) + b"\n")
    check("learn block sent back is taken", error_entry(inst)[0] == 0)
    inst.write_raw(b":SYST:SET " + block(data[:-1]) + b"\n")
    check("block one byte short gives -161", error_entry(inst)[0] == -161)

    for text in ("256.1.1.1", "1.1.1"):
        inst.write('SYST:COMM:LAN:ADDR "%s"' % text)
        check("address %s refused" % text, error_entry(inst)[0] == -232)
    inst.write('SYST:COMM:LAN:ADDR "010.1.1.1"')
    check("address 010.1.1.1 taken", error_entry(inst)[0] == 0)
    for code, number in ((64, -222), (99, -222), (65, 0)):
        inst.write("SYST:KEY %d" % code)
        check("SYST:KEY %d" % code, error_entry(inst)[0] == number)


def main():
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


if __name__ == "__main__":
    sys.exit(main())
