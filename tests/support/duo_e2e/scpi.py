"""SCPI sessions with the instrument and what the tests read through them.

A session is either a LineClient on the raw socket (or telnet), as an IEEE
488.2 user's program talks, or a PyVISA resource on the raw socket
(TCPIP0::127.0.0.1::<port>::SOCKET, pyvisa-py backend); the error queue and
block answers read alike through both, and a script's set-up goes through
set_up, which fails the case on any command the instrument refused.
"""
import os
import select
import socket
import sys
import time

from .cases import check
from .line_client import LineClient

SKIP = 77
# More entries than the error queue holds (30 and its overflow entry): the
# queue is read to its end, within a bound.
QUEUE_BOUND = 40


def visa_or_skip():
    """PyVISA, with its pyvisa-py backend; where either is not installed the
    script ends here as skipped (exit 77)."""
    try:
        import pyvisa
        import pyvisa_py  # noqa: F401  (the backend must be there)
    except ImportError:
        print("SKIP: PyVISA with pyvisa-py is not installed")
        sys.exit(SKIP)
    return pyvisa


def pillow_or_skip():
    """Pillow's Image module, for the screen images; where Pillow is not
    installed the script ends here as skipped (exit 77)."""
    try:
        from PIL import Image
    except ImportError:
        print("SKIP: Pillow is not installed")
        sys.exit(SKIP)
    return Image


def until(condition, seconds=60):
    """True once `condition()` holds, false when the time is up."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(0.2)
    return False


# The device condition register's sensor bits (STAT:DEV:COND?), by channel.
SENSOR_BITS = {"A": 1 << 1, "B": 1 << 2, "C": 1 << 7}


def head_on(session, channel):
    """True when the device condition register shows a sensor on `channel`."""
    return int(float(ask(session, "STAT:DEV:COND?"))) & SENSOR_BITS[channel] != 0


def ask(session, text):
    """The answer to the query `text` on either kind of session, stripped."""
    if isinstance(session, LineClient):
        return session.ask(text).strip()
    return session.query(text).strip()


def next_error(session):
    """The next entry of the error queue (SYST:ERR?): its number and the
    whole entry ('<number>,"<text>"')."""
    entry = ask(session, "SYST:ERR?")
    return int(entry.split(",")[0]), entry


def error_texts(session):
    """The entries of the error queue, read until its +0."""
    found = []
    for _ in range(QUEUE_BOUND):
        number, entry = next_error(session)
        if number == 0:
            break
        found.append(entry)
    return found


def send(session, text):
    """Sends the message `text` (without its line end) on either kind of session."""
    if isinstance(session, LineClient):
        session.send(text + "\n")
    else:
        session.write(text)


def set_up(session, *commands):
    """Sets the instrument up with `commands`, a message each, and checks
    ("the set-up is taken") that no error came: the error queue is read
    before the first command and after each one, and any entry fails the
    check, named with the command it followed (or as queued before the
    set-up).  A set-up that begins with *CLS starts from an empty queue,
    what was queued before it being no concern of the script's.  True when
    no error came."""
    refused = [] if commands and commands[0].split(";")[0].strip().upper() == "*CLS" else \
        [f"queued before the set-up: {e}" for e in error_texts(session)]
    for command in commands:
        send(session, command)
        refused += [f"{command}: {e}" for e in error_texts(session)]
    return check("the set-up is taken", not refused, "\n".join(refused))


def errors(session):
    """The numbers of the error queue's entries, in order."""
    return [int(e.split(",")[0]) for e in error_texts(session)]


def definite_block(data):
    """`data` as a definite-length block: '#<n><length><data>'."""
    count = str(len(data)).encode()
    return b"#" + str(len(count)).encode() + count + data


def read_block(session, query):
    """Sends `query` and reads its block answer: (what stands before the
    block, the block's data).  A definite-length block ('#<n><length>
    <data>', any byte in it) is read by its length and its line end after
    it; an indefinite one ('#0<data>') up to the line end.  When the answer
    is a line without a block, that line and None."""
    if isinstance(session, LineClient):
        session.send(query)
        take = session.take
    else:
        session.write(query.decode("latin-1") if isinstance(query, bytes) else query)
        take = session.read_bytes
    head = b""
    while not head.endswith(b"#"):
        byte = take(1)
        if not byte or byte == b"\n":
            return head + byte, None
        head += byte
    digits = take(1)
    if digits == b"0":
        data = b""
        while not data.endswith(b"\n"):
            byte = take(1)
            if not byte:
                break
            data += byte
        return head[:-1], data[:-1]
    length = int(take(int(digits)))
    data = take(length)
    take(1)  # the line end
    return head[:-1], data


def block(session, query):
    """The data of `query`'s block answer (read_block), None when no block came."""
    return read_block(session, query)[1]


def _keep(data, file_name):
    """A screen's PNG saved as file_name for a person to look at, in the
    folder DUO_E2E_KEEP_SCREENS names (none, or no file name: not saved)."""
    folder = os.environ.get("DUO_E2E_KEEP_SCREENS")
    if folder and file_name:
        with open(os.path.join(folder, file_name), "wb") as f:
            f.write(data)


def keep_screen(session, name):
    """The screen as HCOP:SDUM:DATA? sends it kept as <name>.png (_keep)."""
    if os.environ.get("DUO_E2E_KEEP_SCREENS"):
        _keep(block(session, "HCOP:SDUM:DATA?"), name + ".png")


def screen_pixels(session, keep=None):
    """The screen as HCOP:SDUM:DATA? sends it: its RGB pixels, row by row
    (Pillow: the caller has checked it with pillow_or_skip); with a file
    name `keep`, the screen also kept under it (_keep)."""
    import io
    from PIL import Image
    data = block(session, "HCOP:SDUM:DATA?")
    _keep(data, keep)
    image = Image.open(io.BytesIO(data))
    image.load()
    return list(image.convert("RGB").getdata())


def raw_query(port, text, seconds=5):
    """One exchange on a fresh raw-socket connection: the bytes up to the
    first line end."""
    with socket.create_connection(("127.0.0.1", port), timeout=seconds) as s:
        s.sendall(text.encode())
        data = b""
        while not data.endswith(b"\n"):
            chunk = s.recv(4096)
            if not chunk:
                break
            data += chunk
        return data


def served_client(port, wait, seconds=60, receive_buffer=None):
    """A raw-socket client (a LineClient waiting `wait` s for a reply, with
    `receive_buffer` as its SO_RCVBUF) once the instrument answers *OPC? on
    it.  The raw socket serves one client at a time: one that comes while an
    earlier one is still being closed is turned away, so try again."""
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
    raise ConnectionError(f"no answer on port {port}")


def telnet_served(port, wait, seconds=20):
    """A telnet client (a LineClient waiting `wait` s for a reply) greeted
    with the prompt (the one client place may still be held by a connection
    closing): None after `seconds`."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        try:
            c = LineClient(port, wait)
            if c.read_until(b"SCPI> ").endswith(b"SCPI> "):
                return c
            c.close()
        except OSError:
            pass
        time.sleep(0.1)
    return None


def visa_closed(inst, seconds):
    """True once the instrument has closed (or reset) the connection of the
    PyVISA SOCKET session `inst`; false when bytes come first or `seconds`
    pass.  It looks at the session's socket itself: pyvisa-py's read takes
    the end of a connection for "no data yet" and asks again at once, so a
    read on a closed connection keeps a core busy until its time-out."""
    sock = inst.visalib.sessions[inst.session].interface
    if not select.select([sock], [], [], seconds)[0]:
        return False
    try:
        return sock.recv(1, socket.MSG_PEEK) == b""
    except OSError:
        return True


def open_visa(manager, port, seconds=60):
    """PyVISA's session on the raw socket once the instrument answers *OPC?
    on it (tried again while an earlier client is still being closed), with
    a time-out of 10 s."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        inst = manager.open_resource(f"TCPIP0::127.0.0.1::{port}::SOCKET", read_termination="\n",
                                     write_termination="\n", timeout=3000)
        try:
            inst.write("*OPC?")
            # A client turned away is closed at once: seen without a read.
            if not visa_closed(inst, 3) and inst.read().strip().lstrip("+") == "1":
                inst.timeout = 10000
                return inst
        except Exception:  # turned away while the earlier client goes
            pass
        inst.close()
        time.sleep(0.3)
    raise ConnectionError(f"no PyVISA session on port {port}")


def learned(session):
    """The saved-settings block of *LRN?."""
    return read_block(session, "*LRN?")[1]
