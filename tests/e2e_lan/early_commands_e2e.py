#!/usr/bin/python3
"""Every command of the command tree sent by a raw-socket client in the
first second of a start, before start-up has made the display, the
channels and the calculation their handlers reach: duofw is held (SIGSTOP)
as its main task begins to start the processes, with its servers already
listening, the client connects and sends the lot, and duofw goes on.  It
waits with them until start-up has made what they reach, then serves them
all on the same connection, and ends cleanly.

    early_commands_e2e.py DUOFW
"""
import os
import re
import signal
import socket
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from duo_e2e.cases import Cases, check  # noqa: E402
from duo_e2e.instrument import RAW, STARTED, Duofw  # noqa: E402

CASES = Cases()
HERE = os.path.dirname(os.path.abspath(__file__))
HEADER_LISTS = [os.path.join(HERE, "..", "src", "vrex_tabs", "data", name)
                for name in ("headers.txt", "diag_headers.txt")]
COMMON = ["*CLS", "*ESE", "*ESE?", "*ESR?", "*IDN?", "*OPC", "*OPC?", "*OPT?", "*RCL", "*RST", "*SAV", "*SRE",
          "*SRE?", "*STB?", "*TRG", "*TST?", "*WAI"]
# Left out: what ends the run for reasons of its own (chosen): the secure
# erase wipes the state folder, the host board's reboot restarts duofw, and
# the LAN restart closes the connection by design.
LEFT_OUT = {"SERVICE:SECURE:ERASE", "DIAGNOSTIC:HW:HOSTPROC:REBOOT", "SYSTEM:COMMUNICATE:LAN:RESTART"}
# The main task's line as it begins to start the processes (the display
# first): the servers listen, nothing the processes make is there yet.
PROCESSES_START = "root_process: Starting display process"
# How long the answers may pause before the connection counts as no longer
# served: longer than the longest a query of the tree may wait for its
# answer (a FETCh? with no measurement under way waits out 90 s).
QUIET_SECONDS = 150
# The last message: its answer ends the run (no listed command sets 61).
LAST, LAST_ANSWER = "*SRE 61;*SRE?", b"+61\n"


def messages(line):
    """The messages of one header in the help notation: its optional parts
    (and instance numbers) left out, as a command, a query or both."""
    header, _, flags = line.partition("/")
    while "[" in header:
        header = re.sub(r"\[[^][]*\]", "", header)
    header = re.sub(r":+", ":", header).replace(":?", "?").strip(":")
    if header.upper() in LEFT_OUT:
        return []
    if "nquery" in flags or header.endswith("?"):
        return [header]
    return [header, header + "?"]


def command_tree():
    found = list(COMMON)
    for path in HEADER_LISTS:
        with open(path) as f:
            for line in f:
                if line.strip() and not line.startswith("#"):
                    found += messages(line.strip())
    return found


@CASES.case("the whole command tree sent in the first second")
def whole_tree(program):
    tree = command_tree()
    check("the tree lists its commands", len(tree) > 700, len(tree))
    fw = Duofw(program, [RAW])
    try:
        held = fw.stop_at_line(PROCESSES_START)
        if not check("duofw is held as it starts the processes", held.wait(60), fw.text()[-2000:]):
            return
        client = socket.create_connection(("127.0.0.1", fw.port(RAW)), timeout=5)
        client.sendall(("\n".join(tree + [LAST]) + "\n").encode())
        check("every command is sent before start-up has made what it reaches", STARTED not in fw.text())
        os.kill(fw.proc.pid, signal.SIGCONT)
        answers = bytearray()
        done = threading.Event()

        # The answers come as long as the instrument works through the tree
        # (minutes under the sanitizers on a loaded PC): the read ends at the
        # last answer, or once none has come for a while.
        def read():
            client.settimeout(1)
            quiet_until = time.monotonic() + QUIET_SECONDS
            while time.monotonic() < quiet_until and not answers.endswith(LAST_ANSWER):
                try:
                    got = client.recv(65536)
                except socket.timeout:
                    continue
                except OSError:
                    break
                if not got:
                    break
                answers.extend(got)
                quiet_until = time.monotonic() + QUIET_SECONDS
            done.set()

        threading.Thread(target=read, daemon=True).start()
        done.wait()
        check("the same connection serves them all, to the last", answers.endswith(LAST_ANSWER),
              bytes(answers[-300:]))
        check("start-up comes through", fw.started(60) is None, fw.text()[-3000:])
        client.close()
        problems = fw.stop()
        check("SIGTERM ends it cleanly", not problems, problems)
    finally:
        fw.close()


if __name__ == "__main__":
    sys.exit(CASES.main())
