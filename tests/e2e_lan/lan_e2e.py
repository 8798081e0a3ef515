#!/usr/bin/python3
"""SCPI over the LAN, end to end, as a new user would try it.

    lan_e2e.py DUOFW

Starts DUOFW on the PC's real clock (the one end-to-end test that does; the
others run it on the simulated clock), with a fresh state folder and a port
offset of its own, waits
for its start-up and for the raw-socket port, then:
  - `printf '*IDN?\\n' | nc -q10 127.0.0.1 <5025+offset>` answers one line
    (nc waits up to 10 s for it after sending: a sanitizer build on a loaded
    machine may take longer than a second to answer);
  - PyVISA (pyvisa-py) on TCPIP0::127.0.0.1::<port>::SOCKET queries "*IDN?",
    sends the bad command "FOO:BAR" and reads -113 with "SYST:ERR?";
  - the telnet port answers "*IDN?" behind its prompt;
stops the program by its pid (SIGTERM) and checks that it ended cleanly:
exit status 0, no sanitizer report.
Exit 77 (skipped) when PyVISA or pyvisa-py is not installed.

The other end-to-end scripts take their shared helpers from here: PyVISA's
import (require_pyvisa), the checks (check, failures), the error queue
(errors), the waits (until, wait_started, started, wait_until_served), a
plain raw-socket client (served_client) with its block reader (block) and
PyVISA's session (open_served).
"""
import os
import shutil
import socket
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from duofw_process import Duofw  # noqa: E402
from line_client import LineClient  # noqa: E402

SKIP = 77
RAW, TELNET = 5025, 5024


def require_pyvisa():
    """PyVISA, with its pyvisa-py backend; where either is not installed the
    script ends here as skipped (exit 77)."""
    try:
        import pyvisa
        import pyvisa_py  # noqa: F401  (the backend must be there)
    except ImportError:
        print("SKIP: PyVISA with pyvisa-py is not installed")
        sys.exit(SKIP)
    return pyvisa


failures = []


def check(name, condition, detail=""):
    """Prints the check's outcome; a failed one is kept in `failures`."""
    print(("ok   " if condition else "FAIL ") + name + ("" if condition else f": {detail}"))
    if not condition:
        failures.append(name)


def errors(inst):
    """The error numbers queued, in order, until "No error" (PyVISA's `inst`)."""
    found = []
    for _ in range(20):
        n = int(inst.query("SYST:ERR?").split(",")[0])
        if n == 0:
            break
        found.append(n)
    return found


def until(condition, seconds=60):
    """True once `condition()` holds, false when the time is up."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(0.2)
    return False


def wait_started(fw):
    """Checks that the start-up of `fw` (a Duofw) completes and, where it
    restarts the network (a first power-up does, closing every connection
    made before), that the restart completes too."""
    check("start-up completes", fw.wait_for_line("root_process: all processes started\n", 60), fw.text())
    if "RestartNetworkTask(): Restarting network." in fw.text():
        check("network restart completes",
              fw.wait_for_line("RestartNetworkTask(): Restart network is completed.", 60), fw.text())


def started(program, state_dir=None, pace=None):
    """duofw started on `state_dir` with the raw-socket and first control
    ports free, once its start-up is checked (wait_started); `pace`: of its
    simulated clock (Duofw)."""
    fw = Duofw(program, [RAW, 5000], state_dir=state_dir, pace=pace)
    wait_started(fw)
    return fw


def raw_query(port, text, seconds=5):
    """One exchange on a fresh raw-socket connection: the first line back."""
    with socket.create_connection(("127.0.0.1", port), timeout=seconds) as s:
        s.sendall(text.encode())
        data = b""
        while not data.endswith(b"\n"):
            chunk = s.recv(4096)
            if not chunk:
                break
            data += chunk
        return data


def wait_until_served(port, seconds):
    """The raw-socket server answers "*IDN?" (the LAN comes up, and may be
    restarted once, after the start-up's last line)."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        try:
            if raw_query(port, "*IDN?\n", seconds=3).endswith(b"\n"):
                return True
        except OSError:
            pass
        time.sleep(0.3)
    return False


def served_client(port, wait, seconds=60, receive_buffer=None):
    """A raw-socket client (a LineClient waiting `wait` s for a reply, with
    `receive_buffer` as its SO_RCVBUF) once the instrument answers on it (the
    LAN comes up, and may be restarted once, after start-up; one client at a
    time)."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        try:
            c = LineClient(port, wait, receive_buffer)
            if c.query("*OPC?\n") == b"+1\n":
                return c
            c.close()
        except OSError:
            pass
        time.sleep(0.3)
    raise RuntimeError(f"no answer on port {port}")


def block(c, query):
    """The bytes of the definite-length block ("#<n><length><bytes>") that
    answers `query` on the served_client `c`, read by its length: a block
    may hold any byte, line ends too."""
    c.send(query)
    c.read_until(b"#")
    digits = int(_take(c, 1))
    length = int(_take(c, digits))
    data = _take(c, length)
    _take(c, 1)  # the line end
    return data


def _take(c, n):
    deadline = time.monotonic() + c.wait
    while len(c.data) < n and time.monotonic() < deadline:
        chunk = c.sock.recv(65536)
        if not chunk:
            break
        c.data += chunk
    got, c.data = c.data[:n], c.data[n:]
    return got


def open_served(rm, port, seconds=60):
    """PyVISA's session once the instrument answers on it.  The raw socket
    serves one client at a time; a client arriving before the server has
    noticed that the previous one left is turned away, so open again."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        inst = rm.open_resource(f"TCPIP0::127.0.0.1::{port}::SOCKET", read_termination="\n",
                                write_termination="\n", timeout=2000)
        try:
            if inst.query("*OPC?").strip().lstrip("+") == "1":
                inst.timeout = 10000
                return inst
        except Exception:  # turned away while the earlier client goes
            pass
        inst.close()
        time.sleep(0.5)
    raise RuntimeError(f"no PyVISA session on port {port}")


def telnet_idn(port, seconds=30):
    """'*IDN?' typed on the telnet port: the bytes up to the second prompt."""
    with socket.create_connection(("127.0.0.1", port), timeout=seconds) as s:
        data = b""
        deadline = time.monotonic() + seconds
        while b"SCPI> " not in data and time.monotonic() < deadline:
            chunk = s.recv(4096)
            if not chunk:
                break
            data += chunk
        s.sendall(b"*IDN?\r\n")
        while data.count(b"SCPI> ") < 2 and time.monotonic() < deadline:
            chunk = s.recv(4096)
            if not chunk:
                break
            data += chunk
        return data


def main():
    pyvisa = require_pyvisa()
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    # The raw-socket, telnet and first control ports must be free.
    fw = Duofw(sys.argv[1], [RAW, TELNET, 5000, 5001], clock="real")
    raw_port, telnet_port = fw.port(RAW), fw.port(TELNET)
    try:
        wait_started(fw)
        check("raw socket serves", wait_until_served(raw_port, 60), fw.text())
        if failures:
            return 1

        nc = shutil.which("nc")
        if nc is not None:
            r = subprocess.run(f"printf '*IDN?\\n' | {nc} -q10 127.0.0.1 {raw_port}", shell=True,
                               capture_output=True, timeout=30)
            answer = r.stdout.decode("latin-1")
            check("nc *IDN? answers one line", answer.count("\n") == 1 and answer.startswith("Corvane Technologies,"),
                  repr(answer))
        else:
            print("note: nc not installed, the same exchange over a plain socket")
            answer = raw_query(raw_port, "*IDN?\n").decode("latin-1")
            check("socket *IDN? answers one line", answer.startswith("Corvane Technologies,"), repr(answer))

        rm = pyvisa.ResourceManager("@py")
        inst = open_served(rm, raw_port)
        try:
            idn = inst.query("*IDN?")
            fields = idn.split(",")
            check("PyVISA *IDN?", len(fields) == 4 and fields[:2] == ["Corvane Technologies", "K2204A"], repr(idn))
            inst.write("*CLS")
            inst.write("FOO:BAR")
            err = inst.query("SYST:ERR?")
            check("PyVISA bad command gives -113", err.startswith('-113,"Undefined header'), repr(err))
            err = inst.query("SYST:ERR?")
            check("PyVISA error queue then empty", err.startswith('+0,"No error"'), repr(err))
            port = inst.query("SYST:COMM:TCP:CONT?")
            check("PyVISA control port query answers", port.strip().lstrip("+").isdigit(), repr(port))
        finally:
            inst.close()
            rm.close()

        data = telnet_idn(telnet_port)
        check("telnet greets and answers *IDN?",
              data.startswith(b"\xff\xfb\x01\xff\xfb\x03") and b"Corvane Technologies," in data, repr(data))
    except Exception as e:  # a broken exchange is a failure, not a crash
        check("exchange", False, f"{type(e).__name__}: {e}")
    finally:
        problems = fw.stop()
        check("SIGTERM ends duofw cleanly", not problems, "\n".join(problems) + "\n" + fw.text()[-2000:])
        fw.close()
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
