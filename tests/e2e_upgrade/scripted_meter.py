"""A scripted meter on the loopback (standard library): a raw-socket SCPI
peer that answers what pmupgrade asks from a script and writes down every
message it receives, a block message with its header and length.

    meter = ScriptedMeter()
    meter.ssize["HBRM"] = "0\\n"
    ...   # pmupgrade on meter.resource()
    meter.transcript   # ["*IDN?", "DIAG:HW:INFO? MBOARD", ...]
    meter.received     # the bytes that came, whole messages or not
    meter.close()      # once the client has gone: all it sent is written down
"""
import socket
import threading

IDN = "Corvane Technologies,K2204A,GB00000001,A2.01.03\n"
MBOARD = '"Name,Motherboard Assembly,Part Number,K2203-60003,Firmware Revision,0105,Hardware Revision,1"\n'
NO_ERROR = '+0,"No error"\n'
BLOCK = b"DIAG:UPD:BLOC? "


class ScriptedMeter:
    def __init__(self):
        self.idn = IDN
        self.idn_after_host = IDN      # *IDN? once the host application is in
        self.ssize = {}                # code -> reply (default "65536\n")
        self.block_reply = {}          # code -> reply (default "+0\n")
        self.errors_after_block = {}   # code -> error texts queued by its block
        self.transcript = []           # what arrived, a message each
        self.received = 0              # bytes that arrived, messages or not
        self.blocks = {}               # code -> (header, data) of its block
        self.errors = []
        self.host_in = False
        self.announced = None
        self.lock = threading.Lock()   # guards all of the above
        self.last_port = None          # the port of close()'s own connection
        self.server = socket.socket()
        self.server.bind(("127.0.0.1", 0))
        self.server.listen(8)
        self.thread = threading.Thread(target=self._accept, daemon=True)
        self.thread.start()

    def resource(self):
        return "TCPIP0::127.0.0.1::%d::SOCKET" % self.server.getsockname()[1]

    def close(self, seconds=60):
        """Stops once the connections the client has made are served (a
        last one of its own, queued behind them, tells)."""
        last = socket.socket()
        last.bind(("127.0.0.1", 0))
        self.last_port = last.getsockname()[1]
        last.connect(self.server.getsockname())
        self.thread.join(seconds)
        last.close()
        self.server.close()

    def _accept(self):
        """Serves one connection after the other, each until its client
        closes it, as the meter's raw socket does: what a connection brings
        is taken in the order the client sent it."""
        while True:
            conn, peer = self.server.accept()
            if peer[1] == self.last_port:
                conn.close()
                return
            self._serve(conn)

    def _serve(self, conn):
        pending = b""
        with conn:
            while True:
                message, pending = self._message(conn, pending)
                if message is None:
                    return
                reply = self._answer(message)
                if reply:
                    conn.sendall(reply.encode("latin-1"))

    def _message(self, conn, pending):
        """The next message (bytes, its line feed off) and what follows it."""
        while True:
            if pending.startswith(BLOCK) and len(pending) >= len(BLOCK) + 2:
                digits = int(pending[len(BLOCK) + 1:len(BLOCK) + 2])
                start = len(BLOCK) + 2 + digits
                if len(pending) >= start:
                    end = start + int(pending[len(BLOCK) + 2:start])
                    if len(pending) > end:
                        return pending[:end], pending[end + 1:]
            elif not pending.startswith(BLOCK[:len(pending)]) and b"\n" in pending:
                line, _, rest = pending.partition(b"\n")
                return line, rest
            chunk = conn.recv(65536)
            if not chunk:
                return None, b""
            with self.lock:
                self.received += len(chunk)
            pending += chunk

    def _answer(self, message):
        with self.lock:
            if message.startswith(BLOCK):
                head = message[len(BLOCK):len(BLOCK) + 2 + int(message[len(BLOCK) + 1:len(BLOCK) + 2])]
                self.transcript.append("DIAG:UPD:BLOC? " + head.decode())
                self.blocks[self.announced] = (head.decode(), message[len(BLOCK) + len(head):])
                self.errors += self.errors_after_block.get(self.announced, [])
                if self.announced == "QVAP":
                    self.host_in = True
                return self.block_reply.get(self.announced, "+0\n")
            text = message.decode("latin-1")
            self.transcript.append(text)
            return self._reply(text)

    def _reply(self, text):
        if text == "*IDN?":
            return self.idn_after_host if self.host_in else self.idn
        if text == "DIAG:HW:INFO? MBOARD":
            return MBOARD
        if text == ":SYST:ERR?":
            return self.errors.pop(0) if self.errors else NO_ERROR
        if text.startswith("DIAG:UPD:SSIZ? "):
            return self.ssize.get(text[15:], "65536\n")
        if text.startswith("DIAG:UPD:INIT? "):
            self.announced = text[15:].split(",")[0]
            return "0\n"
        return None

    def taken(self):
        with self.lock:
            return list(self.transcript)
