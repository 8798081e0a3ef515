"""The instrument's FTP server: a login in its boot line, and a client that
logs in once the server is up (it starts with the network)."""
import ftplib
import io
import time


def eeprom_with_login(user, password):
    """A new EEPROM image whose boot line carries the FTP login."""
    line = ("emac(0,0)host:vxWorks u=%s pw=%s" % (user, password)).encode()
    return line + b"\0" * (255 - len(line)) + b"\xff" * (1024 - 255)


def connected(port, seconds=60, timeout=20):
    """An FTP control connection once the server greets."""
    deadline = time.monotonic() + seconds
    while True:
        try:
            ftp = ftplib.FTP()
            ftp.connect("127.0.0.1", port, timeout=timeout)
            return ftp
        except OSError:
            if time.monotonic() > deadline:
                raise
            time.sleep(0.2)


def logged_in(port, user, password, seconds=60):
    """A session logged in as `user`, tried again until the server takes it."""
    deadline = time.monotonic() + seconds
    while True:
        try:
            ftp = connected(port, seconds)
            ftp.login(user, password)
            return ftp
        except ftplib.all_errors:
            if time.monotonic() > deadline:
                raise
            time.sleep(0.2)


def retrieve(ftp, name):
    out = io.BytesIO()
    ftp.retrbinary("RETR " + name, out.write)
    return out.getvalue()
