"""The PC's USB port on the meter's USB cable socket (`usb_port` in its state
folder), for pyusb and for what is built on it.

`UsbPortBackend` is a pyusb backend: it plugs the cable in at the speed the
port offers, enumerates the device as an operating system does (bus reset,
device descriptor, address, configuration descriptors, strings), serves
what it read, and carries transfers over the socket, raising what pyusb's
libusb 1.0 backend raises (USBTimeoutError with ETIMEDOUT, USBError with
EPIPE on a stall, ENODEV without a device).

`install(state_dir)` makes that backend `usb.core.find`'s default.  Call it
before `pyvisa_py.usb` is imported (that module calls `find` when it loads,
and every `Device` keeps the backend it was found with); then
`pyvisa.ResourceManager('@py')` opens the meter over USB with PyVISA-py's
own USBTMC code.

`Usb488` is a USB488 helper on pyusb's public `Device` calls: the class
requests (capabilities, status byte, clear, aborts, REN/GTL/LLO), TRIGGER,
raw device-dependent messages and the interrupt-IN endpoint.

The socket's messages (platform/usbdev/usb_wire.h): a 32-bit little-endian
length, then a kind byte and its fields; the answer carries the kind, the
error (an errno number), the bytes moved and what came in.
"""

import array
import errno
import os
import select
import socket
import struct
import threading

import usb.backend
import usb.core
import usb.util

ATTACH, DETACH, RESET, SUSPEND, RESUME, CONTROL, BULK_OUT, BULK_IN, INTERRUPT_IN = range(1, 10)
MAX_TRANSFER = 1 << 21          # the socket's bounds
MAX_TIMEOUT_MS = 600000
ENUMERATION_TIMEOUT_MS = 5000

# libusb's codes and texts for the errors the socket answers.
_LIBUSB = {
    errno.EPIPE: (-9, "Pipe error"),
    errno.ETIMEDOUT: (-7, "Operation timed out"),
    errno.ENODEV: (-4, "No such device (it may have been disconnected)"),
    errno.EOVERFLOW: (-8, "Overflow"),
}
# libusb's speed numbers.
SPEED_FULL, SPEED_HIGH = 2, 3


def usb_error(err):
    code, text = _LIBUSB.get(err, (-99, "Unknown error"))
    if err == errno.ETIMEDOUT:
        return usb.core.USBTimeoutError(text, code, err)
    return usb.core.USBError(text, code, err)


class _Descriptor:
    """A descriptor's fields as attributes, as pyusb reads them."""

    def __init__(self, names, fmt, raw, extra=b""):
        for name, value in zip(names, struct.unpack_from(fmt, raw)):
            setattr(self, name, value)
        self.extra_descriptors = list(extra)


_DEVICE = ("bLength bDescriptorType bcdUSB bDeviceClass bDeviceSubClass bDeviceProtocol bMaxPacketSize0 "
           "idVendor idProduct bcdDevice iManufacturer iProduct iSerialNumber bNumConfigurations").split()
_CONFIG = "bLength bDescriptorType wTotalLength bNumInterfaces bConfigurationValue iConfiguration bmAttributes bMaxPower".split()
_INTERFACE = ("bLength bDescriptorType bInterfaceNumber bAlternateSetting bNumEndpoints bInterfaceClass "
              "bInterfaceSubClass bInterfaceProtocol iInterface").split()
_ENDPOINT = "bLength bDescriptorType bEndpointAddress bmAttributes wMaxPacketSize bInterval".split()


def parse_configuration(raw):
    """A configuration descriptor with its interfaces (a list of alternate
    settings each) and their endpoints, from the bytes the device sent."""
    if len(raw) < 9 or raw[1] != 2:
        raise usb.core.USBError("bad configuration descriptor", -1, errno.EIO)
    cfg = _Descriptor(_CONFIG, "<BBHBBBBB", raw)
    cfg.interfaces = []
    at, current = raw[0], None
    while at + 2 <= len(raw):
        length, kind = raw[at], raw[at + 1]
        if length < 2 or at + length > len(raw):
            break
        piece = raw[at:at + length]
        if kind == 4 and length >= 9:
            current = _Descriptor(_INTERFACE, "<BBBBBBBBB", piece)
            current.endpoints = []
            while len(cfg.interfaces) <= current.bInterfaceNumber:
                cfg.interfaces.append([])
            cfg.interfaces[current.bInterfaceNumber].append(current)
        elif kind == 5 and length >= 7 and current is not None:
            ep = _Descriptor(_ENDPOINT, "<BBBBHB", piece)
            ep.bRefresh = ep.bSynchAddress = 0
            current.endpoints.append(ep)
        elif current is not None:
            current.extra_descriptors += list(piece)
        at += length
    return cfg


class Cable:
    """The socket: one request, one answer, in order."""

    # What one receive takes: the answer of a short transfer whole, in one
    # call (a longer one's data is read on into a buffer of its own size).
    _ROOM = 1 << 16
    _REQUEST = struct.Struct("<IB")     # the length and the kind
    _ANSWER = struct.Struct("<IBII")    # the length, kind, error and bytes moved

    def __init__(self, path):
        self._lock = threading.Lock()   # one exchange at a time; guards _room
        self._room = memoryview(bytearray(self._ROOM))
        self._sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        try:
            self._sock.connect(path)
        except OSError:
            self._sock.close()
            raise
        # An answer still to come is waited for in poll, not in recv: a
        # reader blocked in recv on a Unix stream socket is woken each time
        # the meter takes in what it sent (the room that frees for more), a
        # wake-up on both sides that finds nothing to read.
        self._poll = select.poll()
        self._poll.register(self._sock, select.POLLIN)

    def close(self):
        self._sock.close()

    def _fill(self, view, got, n):
        """Receives into `view` until it holds `n` bytes (`got` already)."""
        while got < n:
            self._poll.poll()   # readable, or the cable is gone
            k = self._sock.recv_into(view[got:])
            if not k:
                raise usb_error(errno.ENODEV)   # the cable is gone
            got += k
        return got

    def _answer(self):
        """The answer: (its kind, error, bytes moved, what came in).  One
        request at most is outstanding, so what arrives is its answer and
        nothing after it; a short transfer's comes whole in one receive."""
        room = self._room
        got = self._fill(room, 0, 1)
        if got >= 13:
            length, kind, err, moved = self._ANSWER.unpack_from(room)
            if length >= 9 and got == 4 + length:
                return kind, err, moved, bytes(room[13:got])
        return self._answer_rest(got)

    def _answer_rest(self, got):
        """An answer that did not come whole in the first receive (`got`
        bytes of it in the room)."""
        room = self._room
        got = self._fill(room, got, 4)
        (length,) = struct.unpack_from("<I", room)
        if length < 9:
            raise usb.core.USBError("the cable's answer is too short", -1, errno.EIO)
        got = self._fill(room, got, 13)
        head = struct.unpack_from("<BII", room, 4)
        if 4 + length <= len(room):
            self._fill(room, got, 4 + length)
            return head + (bytes(room[13:4 + length]),)
        data = bytearray(length - 9)
        data[:got - 13] = room[13:got]
        self._fill(memoryview(data), got - 13, length - 9)
        return head + (bytes(data),)

    def ask(self, kind, fields=b""):
        """Carries out one request: (error, bytes moved, what came in)."""
        message = self._REQUEST.pack(len(fields) + 1, kind) + fields
        with self._lock:
            try:
                self._sock.sendall(message)
                got_kind, err, moved, data = self._answer()
            except OSError as e:
                if isinstance(e, usb.core.USBError):
                    raise
                raise usb_error(errno.ENODEV) from e
        if got_kind != kind:
            raise usb.core.USBError("the cable answered another request", -1, errno.EIO)
        return err, moved, data


def _limit(timeout):
    """pyusb's time limit in ms (0: none) as the socket bounds it."""
    if not timeout or timeout > MAX_TIMEOUT_MS:
        return MAX_TIMEOUT_MS
    return int(timeout)


class _Device:
    """What enumeration read of the one device on the cable."""

    def __init__(self, raw_device, configurations, speed):
        self.raw = raw_device
        self.desc = _Descriptor(_DEVICE, "<BBHBBBBHHHBBBB", raw_device)
        self.desc.bus, self.desc.address = 1, 1
        self.desc.port_number, self.desc.port_numbers = 1, (1,)
        self.desc.speed = speed
        self.configurations = configurations


class _Handle:
    def __init__(self, device):
        self.device = device


class UsbPortBackend(usb.backend.IBackend):
    """pyusb's backend over the cable socket at `path`."""

    def __init__(self, path, high_speed=True):
        super().__init__()
        self.path = path
        self.high_speed = high_speed
        self._cable = None
        self._device = None
        self._plugged = True      # the cable is wanted in (unplug takes it out)
        self._configuration = 0   # the value last set, restored after a reset

    # ---- the cable -------------------------------------------------------------------------
    def plug(self):
        """Plugs the cable in and enumerates; False when no device answers."""
        self._plugged = True
        try:
            if self._cable is None:
                self._cable = Cable(self.path)
            err, _, granted = self._cable.ask(ATTACH, bytes([1 if self.high_speed else 0]))
        except (OSError, usb.core.USBError):
            # No meter at the socket (not started, or gone): no device, as
            # on an empty port; the next look tries again.
            self._drop_cable()
            return False
        if err:
            if err == errno.EBUSY:   # another client has the cable: this one was closed
                self._drop_cable()
            return False
        speed = SPEED_HIGH if granted[:1] == b"\x01" else SPEED_FULL
        self._device = self._enumerate(speed)
        return True

    def unplug(self):
        """Pulls the cable: the socket is closed."""
        self._drop_cable()
        self._plugged = False

    def _drop_cable(self):
        if self._cable is not None:
            self._cable.close()
        self._cable = self._device = None
        self._configuration = 0

    def suspend(self):
        self._cable.ask(SUSPEND)

    def resume(self):
        self._cable.ask(RESUME)

    def _control(self, request_type, request, value, index, data_or_length, timeout):
        """A control transfer: the bytes read, or the count written."""
        reading = request_type & 0x80
        out = b"" if reading else bytes(data_or_length)
        length = data_or_length if reading else len(out)
        fields = struct.pack("<BBHHHI", request_type, request, value, index, length, _limit(timeout)) + out
        err, moved, data = self._cable.ask(CONTROL, fields)
        if err:
            raise usb_error(err)
        return data if reading else moved

    def _descriptor(self, kind, index, length, lang=0):
        return self._control(0x80, 6, kind << 8 | index, lang, length, ENUMERATION_TIMEOUT_MS)

    def _address(self):
        self._cable.ask(RESET)
        self._descriptor(1, 0, 64)   # the first look, at address 0
        self._cable.ask(RESET)
        self._control(0x00, 5, 1, 0, b"", ENUMERATION_TIMEOUT_MS)

    def _enumerate(self, speed):
        self._address()
        raw = self._descriptor(1, 0, 18)
        count = raw[17]
        configurations = []
        for i in range(count):
            head = self._descriptor(2, i, 9)
            total = struct.unpack_from("<H", head, 2)[0]
            configurations.append(parse_configuration(self._descriptor(2, i, total)))
        device = _Device(raw, configurations, speed)
        self._read_strings(device)
        return device

    def _read_strings(self, device):
        """As an OS does: the languages, then the device's own strings."""
        langs = self._descriptor(3, 0, 255)
        lang = struct.unpack_from("<H", langs, 2)[0] if len(langs) >= 4 else 0x0409
        for index in (device.desc.iManufacturer, device.desc.iProduct, device.desc.iSerialNumber):
            if index:
                self._descriptor(3, index, 255, lang)

    # ---- pyusb's backend calls ------------------------------------------------------------
    def enumerate_devices(self):
        if self._device is None and not (self._plugged and self.plug()):
            return iter(())
        return iter((self._device,))

    def get_parent(self, dev):
        return None

    def get_device_descriptor(self, dev):
        return dev.desc

    def get_configuration_descriptor(self, dev, config):
        if config >= len(dev.configurations):
            raise IndexError("Invalid configuration index " + str(config))
        return dev.configurations[config]

    def get_interface_descriptor(self, dev, intf, alt, config):
        cfg = self.get_configuration_descriptor(dev, config)
        if intf >= len(cfg.interfaces):
            raise IndexError("Invalid interface index " + str(intf))
        if alt >= len(cfg.interfaces[intf]):
            raise IndexError("Invalid alternate setting index " + str(alt))
        return cfg.interfaces[intf][alt]

    def get_endpoint_descriptor(self, dev, ep, intf, alt, config):
        i = self.get_interface_descriptor(dev, intf, alt, config)
        if ep >= len(i.endpoints):
            raise IndexError("Invalid endpoint index " + str(ep))
        return i.endpoints[ep]

    def open_device(self, dev):
        if self._device is not dev:
            raise usb_error(errno.ENODEV)
        return _Handle(dev)

    def close_device(self, dev_handle):
        pass

    def _live(self, dev_handle):
        """A handle of a device that was unplugged since reaches nothing."""
        if dev_handle.device is not self._device:
            raise usb_error(errno.ENODEV)

    def set_configuration(self, dev_handle, config_value):
        self._live(dev_handle)
        self._control(0x00, 9, config_value, 0, b"", ENUMERATION_TIMEOUT_MS)
        self._configuration = config_value

    def get_configuration(self, dev_handle):
        self._live(dev_handle)
        return self._control(0x80, 8, 0, 0, 1, ENUMERATION_TIMEOUT_MS)[0]

    def set_interface_altsetting(self, dev_handle, intf, altsetting):
        self._live(dev_handle)
        self._control(0x01, 11, altsetting, intf, b"", ENUMERATION_TIMEOUT_MS)

    def claim_interface(self, dev_handle, intf):
        pass

    def release_interface(self, dev_handle, intf):
        pass

    def is_kernel_driver_active(self, dev_handle, intf):
        return False

    def _write(self, kind, ep, data, timeout):
        payload = data.tobytes() if hasattr(data, "tobytes") else bytes(data)
        if len(payload) > MAX_TRANSFER:
            raise usb.core.USBError("Invalid parameter", -2, errno.EINVAL)
        err, moved, _ = self._cable.ask(kind, struct.pack("<BI", ep & 0x0F, _limit(timeout)) + payload)
        if err and not (err == errno.ETIMEDOUT and moved):
            raise usb_error(err)
        return moved

    def _read(self, kind, ep, buff, timeout):
        room = min(len(buff) * buff.itemsize, MAX_TRANSFER)
        err, moved, data = self._cable.ask(kind, struct.pack("<BII", ep & 0x0F, _limit(timeout), room))
        view = memoryview(buff).cast("B")
        view[:len(data)] = data
        if err and not (err == errno.ETIMEDOUT and moved):
            raise usb_error(err)
        return moved

    def bulk_write(self, dev_handle, ep, intf, data, timeout):
        self._live(dev_handle)
        return self._write(BULK_OUT, ep, data, timeout)

    def bulk_read(self, dev_handle, ep, intf, buff, timeout):
        self._live(dev_handle)
        return self._read(BULK_IN, ep, buff, timeout)

    def intr_read(self, dev_handle, ep, intf, buff, timeout):
        self._live(dev_handle)
        return self._read(INTERRUPT_IN, ep, buff, timeout)

    def ctrl_transfer(self, dev_handle, bmRequestType, bRequest, wValue, wIndex, data, timeout):
        self._live(dev_handle)
        if bmRequestType & 0x80:
            got = self._control(bmRequestType, bRequest, wValue, wIndex, len(data) * data.itemsize, timeout)
            memoryview(data).cast("B")[:len(got)] = got
            return len(got)
        return self._control(bmRequestType, bRequest, wValue, wIndex, data.tobytes(), timeout)

    def clear_halt(self, dev_handle, ep):
        self._live(dev_handle)
        self._control(0x02, 1, 0, ep, b"", ENUMERATION_TIMEOUT_MS)

    def reset_device(self, dev_handle):
        """A port reset, the address again and the configuration restored."""
        self._live(dev_handle)
        self._address()
        if self._configuration:
            self._control(0x00, 9, self._configuration, 0, b"", ENUMERATION_TIMEOUT_MS)


_installed = None   # usb.core.find's default
_on_socket = {}     # the backend installed on each cable socket, by its path
_original_find = usb.core.find


def _find(find_all=False, backend=None, custom_match=None, **args):
    return _original_find(find_all=find_all, backend=backend or _installed, custom_match=custom_match, **args)


def install(state_dir, high_speed=True):
    """Makes a backend on `state_dir`'s cable socket `usb.core.find`'s
    default (before `pyvisa_py.usb` is imported); returns it.  The backend
    installed before on the same socket is unplugged (a socket serves one
    cable); those on other sockets stay in, for the devices found on them."""
    global _installed
    path = os.path.join(state_dir, "usb_port")
    previous = _on_socket.pop(path, None)
    if previous is not None:
        previous.unplug()
    _installed = _on_socket[path] = UsbPortBackend(path, high_speed)
    usb.core.find = _find
    return _installed


# ---- USB488 -------------------------------------------------------------------------------------
# Class requests and their status values.
INITIATE_ABORT_BULK_OUT, CHECK_ABORT_BULK_OUT_STATUS = 1, 2
INITIATE_ABORT_BULK_IN, CHECK_ABORT_BULK_IN_STATUS = 3, 4
INITIATE_CLEAR, CHECK_CLEAR_STATUS, GET_CAPABILITIES = 5, 6, 7
READ_STATUS_BYTE, REN_CONTROL, GO_TO_LOCAL, LOCAL_LOCKOUT = 128, 160, 161, 162
STATUS_SUCCESS, STATUS_PENDING, STATUS_FAILED = 0x01, 0x02, 0x80
STATUS_TRANSFER_NOT_IN_PROGRESS, STATUS_SPLIT_NOT_IN_PROGRESS, STATUS_SPLIT_IN_PROGRESS = 0x81, 0x82, 0x83
DEV_DEP_MSG_OUT, REQUEST_DEV_DEP_MSG_IN, TRIGGER = 1, 2, 128


class Usb488:
    """A USB488 interface of a pyusb `Device`, on its public calls."""

    def __init__(self, device, timeout=5000):
        self.dev = device
        self.timeout = timeout
        try:   # configured already (by PyVISA-py, say): kept as it is
            cfg = device.get_active_configuration()
        except usb.core.USBError:
            device.set_configuration()
            cfg = device.get_active_configuration()
        self.intf = usb.util.find_descriptor(cfg, bInterfaceClass=0xFE, bInterfaceSubClass=3)
        if self.intf is None:
            raise ValueError("no USBTMC interface")

        def endpoint(direction, kind):
            return usb.util.find_descriptor(
                self.intf, custom_match=lambda e: usb.util.endpoint_direction(e.bEndpointAddress) == direction
                and usb.util.endpoint_type(e.bmAttributes) == kind)

        self.bulk_out = endpoint(usb.util.ENDPOINT_OUT, usb.util.ENDPOINT_TYPE_BULK)
        self.bulk_in = endpoint(usb.util.ENDPOINT_IN, usb.util.ENDPOINT_TYPE_BULK)
        self.interrupt_in = endpoint(usb.util.ENDPOINT_IN, usb.util.ENDPOINT_TYPE_INTR)
        self._tag = 0
        self._status_tag = 1   # READ_STATUS_BYTE's own, 2..127

    def next_tag(self):
        """The next bTag of a message (1..255)."""
        self._tag = self._tag % 255 + 1
        return self._tag

    # ---- class requests ----------------------------------------------------------------------
    def _interface_request(self, request, value, length):
        return bytes(self.dev.ctrl_transfer(0xA1, request, value, self.intf.bInterfaceNumber, length,
                                            timeout=self.timeout))

    def _endpoint_request(self, request, value, endpoint, length):
        return bytes(self.dev.ctrl_transfer(0xA2, request, value, endpoint, length, timeout=self.timeout))

    def get_capabilities(self, length=0x18):
        return self._interface_request(GET_CAPABILITIES, 0, length)

    def read_status_byte(self, tag=None):
        """(status, the status byte): from the interrupt-IN notice where the
        interface has that endpoint, else from the answer itself."""
        if tag is None:
            self._status_tag = 2 if self._status_tag >= 127 else self._status_tag + 1
            tag = self._status_tag
        answer = self._interface_request(READ_STATUS_BYTE, tag, 3)
        if answer[0] != STATUS_SUCCESS or self.interrupt_in is None:
            return answer[0], answer[2] if len(answer) > 2 else None
        notice = self.read_interrupt()
        if notice[0] != 0x80 | tag:
            raise ValueError("interrupt-IN notice %r for bTag %d" % (notice, tag))
        return answer[0], notice[1]

    def read_interrupt(self, timeout=None):
        """One interrupt-IN notice (bNotify1, bNotify2)."""
        return bytes(self.interrupt_in.read(2, timeout=self.timeout if timeout is None else timeout))

    def initiate_clear(self):
        return self._interface_request(INITIATE_CLEAR, 0, 1)[0]

    def check_clear_status(self):
        """(status, bmClear)."""
        answer = self._interface_request(CHECK_CLEAR_STATUS, 0, 2)
        return answer[0], answer[1]

    def clear(self, tries=1000):
        """INITIATE_CLEAR, CHECK_CLEAR_STATUS while pending, then the halt of
        Bulk-OUT cleared; the last status."""
        status = self.initiate_clear()
        if status != STATUS_SUCCESS:
            return status
        for _ in range(tries):
            status, _ = self.check_clear_status()
            if status != STATUS_PENDING:
                break
        self.dev.clear_halt(self.bulk_out)
        return status

    def initiate_abort_bulk_out(self, tag):
        """(status, bTag)."""
        answer = self._endpoint_request(INITIATE_ABORT_BULK_OUT, tag, self.bulk_out.bEndpointAddress, 2)
        return answer[0], answer[1]

    def check_abort_bulk_out_status(self):
        """(status, bytes the device took)."""
        answer = self._endpoint_request(CHECK_ABORT_BULK_OUT_STATUS, 0, self.bulk_out.bEndpointAddress, 8)
        return answer[0], struct.unpack_from("<I", answer, 4)[0]

    def initiate_abort_bulk_in(self, tag):
        """(status, bTag)."""
        answer = self._endpoint_request(INITIATE_ABORT_BULK_IN, tag, self.bulk_in.bEndpointAddress, 2)
        return answer[0], answer[1]

    def check_abort_bulk_in_status(self):
        """(status, bmAbortBulkIn, bytes the device sent)."""
        answer = self._endpoint_request(CHECK_ABORT_BULK_IN_STATUS, 0, self.bulk_in.bEndpointAddress, 8)
        return answer[0], answer[1], struct.unpack_from("<I", answer, 4)[0]

    def ren_control(self, on):
        return self._interface_request(REN_CONTROL, 1 if on else 0, 1)[0]

    def go_to_local(self):
        return self._interface_request(GO_TO_LOCAL, 0, 1)[0]

    def local_lockout(self):
        return self._interface_request(LOCAL_LOCKOUT, 0, 1)[0]

    # ---- messages ----------------------------------------------------------------------------
    @staticmethod
    def header(msg_id, tag, size=0, attributes=0, term_char=0):
        return struct.pack("<BBBxIBBxx", msg_id, tag, ~tag & 0xFF, size, attributes, term_char)

    def _send(self, data):
        self.bulk_out.write(data, timeout=self.timeout)

    def write(self, message, eom=True):
        """One DEV_DEP_MSG_OUT transfer; its bTag."""
        tag = self.next_tag()
        pad = b"\0" * (-len(message) % 4)
        self._send(self.header(DEV_DEP_MSG_OUT, tag, len(message), 1 if eom else 0) + message + pad)
        return tag

    def trigger(self):
        tag = self.next_tag()
        self._send(self.header(TRIGGER, tag))
        return tag

    def request_read(self, size, term_char=None):
        """A REQUEST_DEV_DEP_MSG_IN; its bTag."""
        tag = self.next_tag()
        attributes = 0 if term_char is None else 2
        self._send(self.header(REQUEST_DEV_DEP_MSG_IN, tag, size, attributes, term_char or 0))
        return tag

    def read_raw(self, size, timeout=None):
        """What one Bulk-IN transfer of at most `size` bytes brings."""
        return bytes(self.bulk_in.read(size, timeout=self.timeout if timeout is None else timeout))

    def read(self, size=1 << 20):
        """One answer: (its data, whether it ended the message)."""
        self.request_read(size)
        raw = self.read_raw(size + 12 + 3)
        length, attributes = struct.unpack_from("<IB", raw, 4)
        return raw[12:12 + length], bool(attributes & 1)

    def query(self, text):
        self.write(text.encode() + b"\n")
        data, _ = self.read()
        return data.decode()
