"""The GPIB controller endpoint's client (standard library only).

    from gpib_client import GpibClient
    with GpibClient("state/gpib") as bus:
        bus.write(15, b"*IDN?")
        data, end = bus.read(15)        # (b"...\\n", "END")

Each operation sends one line of the protocol (platform/gpib_bus.md) and
returns what its "OK" answer carries; an "ERR <reason>" answer raises
GpibError with the reason.
"""
import socket

__all__ = ["GpibClient", "GpibError", "quote"]


class GpibError(Exception):
    """The endpoint refused a request: its reason."""


def quote(data):
    """Bytes as the protocol's quoted text."""
    out = ['"']
    for b in bytes(data):
        c = chr(b)
        if c == "\n":
            out.append("\\n")
        elif c == "\r":
            out.append("\\r")
        elif c == "\t":
            out.append("\\t")
        elif c in "\\\"":
            out.append("\\" + c)
        elif b < 0x20 or b >= 0x7F:
            out.append("\\x%02X" % b)
        else:
            out.append(c)
    out.append('"')
    return "".join(out)


def unquote(text):
    """The bytes of the protocol's quoted text."""
    if len(text) < 2 or text[0] != '"' or text[-1] != '"':
        raise GpibError("bad answer: " + text)
    out = bytearray()
    i, end = 1, len(text) - 1
    simple = {"n": 10, "r": 13, "t": 9, "\\": 92, '"': 34}
    while i < end:
        c = text[i]
        if c != "\\":
            out.append(ord(c))
            i += 1
        elif text[i + 1] == "x":
            out.append(int(text[i + 2:i + 4], 16))
            i += 4
        else:
            out.append(simple[text[i + 1]])
            i += 2
    return bytes(out)


class GpibClient:
    def __init__(self, path, timeout=60):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.settimeout(timeout)
        self.sock.connect(path)
        self.pending = b""

    def close(self):
        self.sock.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def line(self, text):
        """Sends one line, returns the answer line (OK or ERR, unparsed)."""
        self.sock.sendall(text.encode("latin-1") + b"\n")
        return self.answer()

    def answer(self):
        while b"\n" not in self.pending:
            chunk = self.sock.recv(65536)
            if not chunk:
                raise GpibError("endpoint closed")
            self.pending += chunk
        line, _, self.pending = self.pending.partition(b"\n")
        return line.decode("latin-1")

    def request(self, text):
        reply = self.line(text)
        if reply.startswith("ERR"):
            raise GpibError(reply[4:])
        if reply != "OK" and not reply.startswith("OK "):
            raise GpibError("bad answer: " + reply)
        return reply[3:]

    # ---- the operations -----------------------------------------------------------------------
    def ifc(self):
        self.request("ifc")

    def ren(self, on):
        self.request("ren %d" % (1 if on else 0))

    def write(self, address, data, eoi=True):
        if isinstance(data, str):
            data = data.encode("latin-1")
        self.request("write %d %s%s" % (address, quote(data), "" if eoi else " noeoi"))

    def read(self, address, max_bytes=None, ms=None):
        """(bytes, "END" | "COUNT" | "TIMEOUT")."""
        text = "read %d" % address
        if max_bytes is not None or ms is not None:
            text += " %d" % (max_bytes if max_bytes is not None else 65536)
        if ms is not None:
            text += " %d" % ms
        data, _, end = self.request(text).rpartition(" ")
        return unquote(data), end

    def query(self, address, text, ms=None):
        self.write(address, text)
        return self.read(address, None, ms)

    def spoll(self, address):
        return int(self.request("spoll %d" % address), 16)

    def srq(self):
        return self.request("srq") == "1"

    def ppoll(self):
        return int(self.request("ppoll"), 16)

    def clear(self, address):
        self.request("clear %d" % address)

    def dcl(self):
        self.request("dcl")

    def trigger(self, address):
        self.request("trigger %d" % address)

    def llo(self):
        self.request("llo")

    def gtl(self, address):
        self.request("gtl %d" % address)

    def cmd(self, data):
        self.request("cmd %s" % quote(data))

    def listeners(self):
        return [int(w) for w in self.request("listeners").split()]
