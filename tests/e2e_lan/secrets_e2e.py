#!/usr/bin/python3
"""Passwords never show, whatever separates them from their header.

    secrets_e2e.py DUOFW

Starts DUOFW with a fresh state folder and a port offset of its own, a
client on its log port and the SCPI debug record on, and sends passwords
as careless clients type them: behind a tab, with no separator, in a query
form, in a compound message, quoted or not.  Each one is refused or taken;
no password shows in any SYST:ERR? text, on the log port, in anything duofw
printed or in any file of its state folder (once the boot line holds
another one).  A control byte in an error
text comes back as \\xHH.
"""
import os
import socket
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from duo_e2e.bench import Bench  # noqa: E402
from duo_e2e.cases import Cases, check  # noqa: E402
from duo_e2e.instrument import CONTROL, LOG, RAW  # noqa: E402
from duo_e2e.scpi import error_texts  # noqa: E402

CASES = Cases()
WAIT = 20  # seconds a reply may take on a loaded machine
SECRET = "S3cr3tPw"

# What a careless client types; {s} is the password.
TYPED = (
    "DIAG:BOOT:PAR:PASS\t'{s}',1",
    "DIAG:BOOT:PAR:PASS'{s}'",
    "DIAG:BOOT:PAR:PASS{s}",
    "DIAG:BOOT:PAR:PASS? '{s}'",
    "diag:boot:par:password\t\"{s}\"",
    "*CLS;DIAG:BOOT:PAR:PASS \"{s}\";*IDN",
    "DIAG:BOOT:PAR:HIP \"1.2.3.4\";PASS\t\"{s}\",2",
    "SERV:DISP:BSCR:SEC:ACT\t'{s}',1",
    "SERV:DISP:BSCR:SEC:DEAC'{s}'",
    "SERV:DISP:BSCR:SEC:DEAC? {s}",
    "SERV:DISP:BSCR:SEC:ACT \"1\";DEAC \"{s}\"",
)


class LogClient:
    """Keeps what the log port sends."""

    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=WAIT)
        self.data = b""
        self.lock = threading.Lock()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        while True:
            try:
                chunk = self.sock.recv(65536)
            except OSError:
                return
            if not chunk:
                return
            with self.lock:
                self.data += chunk

    def text(self):
        with self.lock:
            return self.data.decode("latin-1")

    def wait_for(self, text, seconds=WAIT):
        """True once `text` came (the log task sends its lines after the
        command that made them is answered)."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if text in self.text():
                return True
            time.sleep(0.1)
        return False

    def close(self):
        self.sock.close()
        self.reader.join(WAIT)


def state_files_holding(state_dir, text):
    found = []
    for folder, _, names in os.walk(state_dir):
        for name in names:
            path = os.path.join(folder, name)
            try:
                with open(path, "rb") as f:
                    if text.encode() in f.read():
                        found.append(path)
            except OSError:
                pass
    return found


class Secrets(Bench):
    """The bench with a client on the log port."""

    def __init__(self, program):
        super().__init__(program, ports=(RAW, LOG, CONTROL), raw_wait=WAIT)
        self.log = None

    def close(self):
        try:
            super().stop()
        finally:
            if self.log is not None:
                self.log.close()
        check("the password is in nothing sent to the log port", self.log is not None and SECRET not in self.log.text(),
              self.log.text()[-2000:] if self.log else "no log client")
        check("the password is in nothing duofw printed", self.last is not None and SECRET not in self.last.text())
        files = state_files_holding(self.state_dir, SECRET)
        check("the password is in no file of the state folder", not files, files)
        super().close()


@CASES.case("typed passwords")
def typed_passwords(bench):
    c = bench.raw()
    bench.log = LogClient(bench.port(LOG))
    c.send(b"DIAG:SCPI:DEBUG ON\n")
    for typed in TYPED:
        c.send((typed.format(s=SECRET) + "\n").encode())
        texts = error_texts(c)
        print(f"{typed!r}: {texts}", flush=True)
        check(f"{typed!r}: the password is in no error text", not any(SECRET in t for t in texts), texts)


@CASES.case("a control byte")
def control_byte(bench):
    c = bench.raw()
    c.send(b"DIAG:BOOT:PAR:HIP \"1.2.\x01\"\n")
    texts = error_texts(c)
    check("a control byte in an error text is \\x01", any("\\x01" in t for t in texts), texts)
    check("the debug record reached the log port", bench.log.wait_for("DIAG:BOOT:PAR:PASS"), bench.log.text()[-2000:])


@CASES.case("the boot line's password")
def last_password(bench):
    # The boot line keeps the last password taken (the boot code logs in
    # with it): one other than the typed one is set last.
    c = bench.raw()
    c.send(b"DIAG:BOOT:PAR:PASS 'other'\n")
    check("the last password is taken", not error_texts(c))
    c.send(b"DIAG:SCPI:DEBUG OFF\n")
    c.query("*OPC?\n")


if __name__ == "__main__":
    sys.exit(CASES.main(lambda program, options: Secrets(program)))
