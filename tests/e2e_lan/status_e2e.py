#!/usr/bin/python3
"""Response messages and the status byte over the LAN, end to end, with
plain socket clients as an IEEE 488.2 user's program would talk.

    status_e2e.py DUOFW

Starts DUOFW with a fresh state folder and a port offset of its own, then on
the raw socket:
  - a message cut by an error still answers its line at once;
  - an error text quoting received 8-bit or control bytes is 7-bit ASCII;
  - *SRE reads back, *STB? shows the event summary and the error queue;
  - an enabled event sends "SRQ +<status byte>" on the control connection,
    and so does *OPC with nothing pending ("*ESE 1;*SRE 32;*OPC");
and on telnet: *SRE reads back, its enable its own.  Stops the program by
its pid (SIGTERM) and checks that it ended cleanly without a sanitizer report.
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from duofw_process import free_offset  # noqa: E402
from lan_e2e import RAW, TELNET, check, failures, served_client  # noqa: E402
from line_client import LineClient  # noqa: E402

WAIT = 10  # seconds a reply may take on a loaded machine; a missing line fails


def Client(port):
    return LineClient(port, WAIT)


def raw_socket(port):
    c = served_client(port, WAIT)
    try:
        check("a message cut by a handler's command error answers its line at once",
              c.query("*ESE?;CAL3:RCF 1;*ESE?\n") == b"+0\n")
        reply = c.query("STAT:OPER:ENAB?;BADHDR\n")
        check("a response cut by an undefined header is one terminated line", reply == b"+0\n", reply)
        reply = c.query("*ESE?\n")
        check("the next answer is a line of its own", reply == b"+0\n", reply)

        # Received bytes quoted in an error text come back escaped: a
        # response is 7-bit ASCII.
        for sent, escaped in ((b"\xe9FOO\n", b"\\xE9"), (b"FOO\x7f\x01\n", b"\\x7F"), (b"*ESE \xff\n", b"\\xFF")):
            c.send(b"*CLS\n" + sent)
            reply = c.query("SYST:ERR?\n")
            check("an error text quoting %r is 7-bit ASCII" % sent,
                  reply.endswith(b"\n") and all(32 <= b < 127 for b in reply[:-1]) and escaped in reply, reply)

        reply = c.query("*SRE 48\n*SRE?\n")
        check("*SRE 48 then *SRE? answers +48", reply == b"+48\n", reply)
        c.send("*SRE 0;*CLS;*ESE 32\n")
        c.send("BADHDR\n")
        reply = c.query("*STB?\n")
        check("after *ESE 32 and an undefined header *STB? answers +36", reply == b"+36\n", reply)
        reply = c.query("*CLS;*STB?\n")
        check("*CLS clears the status byte", reply == b"+0\n", reply)

        port = c.query("SYST:COMM:TCP:CONT?\n").strip().lstrip(b"+")
        control = Client(int(port))
        try:
            reply = control.query("\n")
            check("the control connection serves its client", reply == b"\n", reply)
            c.query("*ESE 32;*SRE 32;*OPC?\n")
            c.send("BADHDR\n")
            reply = control.line()
            check("the control connection receives the service request", reply == b"SRQ +96\n", reply)
            # The service-request idiom of *OPC: with no operation pending
            # the operation-complete event comes at once.
            c.send("*CLS;*ESE 1;*SRE 32;*OPC\n")
            reply = control.line()
            check("*OPC with nothing pending requests service", reply == b"SRQ +96\n", reply)
            reply = c.query("*ESR?\n")
            check("the event is operation complete", reply == b"+1\n", reply)
            c.send("*CLS;*ESE 32;*SRE 32\n")
        finally:
            control.close()
        reply = c.query("*SRE?\n")
        check("the raw socket keeps its own enable", reply == b"+32\n", reply)
    finally:
        c.close()


def telnet(port):
    c = Client(port)
    try:
        greeting = c.read_until(b"SCPI> ")
        check("telnet greets with its prompt", greeting.endswith(b"SCPI> "), greeting)
        c.send("*SRE 40;*SRE?\r\n")
        reply = c.read_until(b"SCPI> ")
        check("telnet *SRE 40 then *SRE? answers +40", b"+40\r\n" in reply, reply)
    finally:
        c.close()


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    offset = free_offset((RAW, TELNET, 5000, 5001))
    state_dir = tempfile.mkdtemp(prefix="duofw-status-e2e-")
    proc = subprocess.Popen([sys.argv[1], "--state-dir", state_dir, "--port-offset", str(offset)],
                            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    output = []
    reader = threading.Thread(target=lambda: [output.append(c) for c in iter(lambda: proc.stdout.read1(4096), b"")],
                              daemon=True)
    reader.start()
    def wait_for(line, seconds=60):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline and proc.poll() is None:
            if line in b"".join(output).decode("latin-1"):
                return True
            time.sleep(0.1)
        return False

    try:
        # A first power-up restarts the network, and with it the LAN servers, once.
        check("start-up completes", wait_for("root_process: all processes started"))
        if "RestartNetworkTask(): Restarting network." in b"".join(output).decode("latin-1"):
            check("network restart completes", wait_for("RestartNetworkTask(): Restart network is completed."))
        raw_socket(RAW + offset)
        telnet(TELNET + offset)
    except Exception as e:  # a broken exchange is a failure, not a crash
        check("exchange", False, f"{type(e).__name__}: {e}")
    finally:
        os.kill(proc.pid, signal.SIGTERM)
        try:
            code = proc.wait(30)
        except subprocess.TimeoutExpired:
            proc.kill()
            code = proc.wait()
        reader.join(5)
        text = b"".join(output).decode("latin-1")
        check("SIGTERM ends duofw cleanly", code == 0, f"exit {code}\n{text[-2000:]}")
        check("no sanitizer report", "Sanitizer" not in text, text[-2000:])
        shutil.rmtree(state_dir, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
