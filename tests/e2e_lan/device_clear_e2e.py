#!/usr/bin/python3
"""A device clear while a block parameter is still arriving, end to end.

    device_clear_e2e.py DUOFW

Starts DUOFW with a fresh state folder.  For each command that takes a
definite-length block (a firmware update block, a *DDT definition, a
SYST:SET learn block) a client of the raw socket sends the header and part
of the block, then asks for a device clear on the socket's control
connection.  Once the clear is reported done, the next message on the raw
socket is a message of its own: *IDN? answers, and no error is queued.  The
update block's image is failed by the clear: the following DIAG:UPD:DONE
reports -310.  Plain socket clients, as an IEEE 488.2 user's program talks.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from duo_e2e.bench import Bench  # noqa: E402
from duo_e2e.cases import Cases, check  # noqa: E402
from duo_e2e.line_client import LineClient  # noqa: E402
from duo_e2e.scpi import errors  # noqa: E402

CASES = Cases()
WAIT = 10        # seconds a reply may take on a loaded machine
ATTEMPTS = 20    # tries for the clear to land inside the update block


def cleared(control):
    """A device clear asked for and reported done on the control connection."""
    return control.query("DCL\n") == b"DCL\n"


def taken(c, part):
    """`part` sent behind a *OPC? in one write, and the answer to the *OPC?
    read: the instrument has received `part` before the clear is asked for
    (bytes still on their way would come after the clear, as a new message)."""
    reply = c.query(b"*OPC?\n" + part)
    check("the message before the block is answered", reply.strip().lstrip(b"+") == b"1", reply)


def update_block(c):
    """An update image opened, then a block header and part of the block."""
    c.send("*CLS\n")
    check("update: INIT? answers +0", c.query("DIAG:UPD:INIT? QVAP,65536,131072\n").strip() == b"+0")
    taken(c, b"DIAG:UPD:BLOC? #565536" + b"\x5a" * 1000)


class Clears(Bench):
    """The bench with the raw socket's control connection, the identity
    and the trigger definition read before any clear."""

    def __init__(self, program):
        super().__init__(program, raw_wait=WAIT)
        self.control = self.idn = self.definition = None

    def close(self):
        if self.control is not None:
            self.control.close()
        super().close()


def clear_inside(bench, name, send, fails_update):
    """One try: true when the log shows the clear cut the update block (the
    checks hold either way; a clear that comes before the block is read
    leaves nothing of it to read)."""
    c, fw = bench.raw(), bench.fw
    mark = len(fw.text())
    send(c)
    check(name + ": the control connection reports the clear", cleared(bench.control))
    reply = c.query("*IDN?\n")
    check(name + ": the next message is answered whole", reply == bench.idn, reply)
    found = errors(c)
    check(name + ": no error queued", found == [], found)
    if not fails_update:
        return True
    c.send("DIAG:UPD:DONE\n")
    found = errors(c)
    check(name + ": DONE reports the failed image", found == [-310], found)
    return "token LEX_DCAS" in fw.text()[mark:]


@CASES.case("before the clears")
def before(bench):
    c = bench.raw()
    bench.idn = c.query("*IDN?\n")
    check("*IDN? answers", bench.idn.count(b",") == 3, bench.idn)
    port = int(c.query("SYST:COMM:TCP:CONT?\n").strip().lstrip(b"+"))
    bench.control = LineClient(port, WAIT)
    bench.definition = c.query("*DDT?\n")


@CASES.case("an update block")
def update(bench):
    inside = any(clear_inside(bench, "update block", update_block, True) for _ in range(ATTEMPTS))
    check("update block: a clear cut the block", inside)


@CASES.case("a *DDT block")
def trigger_definition(bench):
    clear_inside(bench, "*DDT block", lambda c: taken(c, b"*DDT #3100" + b"FETC?;" * 10), False)
    reply = bench.raw().query("*DDT?\n")
    check("the cut *DDT left the definition as it was", reply == bench.definition, (reply, bench.definition))


@CASES.case("a SYST:SET block")
def learn_block(bench):
    clear_inside(bench, "SYST:SET block", lambda c: taken(c, b"SYST:SET #41000" + b"\0" * 100), False)


if __name__ == "__main__":
    sys.exit(CASES.main(lambda program, options: Clears(program)))
