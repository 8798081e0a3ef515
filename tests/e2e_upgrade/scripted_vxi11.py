"""The scripted meter (scripted_meter.py) behind a VXI-11 core program of
its own (standard library): create_link, device_write, device_read,
device_lock, device_unlock and destroy_link over ONC RPC on TCP, registered
with the port mapper on 127.0.0.1.  A message is what the writes carried
up to one with END; `writes` keeps each write's length and END flag.

    meter = ScriptedVxi11()     # in a network with a port mapper of its own
    ...   # pmupgrade on TCPIP0::127.0.0.1::inst0::INSTR
    meter.close()
"""
import socket
import struct

from scripted_meter import ScriptedMeter

CORE, CORE_VERSION = 0x0607AF, 1
PORT_MAPPER, SET, UNSET = 100000, 1, 2
END_FLAG, REASON_END = 8, 4
MAX_RECEIVE = 4096   # the link's receive size: a block goes in many writes


def record(data):
    return struct.pack(">I", 0x80000000 | len(data)) + data


def opaque(data):
    return struct.pack(">I", len(data)) + data + bytes(-len(data) % 4)


def read_record(conn):
    data = b""
    while True:
        head = _exactly(conn, 4)
        if head is None:
            return None
        mark, = struct.unpack(">I", head)
        part = _exactly(conn, mark & 0x7FFFFFFF)
        if part is None:
            return None
        data += part
        if mark & 0x80000000:
            return data


def _exactly(conn, n):
    data = b""
    while len(data) < n:
        chunk = conn.recv(n - len(data))
        if not chunk:
            return None
        data += chunk
    return data


def call_port_mapper(proc, port):
    """SET or UNSET of the core program on TCP at `port`."""
    args = struct.pack(">IIII", CORE, CORE_VERSION, 6, port)
    call = struct.pack(">IIIIII", 1, 0, 2, PORT_MAPPER, 2, proc) + bytes(16) + args
    with socket.create_connection(("127.0.0.1", 111), timeout=10) as s:
        s.sendall(record(call))
        reply = read_record(s)
    return reply is not None and struct.unpack(">I", reply[-4:])[0] == 1


class ScriptedVxi11(ScriptedMeter):
    def __init__(self):
        self.writes = []           # (length, END) of each device_write
        self.link_pending = b""
        self.replies = b""
        super().__init__()
        port = self.server.getsockname()[1]
        call_port_mapper(UNSET, port)
        if not call_port_mapper(SET, port):
            raise RuntimeError("the port mapper did not take the core program")

    def close(self, seconds=60):
        call_port_mapper(UNSET, self.server.getsockname()[1])
        super().close(seconds)

    def _serve(self, conn):
        with conn:
            while True:
                call = read_record(conn)
                if call is None:
                    return
                xid, _, _, prog, _, proc = struct.unpack(">IIIIII", call[:24])
                at = 24
                for _ in range(2):   # credentials and verifier
                    _, length = struct.unpack(">II", call[at:at + 8])
                    at += 8 + length + (-length % 4)
                result = self._procedure(proc, call[at:])
                conn.sendall(record(struct.pack(">IIIIII", xid, 1, 0, 0, 0, 0) + result))

    def _procedure(self, proc, args):
        if proc == 10:     # create_link
            return struct.pack(">iiII", 0, 1, 0, MAX_RECEIVE)
        if proc == 11:     # device_write
            _, _, _, flags, length = struct.unpack(">iIIiI", args[:20])
            data = args[20:20 + length]
            end = bool(flags & END_FLAG)
            with self.lock:
                self.writes.append((length, end))
            self.link_pending += data
            if end:
                message, self.link_pending = self.link_pending, b""
                reply = self._answer(message[:-1] if message.endswith(b"\n") else message)
                if reply:
                    self.replies += reply.encode("latin-1")
            return struct.pack(">iI", 0, length)
        if proc == 12:     # device_read
            size, = struct.unpack(">I", args[4:8])
            data, self.replies = self.replies[:size], self.replies[size:]
            return struct.pack(">ii", 0 if data else 15, REASON_END if data else 0) + opaque(data)
        return struct.pack(">i", 0)   # lock, unlock, destroy_link and the rest

    def taken_writes(self):
        with self.lock:
            return list(self.writes)
