#!/usr/bin/python3
"""One instrument a state folder, end to end.

    state_folder_lock_e2e.py DUOFW

Starts DUOFW on a fresh state folder; a second DUOFW started on the same
folder (with ports of its own) refuses at once with a message naming the
folder and a non-zero exit status before it starts anything, while the
first one goes on answering.  Once the first one is killed (SIGKILL, as a
crash or a power loss ends it) the folder is free again: a new start on it
runs.
"""
import os
import socket
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from duo_e2e.bench import Bench  # noqa: E402
from duo_e2e.cases import Cases, check  # noqa: E402
from duo_e2e.instrument import RAW, STARTED, Duofw  # noqa: E402

CASES = Cases()


def idn(port, seconds=30):
    """The *IDN? answer on the raw socket, or None."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=10) as s:
                s.sendall(b"*IDN?\n")
                answer = b""
                while not answer.endswith(b"\n"):
                    chunk = s.recv(4096)
                    if not chunk:
                        break
                    answer += chunk
                if answer.endswith(b"\n"):
                    return answer.decode("latin-1")
        except OSError:
            pass
        time.sleep(0.2)
    return None


@CASES.case("a second start on the folder")
def second_start(bench):
    first = bench.fw
    second = Duofw(bench.program, [RAW], state_dir=bench.state_dir)
    try:
        ended = second.ended_within(60)
        text = second.text()
        check("the second start ends with a non-zero status", ended and second.proc.returncode != 0,
              second.proc.returncode)
        check("it says why", "not started: another duofw runs on the state folder " + bench.state_dir in text,
              text[-2000:])
        check("it starts nothing", "boot code started" not in text and STARTED not in text, text[-2000:])
    finally:
        second.close()
    check("the first one still answers", (idn(first.port(RAW)) or "").count(",") == 3)
    check("the first one still runs", first.running())


@CASES.case("after a kill")
def after_kill(bench):
    bench.fw
    bench.kill()
    third = bench.fw  # raises when the start does not come through
    check("which answers", (idn(third.port(RAW)) or "").count(",") == 3)


if __name__ == "__main__":
    sys.exit(CASES.main(lambda program, options: Bench(program, ports=(RAW,))))
