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
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from lan_e2e import RAW, check, failures, served_client, started  # noqa: E402
from line_client import LineClient  # noqa: E402

WAIT = 10        # seconds a reply may take on a loaded machine
ATTEMPTS = 20    # tries for the clear to land inside the update block


def errors(c):
    found = []
    for _ in range(20):
        number = int(c.query("SYST:ERR?\n").split(b",")[0])
        if number == 0:
            break
        found.append(number)
    return found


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


CASES = [
    # name, what is sent before the clear, whether the clear fails the update
    ("update block", update_block, True),
    ("*DDT block", lambda c: taken(c, b"*DDT #3100" + b"FETC?;" * 10), False),
    ("SYST:SET block", lambda c: taken(c, b"SYST:SET #41000" + b"\0" * 100), False),
]


def clear_inside(fw, c, control, idn, name, send, fails_update):
    """One case: true when the log shows the clear cut the update block (the
    checks hold either way; a clear that comes before the block is read
    leaves nothing of it to read)."""
    mark = len(fw.text())
    send(c)
    check(name + ": the control connection reports the clear", cleared(control))
    reply = c.query("*IDN?\n")
    check(name + ": the next message is answered whole", reply == idn, reply)
    found = errors(c)
    check(name + ": no error queued", found == [], found)
    if not fails_update:
        return True
    c.send("DIAG:UPD:DONE\n")
    found = errors(c)
    check(name + ": DONE reports the failed image", found == [-310], found)
    return "token LEX_DCAS" in fw.text()[mark:]


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    state_dir = tempfile.mkdtemp(prefix="duofw-e2e-")
    fw = None
    try:
        fw = started(sys.argv[1], state_dir)
        c = served_client(fw.port(RAW), WAIT)
        idn = c.query("*IDN?\n")
        check("*IDN? answers", idn.count(b",") == 3, idn)
        port = int(c.query("SYST:COMM:TCP:CONT?\n").strip().lstrip(b"+"))
        control = LineClient(port, WAIT)
        definition = c.query("*DDT?\n")
        try:
            for name, send, fails_update in CASES:
                if not fails_update:
                    clear_inside(fw, c, control, idn, name, send, fails_update)
                    continue
                inside = any(clear_inside(fw, c, control, idn, name, send, True) for _ in range(ATTEMPTS))
                check(name + ": a clear cut the block", inside)
            reply = c.query("*DDT?\n")
            check("the cut *DDT left the definition as it was", reply == definition, (reply, definition))
        finally:
            control.close()
        c.close()
        check("duofw ends cleanly", not fw.stop(), fw.text()[-2000:])
    finally:
        if fw is not None:
            fw.close()
        shutil.rmtree(state_dir, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
