"""VXI-11 for the end-to-end tests: the test's own network and port mapper,
the mapping the instrument registers, one core client of pyvisa-py's on a
connection of its own, and a client's interrupt-channel server."""
import socket
import subprocess
import threading
import time

from pyvisa_py.protocols import rpc, vxi11

from .port_mapper import cannot, own_port_mapper

CORE, ABORT, LAN_CORE, INTR = 0x0607AF, 0x0607B0, 0x0607AC, 0x0607B1
WAITLOCK, END = 0x1, 0x8


def rpcinfo():
    """`rpcinfo -p 127.0.0.1` as (program, version, protocol, port) rows, or
    None when no port mapper answers."""
    try:
        r = subprocess.run(["rpcinfo", "-p", "127.0.0.1"], capture_output=True, text=True, timeout=10)
    except (OSError, subprocess.TimeoutExpired):
        return None
    if r.returncode != 0:
        return None
    rows = []
    for line in r.stdout.splitlines()[1:]:
        f = line.split()
        if len(f) >= 4 and f[0].isdigit():
            rows.append((int(f[0]), int(f[1]), f[2], int(f[3])))
    return rows


def own_network():
    """The script again in a network of its own with a port mapper of its
    own (port_mapper.py), beside any other test that registers with one;
    skipped (failed under CI=true) where no port mapper answers there."""
    own_port_mapper()
    if rpcinfo() is None:
        cannot("no port mapper answers on 127.0.0.1 (the test's own rpcbind)")


def serves(port):
    try:
        socket.create_connection(("127.0.0.1", port), timeout=2).close()
        return True
    except OSError:
        return False


def mapped(seconds=90):
    """The port mapper's rows once the core program is mapped on a port that
    serves (a mapping left by an earlier run is taken over), or the last
    rows read when the time is up."""
    deadline = time.monotonic() + seconds
    rows = []
    while time.monotonic() < deadline:
        rows = rpcinfo() or []
        core = [r for r in rows if r[0] == CORE]
        if core and serves(core[0][3]):
            break
        time.sleep(0.3)
    return rows


class Client(vxi11.CoreClient):
    """pyvisa-py's core client on a connection of its own to the core
    program's `port` (or to the one the port mapper gives, when None)."""

    def __init__(self, port=None, timeout=None):
        """`timeout` (s): of the calls that give none of their own."""
        if port is None:
            super().__init__("127.0.0.1")
        else:
            self.packer, self.unpacker = vxi11.Vxi11Packer(), vxi11.Vxi11Unpacker("")
            rpc.RawTCPClient.__init__(self, "127.0.0.1", CORE, 1, port)
        if timeout is not None:
            self.timeout = timeout

    def link(self, device="inst0"):
        """A link to `device`; RuntimeError when create_link refuses it."""
        err, lid, _, _ = self.make_call(vxi11.CREATE_LINK, (1, False, 0, device), self.packer.pack_create_link_parms,
                                        self.unpacker.unpack_create_link_resp)
        if err != 0:
            raise RuntimeError("create_link answered %d" % err)
        return lid

    def write(self, lid, data, flags=END, io_timeout=5000, lock_timeout=0):
        """device_write's error."""
        return self.make_call(vxi11.DEVICE_WRITE, (lid, io_timeout, lock_timeout, flags, data),
                              self.packer.pack_device_write_parms, self.unpacker.unpack_device_write_resp)[0]

    def read(self, lid, io_timeout=5000, flags=0, lock_timeout=0):
        """device_read's (error, reason, data), up to 1024 bytes."""
        return self.make_call(vxi11.DEVICE_READ, (lid, 1024, io_timeout, lock_timeout, flags, 0),
                              self.packer.pack_device_read_parms, self.unpacker.unpack_device_read_resp)

    def send_read(self, lid, io_timeout):
        """Sends a device_read call and does not wait for its reply."""
        self.start_call(vxi11.DEVICE_READ)
        self.packer.pack_device_read_parms((lid, 1024, io_timeout, 0, 0, 0))
        rpc._sendrecord(self.sock, self.packer.get_buf(), timeout=self.timeout)

    def intr_chan(self, address, port):
        """create_intr_chan to `address` (an IPv4 address as a number) and
        `port`; its error.  (pyvisa-py's own call packs the wrong arguments.)"""
        return self.make_call(vxi11.CREATE_INTR_CHAN, (address, port, INTR, 1, 0),
                              self.packer.pack_device_remote_func_parms, self.unpacker.unpack_device_error)


def abort_client(port):
    """A client of the abort program on `port`."""
    if hasattr(vxi11, "AbortClient"):
        return vxi11.AbortClient("127.0.0.1", port)
    aborter = rpc.RawTCPClient("127.0.0.1", ABORT, 1, port)
    aborter.packer, aborter.unpacker = vxi11.Vxi11Packer(), vxi11.Vxi11Unpacker("")
    return aborter


def linked_client(port, seconds=10):
    """A client with a link, tried again while the instrument refuses it
    (a client that has just left still holding its slot); (client, lid)."""
    deadline = time.monotonic() + seconds
    while True:
        c = None
        try:
            c = Client(port, timeout=30.0)
            return c, c.link()
        except (OSError, EOFError, rpc.RPCError):
            if c is not None:
                c.close()
            if time.monotonic() > deadline:
                raise
            time.sleep(0.05)


class CallbackServer:
    """A client's own interrupt-channel server: the calls it receives as
    (message type, program, procedure, handle), decoded by hand."""

    def __init__(self):
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(1)
        self.port = self.sock.getsockname()[1]
        self.calls = []
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def read(self, conn, n):
        data = b""
        while len(data) < n:
            chunk = conn.recv(n - len(data))
            if not chunk:
                raise EOFError
            data += chunk
        return data

    def run(self):
        conn, _ = self.sock.accept()
        try:
            while True:
                body = b""
                last = False
                while not last:
                    mark = int.from_bytes(self.read(conn, 4), "big")
                    last = bool(mark & 0x80000000)
                    body += self.read(conn, mark & 0x7FFFFFFF)
                words = lambda at, n: [int.from_bytes(body[at + 4 * i:at + 4 * i + 4], "big") for i in range(n)]
                _xid, kind, _vers, prog, _pv, proc, _flavor, clen = words(0, 8)
                at = 32 + (clen + 3) // 4 * 4
                _vflavor, vlen = words(at, 2)
                at += 8 + (vlen + 3) // 4 * 4
                (hlen,) = words(at, 1)
                self.calls.append((kind, prog, proc, body[at + 4:at + 4 + hlen]))
        except (EOFError, OSError):
            conn.close()
