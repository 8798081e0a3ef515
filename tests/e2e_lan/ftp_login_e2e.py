#!/usr/bin/python3
"""The FTP login of a fresh instrument, end to end with ftplib.

    ftp_login_e2e.py DUOFW

Starts DUOFW on a fresh state folder, whose boot line holds no user and no
password: every login is refused, a named one and an empty one alike (an
unchecked login would open the flash to anyone), and the 530 reply says how
to set the login up.  Once the boot line's user and password are set over
the raw socket (DIAG:BOOT:PAR:USER, DIAG:BOOT:PAR:PASS) that login is taken
and a wrong password is answered "530 Login incorrect.".
"""
import ftplib
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from duo_e2e.bench import Bench  # noqa: E402
from duo_e2e.cases import Cases, check  # noqa: E402
from duo_e2e.ftp import connected  # noqa: E402
from duo_e2e.instrument import FTP  # noqa: E402
from duo_e2e.scpi import set_up  # noqa: E402

CASES = Cases()
WAIT = 20  # seconds a reply may take on a loaded machine
USER, PASSWORD = "meter", "Ftp4flash"
HINT = "530 No FTP login is set up: set the boot line's user and password with " \
       "DIAG:BOOT:PAR:USER and DIAG:BOOT:PAR:PASS."


def login_reply(port, send):
    """The reply to a login that `send` (ftp -> reply) makes on a connection of its own."""
    ftp = connected(port, timeout=WAIT)
    try:
        return send(ftp)
    except ftplib.error_perm as e:
        return str(e)
    finally:
        ftp.close()


def named(user, password):
    return lambda ftp: ftp.login(user, password)


def empty(ftp):
    # ftplib turns an empty user into "anonymous": send the two commands as they are.
    ftp.sendcmd("USER")
    return ftp.sendcmd("PASS")


@CASES.case("a fresh instrument")
def fresh(bench):
    for name, send in (("a named login", named(USER, PASSWORD)), ("an empty login", empty)):
        reply = login_reply(bench.port(FTP), send)
        check(f"a fresh instrument refuses {name}, saying how to set one up", reply == HINT, reply)


@CASES.case("a login set up")
def login(bench):
    c = bench.raw()
    set_up(c, f'DIAG:BOOT:PAR:USER "{USER}"', f'DIAG:BOOT:PAR:PASS "{PASSWORD}"')
    check("the user reads back", c.query("DIAG:BOOT:PAR:USER?\n").strip() == f'"{USER}"'.encode())
    port = bench.port(FTP)
    reply = login_reply(port, named(USER, PASSWORD))
    check("the login set up is taken", reply.startswith("230"), reply)
    reply = login_reply(port, named(USER, PASSWORD.lower()))
    check("a wrong password is refused plainly", reply == "530 Login incorrect.", reply)
    reply = login_reply(port, empty)
    check("an empty login is refused once one is set up", reply == "530 Login incorrect.", reply)


if __name__ == "__main__":
    sys.exit(CASES.main(lambda program, options: Bench(program, raw_wait=WAIT)))
