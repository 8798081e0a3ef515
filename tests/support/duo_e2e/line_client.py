"""A plain TCP client of the instrument, as an IEEE 488.2 user's program
talks: it sends, then reads up to a mark (a line end, a prompt) without ever
sending more meanwhile."""
import select
import socket
import time


class LineClient:
    def __init__(self, port, wait, receive_buffer=None):
        """`wait`: seconds a reply may take before the client gives up on it.
        `receive_buffer`: the socket's SO_RCVBUF, set before it connects (a
        small one makes the instrument wait for room sooner while the client
        does not read)."""
        self.wait = wait
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        try:
            if receive_buffer is not None:
                self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, receive_buffer)
            self.sock.settimeout(wait)
            self.sock.connect(("127.0.0.1", port))
        except OSError:
            self.sock.close()
            raise
        self.data = b""

    def readable(self, seconds):
        """True once the instrument has sent bytes not read yet, false when
        `seconds` pass first."""
        if self.data:
            return True
        return bool(select.select([self.sock], [], [], seconds)[0])

    def send(self, data):
        self.sock.sendall(data.encode() if isinstance(data, str) else data)

    def read_until(self, mark):
        """Bytes up to and including `mark`; what came, without it, when time ran out."""
        self._receive_while(lambda: mark not in self.data)
        if mark not in self.data:
            got, self.data = self.data, b""
            return got
        end = self.data.index(mark) + len(mark)
        got, self.data = self.data[:end], self.data[end:]
        return got

    def take(self, count):
        """The next `count` bytes; fewer when time ran out or the connection closed."""
        self._receive_while(lambda: len(self.data) < count)
        got, self.data = self.data[:count], self.data[count:]
        return got

    def _receive_while(self, wanting):
        """Receives while `wanting()` holds, until the time runs out or the
        connection closes."""
        deadline = time.monotonic() + self.wait
        while wanting() and time.monotonic() < deadline:
            try:
                chunk = self.sock.recv(65536)
            except socket.timeout:
                break
            if not chunk:
                break
            self.data += chunk

    def line(self):
        return self.read_until(b"\n")

    def query(self, text):
        self.send(text)
        return self.line()

    def ask(self, text):
        """The answer to the query `text` (a line end added), without its
        line end; ConnectionError when no whole line came in time."""
        answer = self.query(text + "\n")
        if not answer.endswith(b"\n"):
            raise ConnectionError(f"no answer to {text!r} (got {answer[-200:]!r})")
        return answer[:-1].decode("latin-1")

    def close(self):
        self.sock.close()
