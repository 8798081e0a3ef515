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
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from duofw_session import check, failures  # noqa: E402
from duofw_process import Duofw  # noqa: E402

RAW = 5025
STARTED = "root_process: all processes started\n"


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


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    first = Duofw(sys.argv[1], [RAW])
    second = third = None
    try:
        check("first start-up completes", first.wait_for_line(STARTED, 60), first.text()[-2000:])
        second = Duofw(sys.argv[1], [RAW], state_dir=first.state_dir)
        try:
            code = second.proc.wait(60)
        except subprocess.TimeoutExpired:
            code = None
        second.reader.join(10)
        text = second.text()
        check("the second start ends with a non-zero status", code not in (None, 0), code)
        check("it says why", "not started: another duofw runs on the state folder " + first.state_dir in text,
              text[-2000:])
        check("it starts nothing", "boot code started" not in text and STARTED not in text, text[-2000:])
        check("the first one still answers", (idn(first.port(RAW)) or "").count(",") == 3)
        check("the first one still runs", first.running())

        first.kill()
        third = Duofw(sys.argv[1], [RAW], state_dir=first.state_dir)
        check("after a kill the folder takes a new start", third.wait_for_line(STARTED, 60), third.text()[-2000:])
        check("which answers", (idn(third.port(RAW)) or "").count(",") == 3)
        problems = third.stop()
        check("SIGTERM ends it cleanly", not problems, "\n".join(problems))
    finally:
        for fw in (third, second):
            if fw is not None:
                fw.close()
        first.close()
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
