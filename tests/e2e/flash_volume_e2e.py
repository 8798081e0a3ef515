#!/usr/bin/python3
"""The flash file system end to end.

    flash_volume_e2e.py DUOFW

Starts DUOFW on a fresh state folder (an unprogrammed board: blank flashes):
the volume is formatted once at start-up and mounted, the format mark lies
beside the folder "tffs", a file stored with ftplib reads back equal, and a
copy made by `tffs_cpfile` typed on the target shell reads back equal too.
A restart formats nothing and both files are still there.
"""
import ftplib
import io
import os
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from duofw_session import check, failures  # noqa: E402
from duofw_process import Duofw  # noqa: E402

RAW, FTP = 5025, 21
FTP_USER, FTP_PASSWORD = "meter", "Vol5tore"
FORMATTING = "TFFS::Format() formatting TrueFFS..."
CONTENTS = b"flash volume\r\n" * 1000


def eeprom_with_login():
    """A new EEPROM image whose boot line carries the FTP login."""
    line = ("emac(0,0)host:vxWorks u=%s pw=%s" % (FTP_USER, FTP_PASSWORD)).encode()
    return line + b"\0" * (255 - len(line)) + b"\xff" * (1024 - 255)


def ftp_login(port, seconds=60):
    deadline = time.monotonic() + seconds
    while True:
        try:  # the FTP server starts with the network
            ftp = ftplib.FTP()
            ftp.connect("127.0.0.1", port, timeout=20)
            ftp.login(FTP_USER, FTP_PASSWORD)
            return ftp
        except Exception:
            if time.monotonic() > deadline:
                raise
            time.sleep(0.2)


def retrieve(ftp, name):
    out = io.BytesIO()
    ftp.retrbinary("RETR " + name, out.write)
    return out.getvalue()


def run(program, state_dir, first):
    fw = Duofw(program, [RAW, FTP], state_dir=state_dir, shell=True)
    where = "first start: " if first else "restart: "
    try:
        check(where + "start-up completes", fw.wait_for_line("root_process: all processes started\n", 60),
              fw.text()[-2000:])
        formats = fw.text().count(FORMATTING)
        check(where + "formatted %s" % ("once" if first else "nothing"), formats == (1 if first else 0),
              "%d formats" % formats)
        check(where + "format mark beside the folder",
              os.path.exists(os.path.join(state_dir, "tffs.format"))
              and not os.path.exists(os.path.join(state_dir, "tffs", "tffs.format")))
        check(where + "file-system flash file",
              os.path.getsize(os.path.join(state_dir, "fsflash.bin")) == 8 * 1024 * 1024)
        ftp = ftp_login(fw.port(FTP))
        try:
            if first:
                ftp.storbinary("STOR a.txt", io.BytesIO(CONTENTS))
                fw.type_line('tffs_cpfile "/a.txt","/b.txt"')
                check(where + "the shell copies a.txt", fw.wait_for_line("value = 0 = 0x0\n", 30),
                      fw.text()[-2000:])
            check(where + "a.txt reads back equal", retrieve(ftp, "a.txt") == CONTENTS)
            check(where + "b.txt reads back equal", retrieve(ftp, "b.txt") == CONTENTS)
        finally:
            ftp.quit()
    except Exception as e:  # a broken exchange is a failure, not a crash
        check(where + "exchange", False, f"{type(e).__name__}: {e}")
    finally:
        problems = fw.stop()
        check(where + "SIGTERM ends duofw cleanly", not problems, "\n".join(problems))
        fw.close()


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    state_dir = tempfile.mkdtemp(prefix="duofw-tffs-")
    try:
        with open(os.path.join(state_dir, "eeprom.bin"), "wb") as f:
            f.write(eeprom_with_login())
        run(sys.argv[1], state_dir, True)
        run(sys.argv[1], state_dir, False)
    finally:
        shutil.rmtree(state_dir, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
