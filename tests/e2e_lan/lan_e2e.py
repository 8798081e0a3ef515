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
"""
import os
import shutil
import socket
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from duo_e2e.bench import Bench  # noqa: E402
from duo_e2e.cases import Cases, check  # noqa: E402
from duo_e2e.instrument import CONTROL, CONTROL2, RAW, TELNET  # noqa: E402
from duo_e2e.scpi import raw_query, until, visa_or_skip  # noqa: E402

visa_or_skip()
CASES = Cases()


def served(port):
    """The raw-socket server answers "*IDN?" (the LAN comes up, and may be
    restarted once, after the start-up's last line)."""
    def answers():
        try:
            return raw_query(port, "*IDN?\n", seconds=3).endswith(b"\n")
        except OSError:
            return False
    return until(answers, 60)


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


@CASES.case("a raw-socket client")
def netcat(bench):
    raw_port = bench.port(RAW)
    check("raw socket serves", served(raw_port), bench.fw.text())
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


@CASES.case("PyVISA")
def visa(bench):
    inst = bench.visa()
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
    bench.recover()


@CASES.case("telnet")
def telnet(bench):
    data = telnet_idn(bench.port(TELNET))
    check("telnet greets and answers *IDN?",
          data.startswith(b"\xff\xfb\x01\xff\xfb\x03") and b"Corvane Technologies," in data, repr(data))


if __name__ == "__main__":
    # The raw-socket, telnet and first control ports must be free.
    sys.exit(CASES.main(lambda program, options: Bench(program, ports=(RAW, TELNET, CONTROL, CONTROL2),
                                                       clock="real")))
