"""The PC's GPIB board on the meter's controller endpoint (`gpib` in its
state folder, platform/gpib_bus.md), for PyVISA-py.

`install(state_dir)` puts in `sys.modules` the two modules PyVISA-py's GPIB
support loads, `gpib` and `Gpib`, in the shape of the Linux GPIB binding's,
and carries their calls over the endpoint.  Call it before `pyvisa_py.gpib`
is imported (`ResourceManager('@py')` imports it); then GPIB0::<address>::INSTR
opens the meter with PyVISA-py's own GPIB code: write (END with the last
byte), read up to END, the serial poll (`read_stb`), device clear, group
execute trigger (`assert_trigger`), REN, local lock-out and go to local
(`control_ren`), and `wait_for_srq`.  PyVISA-py has no events for GPIB, so
`install` also gives its library the service-request event of GPIB
sessions: a wait looks at the bus's SRQ line until it is asserted or the
wait's time is up.

Board 0 is the bus; the PC is its controller, at address 0.  The endpoint
serves one controller at a time: every handle of the process shares one
connection, opened when first needed and kept until the `Endpoint` that
`install` returns is closed or the process ends (the meter returns to local
then, as with a controller switched off).
"""

import socket
import sys
import threading
import time
import types

BOARD = 0
CONTROLLER_ADDRESS = 0
CHUNK = 32768                     # the endpoint's most data bytes a request
MAX_READ_MS = 600000              # the endpoint's longest read
SRQ_LOOK_SECONDS = 0.005          # between two looks at SRQ while waiting for it (chosen)
# Linux GPIB's time-out codes (PyVISA-py's TIMETABLE): seconds; 0 is no limit.
TIMEOUTS = (0, 10e-6, 30e-6, 100e-6, 300e-6, 1e-3, 3e-3, 10e-3, 30e-3, 100e-3, 300e-3, 1.0, 3.0, 10.0, 30.0,
            100.0, 300.0, 1000.0)
# ibsta bits
ERR, TIMO, END, SRQI, CMPL = 0x8000, 0x4000, 0x2000, 0x1000, 0x100
# Linux GPIB's ask/config options used here
IBA_PAD, IBA_SAD, IBA_TMO, IBA_EOT, IBA_BNA = 0x1, 0x2, 0x3, 0x4, 0x200


class GpibError(Exception):
    """What the Linux GPIB binding raises: a refused or timed-out call."""

    def __init__(self, message, code=0):
        super().__init__(message)
        self.code = code


def quote(data):
    out = ['"']
    for b in bytes(data):
        c = chr(b)
        if c in "\\\"":
            out.append("\\" + c)
        elif 0x20 <= b < 0x7F:
            out.append(c)
        else:
            out.append("\\x%02X" % b)
    out.append('"')
    return "".join(out)


def unquote(text):
    if len(text) < 2 or text[0] != '"' or text[-1] != '"':
        raise GpibError("bad answer from the endpoint: " + text)
    out = bytearray()
    i, end = 1, len(text) - 1
    simple = {"n": 10, "r": 13, "t": 9, "\\": 92, '"': 34}
    while i < end:
        if text[i] != "\\":
            out.append(ord(text[i]))
            i += 1
        elif text[i + 1] == "x":
            out.append(int(text[i + 2:i + 4], 16))
            i += 4
        else:
            out.append(simple[text[i + 1]])
            i += 2
    return bytes(out)


class Endpoint:
    """The one connection to the endpoint, shared by the process's handles
    and kept until `close` or the process's end (a controller switched off:
    the endpoint releases ATN and REN, and the meter returns to local)."""

    BUSY_SECONDS = 10   # how long a controller that just went may keep the endpoint (chosen)

    def __init__(self, path):
        self.path = path
        self.lock = threading.Lock()   # guards the socket and its pending bytes
        self.sock = None
        self.pending = b""

    def close(self):
        with self.lock:
            if self.sock is not None:
                self.sock.close()
                self.sock = None

    def _connect(self):
        """Connects; a client that went a moment ago may still hold the
        endpoint, which then answers "ERR busy" and closes: tried again."""
        deadline = time.monotonic() + self.BUSY_SECONDS
        while True:
            sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            sock.settimeout(self.BUSY_SECONDS)
            sock.connect(self.path)
            self.sock, self.pending = sock, b""
            try:
                answer = self._exchange("srq")
            except (GpibError, OSError):
                answer = "ERR busy"
            if answer != "ERR busy":
                return
            sock.close()
            self.sock = None
            if time.monotonic() >= deadline:
                raise GpibError("the GPIB endpoint is busy with another controller")
            time.sleep(0.05)

    def _exchange(self, line):
        self.sock.sendall(line.encode("latin-1") + b"\n")
        while b"\n" not in self.pending:
            chunk = self.sock.recv(65536)
            if not chunk:
                raise GpibError("the GPIB endpoint closed the connection")
            self.pending += chunk
        answer, _, self.pending = self.pending.partition(b"\n")
        return answer.decode("latin-1").rstrip("\r")

    def request(self, line, seconds=60):
        """The answer's words after "OK"; an "ERR" answer raises GpibError."""
        with self.lock:
            if self.sock is None:
                self._connect()
            self.sock.settimeout(seconds)
            try:
                answer = self._exchange(line)
            except (GpibError, OSError):
                self.sock.close()
                self.sock = None
                raise
        if answer.startswith("ERR"):
            raise GpibError(answer[4:] or "refused")
        if answer != "OK" and not answer.startswith("OK "):
            raise GpibError("bad answer from the endpoint: " + answer)
        return answer[3:]


_endpoint = None


def _bus():
    if _endpoint is None:
        raise GpibError("gpibport.install() was not called")
    return _endpoint


def _command_bytes(data):
    """The command bytes of `data`.  PyVISA-py gives local lock-out and go to
    local as hex text (b"0x11", b"0x1"): such a text is the byte it names."""
    if isinstance(data, str):
        data = data.encode("latin-1")
    text = data.decode("latin-1")
    if text.lower().startswith("0x"):
        try:
            return bytes([int(text, 16)])
        except ValueError:
            pass
    return bytes(data)


class Gpib:
    """A handle as the Linux GPIB binding's `Gpib.Gpib`: the board (no
    primary address) or a device on it."""

    def __init__(self, name=BOARD, pad=None, sad=0, timeout=13, send_eoi=1, eos_mode=0):
        if name != BOARD:
            raise GpibError("no GPIB board %r" % (name,))
        self.pad = pad
        self.sad = sad
        self.tmo = timeout
        self.send_eoi = send_eoi
        self.eos_mode = eos_mode
        self.status = CMPL
        self.count = 0
        self.options = {}
        _bus()

    # ---- the handle --------------------------------------------------------------------------
    def close(self):
        pass   # the connection is the process's (Endpoint)

    def ibsta(self):
        return self.status

    def ibcnt(self):
        return self.count

    def ask(self, option):
        if option == IBA_PAD:
            return CONTROLLER_ADDRESS if self.pad is None else self.pad
        if option == IBA_SAD:
            return self.sad
        if option == IBA_TMO:
            return self.tmo
        if option == IBA_EOT:
            return self.send_eoi
        if option == IBA_BNA:
            return BOARD
        return self.options.get(option, 0)

    def config(self, option, value):
        if option == IBA_PAD and self.pad is not None:
            self.pad = value
        elif option == IBA_EOT:
            self.send_eoi = value
        else:
            self.options[option] = value

    def timeout(self, code):
        if not 0 <= code < len(TIMEOUTS):
            raise GpibError("no time-out code %r" % (code,))
        self.tmo = code

    def _done(self, call, *args, **kwargs):
        """Runs one endpoint call; the status says how it went."""
        try:
            result = call(*args, **kwargs)
        except GpibError:
            self.status = ERR | CMPL
            raise
        self.status = CMPL
        return result

    def _device(self):
        if self.pad is None:
            raise GpibError("a board handle has no device")
        return self.pad

    # ---- data -------------------------------------------------------------------------------
    def write(self, data):
        if isinstance(data, str):
            data = data.encode("latin-1")
        data = bytes(data)
        pad = self._device()
        self.count = 0
        for at in range(0, max(len(data), 1), CHUNK):
            part = data[at:at + CHUNK]
            last = at + CHUNK >= len(data)
            eoi = "" if last and self.send_eoi else " noeoi"
            self._done(_bus().request, "write %d %s%s" % (pad, quote(part), eoi))
            self.count += len(part)

    def read(self, length=512):
        pad = self._device()
        seconds = TIMEOUTS[self.tmo]
        ms = MAX_READ_MS if seconds == 0 else min(MAX_READ_MS, max(1, int(seconds * 1000)))
        words = self._done(_bus().request, "read %d %d %d" % (pad, max(1, min(length, 1 << 20)), ms),
                           seconds=ms / 1000 + 30)
        text, _, how = words.rpartition(" ")
        data = unquote(text)
        self.count = len(data)
        if how == "TIMEOUT":
            self.status = ERR | TIMO | CMPL
            if not data:
                raise GpibError("read() timed out", code=6)
        elif how == "END":
            self.status = END | CMPL
        return data

    # ---- device messages --------------------------------------------------------------------
    def serial_poll(self):
        return int(self._done(_bus().request, "spoll %d" % self._device()), 16)

    def clear(self):
        self._done(_bus().request, "clear %d" % self._device())

    def trigger(self):
        self._done(_bus().request, "trigger %d" % self._device())

    def ibloc(self):
        if self.pad is not None:
            self._done(_bus().request, "gtl %d" % self.pad)

    # ---- the board --------------------------------------------------------------------------
    def remote_enable(self, on):
        self._done(_bus().request, "ren %d" % (1 if on else 0))
        _state["ren"] = bool(on)

    def command(self, data):
        data = _command_bytes(data)
        self._done(_bus().request, "cmd %s" % data.hex())
        return len(data)

    def interface_clear(self):
        self._done(_bus().request, "ifc")

    def listener(self, pad, sad=0):
        return pad in _listeners()

    def lines(self):
        """REN (as this controller set it) and SRQ, with their valid bits."""
        value = 0x10 | 0x20
        if _state["ren"]:
            value |= 0x100
        if srq():
            value |= 0x2000
        return value

    def wait(self, mask):
        if mask & SRQI:
            while not srq():
                time.sleep(SRQ_LOOK_SECONDS)
            self.status |= SRQI
        return self.status


_state = {"ren": False}


def _listeners():
    return [int(word) for word in _bus().request("listeners").split()]


def srq():
    """Whether SRQ is asserted."""
    return _bus().request("srq").strip() == "1"


def _gpib_module():
    """The binding's `gpib` module: its functions on boards and addresses."""
    module = types.ModuleType("gpib")
    module.GpibError = GpibError
    handles = {}

    def dev(board, pad, sad=0, timeout=13, send_eoi=1, eos_mode=0):
        handle = Gpib(board, pad, sad, timeout, send_eoi, eos_mode)
        handles[id(handle)] = handle
        return id(handle)

    def ask(board, option):
        if board != BOARD:
            raise GpibError("no GPIB board %r" % (board,))
        return CONTROLLER_ADDRESS if option == IBA_PAD else 0

    def listener(board, pad, sad=0):
        if board != BOARD:
            raise GpibError("no GPIB board %r" % (board,))
        return pad in _listeners()

    module.dev = dev
    module.ask = ask
    module.listener = listener
    module.version = lambda: "gpibport"
    return module


def _service_request_events():
    """Gives PyVISA-py's library the service-request event of GPIB sessions."""
    from pyvisa import constants, errors
    from pyvisa_py import gpib as py_gpib
    from pyvisa_py import highlevel

    library = highlevel.PyVisaLibrary
    originals = {name: getattr(library, name) for name in
                 ("enable_event", "disable_event", "discard_events", "wait_on_event")}
    success = constants.StatusCode.success

    def ours(lib, session, event_type):
        return (event_type == constants.EventType.service_request
                and isinstance(lib.sessions.get(session), py_gpib.GPIBSession))

    def enable_event(lib, session, event_type, mechanism, context=None):
        if ours(lib, session, event_type):
            return success
        return originals["enable_event"](lib, session, event_type, mechanism, context)

    def disable_event(lib, session, event_type, mechanism):
        if ours(lib, session, event_type):
            return success
        return originals["disable_event"](lib, session, event_type, mechanism)

    def discard_events(lib, session, event_type, mechanism):
        if ours(lib, session, event_type):
            return success
        return originals["discard_events"](lib, session, event_type, mechanism)

    def wait_on_event(lib, session, event_type, timeout):
        if not ours(lib, session, event_type):
            return originals["wait_on_event"](lib, session, event_type, timeout)
        forever = timeout is None or timeout == constants.VI_TMO_INFINITE
        deadline = None if forever else time.monotonic() + timeout / 1000
        while not srq():
            if deadline is not None and time.monotonic() >= deadline:
                raise errors.VisaIOError(constants.StatusCode.error_timeout)
            time.sleep(SRQ_LOOK_SECONDS)
        return event_type, None, success

    library.enable_event = enable_event
    library.disable_event = disable_event
    library.discard_events = discard_events
    library.wait_on_event = wait_on_event


def install(state_dir):
    """Makes the meter's controller endpoint PyVISA-py's GPIB board 0.
    Call before `pyvisa_py.gpib` is imported."""
    global _endpoint
    if "pyvisa_py.gpib" in sys.modules:
        raise RuntimeError("gpibport.install() must come before PyVISA-py's GPIB module loads")
    _endpoint = Endpoint(state_dir.rstrip("/") + "/gpib")
    gpib = _gpib_module()
    gpib_class = types.ModuleType("Gpib")
    gpib_class.Gpib = Gpib
    sys.modules["gpib"] = gpib
    sys.modules["Gpib"] = gpib_class
    _service_request_events()
    return _endpoint
