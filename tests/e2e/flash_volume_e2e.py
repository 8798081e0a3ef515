#!/usr/bin/python3
"""The flash file system end to end.

    flash_volume_e2e.py DUOFW

Starts DUOFW on a fresh state folder (an unprogrammed board: blank flashes):
the volume is formatted once at start-up and mounted, the format mark lies
beside the folder "tffs", a file stored with ftplib reads back equal, and a
copy made by `tffs_cpfile` typed on the target shell reads back equal too.
A restart formats nothing and both files are still there.
"""
import io
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from duo_e2e.bench import Bench  # noqa: E402
from duo_e2e.cases import Cases, check  # noqa: E402
from duo_e2e.ftp import eeprom_with_login, logged_in, retrieve  # noqa: E402
from duo_e2e.instrument import FTP, RAW  # noqa: E402

CASES = Cases()
FTP_USER, FTP_PASSWORD = "meter", "Vol5tore"
FORMATTING = "TFFS::Format() formatting TrueFFS..."
CONTENTS = b"flash volume\r\n" * 1000


def volume(bench, first):
    fw = bench.fw
    formats = fw.text().count(FORMATTING)
    check("formatted %s" % ("once" if first else "nothing"), formats == (1 if first else 0), "%d formats" % formats)
    check("format mark beside the folder",
          os.path.exists(os.path.join(bench.state_dir, "tffs.format"))
          and not os.path.exists(os.path.join(bench.state_dir, "tffs", "tffs.format")))
    check("file-system flash file", os.path.getsize(os.path.join(bench.state_dir, "fsflash.bin")) == 8 * 1024 * 1024)
    ftp = logged_in(fw.port(FTP), FTP_USER, FTP_PASSWORD)
    try:
        if first:
            ftp.storbinary("STOR a.txt", io.BytesIO(CONTENTS))
            fw.type_line('tffs_cpfile "/a.txt","/b.txt"')
            check("the shell copies a.txt", fw.wait_for_line("value = 0 = 0x0\n", 30), fw.text()[-2000:])
        check("a.txt reads back equal", retrieve(ftp, "a.txt") == CONTENTS)
        check("b.txt reads back equal", retrieve(ftp, "b.txt") == CONTENTS)
    finally:
        ftp.quit()
    bench.stop()


@CASES.case("first start")
def first_start(bench):
    volume(bench, True)


@CASES.case("restart")
def restart(bench):
    volume(bench, False)


if __name__ == "__main__":
    login = eeprom_with_login(FTP_USER, FTP_PASSWORD)
    sys.exit(CASES.main(lambda program, options: Bench(program, ports=(RAW, FTP), shell=True,
                                                       files={"eeprom.bin": login})))
