#!/usr/bin/python3
"""Saving into a flash folder that is full or read-only.

    refused_save_e2e.py DUOFW

Runs in a mount namespace of its own (it starts itself again under
`unshare -m`), where the flash folder of DUOFW's state folder is a small
tmpfs.  With the folder filled up, and then mounted read-only, *SAV must
report -320 "Storage fault" naming the register and an FTP upload must be
refused, while the register file and the uploaded file keep their old
contents and *RCL brings the old state back.  Once the folder takes files
again, saving works.  Exit 77 (skipped) where no mount namespace with a
tmpfs can be made (not root, or no unshare).
"""
import ftplib
import io
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from duo_e2e.mount_namespace import enter_own_mount_namespace, fill, mount, small_disk  # noqa: E402

enter_own_mount_namespace("DUO_REFUSED_SAVE_NAMESPACE")

from duo_e2e.bench import Bench  # noqa: E402
from duo_e2e.cases import Cases, check  # noqa: E402
from duo_e2e.ftp import eeprom_with_login, logged_in  # noqa: E402
from duo_e2e.instrument import FTP, RAW  # noqa: E402

CASES = Cases()
FTP_USER, FTP_PASSWORD = "meter", "Kill5afe"


def read(path):
    with open(path, "rb") as f:
        return f.read()


def upload(port, name, data):
    """The FTP server's reply to the upload, or its error."""
    ftp = logged_in(port, FTP_USER, FTP_PASSWORD)
    try:
        return ftp.storbinary("STOR " + name, io.BytesIO(data))
    except ftplib.all_errors as e:
        return str(e)
    finally:
        ftp.close()


def save(inst, mhz):
    """*SAV 3 of a state with the frequency `mhz`; the first queued error."""
    inst.ask("*CLS;SENS:FREQ %dMHZ;*SAV 3;*OPC?" % mhz)
    return inst.ask("SYST:ERR?").strip()


def recalled_mhz(inst):
    inst.ask("SENS:FREQ 1MHZ;*RCL 3;*OPC?")
    return round(float(inst.ask("SENS:FREQ?")) / 1e6)


def refusals(bench):
    inst, flash = bench.raw(), bench.flash
    register = os.path.join(flash, "save", "state", "03")
    kept = os.path.join(flash, "kept.bin")
    before_register, before_upload = read(register), read(kept)
    e = save(inst, 202)
    check("*SAV is -320 naming the register", e.startswith("-320") and "State3" in e, e)
    reply = upload(bench.port(FTP), "kept.bin", b"new" * 100000)
    check("the upload is refused", reply.startswith("4") or reply.startswith("5"), reply)
    check("the register file is kept", read(register) == before_register)
    check("the uploaded file is kept", read(kept) == before_upload)
    check("*RCL brings the old state back", recalled_mhz(inst) == 101)
    left = [n for _, _, files in os.walk(flash) for n in files if "~new-" in n]
    check("no temporary file left", not left, left)


def small_flash(program):
    """The bench with its flash folder on a tmpfs of 1 MB."""
    bench = Bench(program, ports=(RAW, FTP), raw_wait=30, start_seconds=120,
                  files={"eeprom.bin": eeprom_with_login(FTP_USER, FTP_PASSWORD)})
    bench.flash = os.path.join(bench.state_dir, "tffs")
    os.mkdir(bench.flash)
    small_disk(bench, bench.flash, "1m")
    return bench


@CASES.case("with room")
def with_room(bench):
    check("a save into a folder with room", save(bench.raw(), 101).startswith("+0"))
    check("an upload into a folder with room", upload(bench.port(FTP), "kept.bin", b"old").startswith("226"))


@CASES.case("full")
def full(bench):
    fill(bench.flash)
    try:
        refusals(bench)
    finally:
        os.remove(os.path.join(bench.flash, "filler"))


@CASES.case("read-only")
def read_only(bench):
    bench.raw()
    check("read-only remount", mount("-o", "remount,ro", bench.flash))
    try:
        refusals(bench)
    finally:
        check("read-write remount", mount("-o", "remount,rw", bench.flash))


@CASES.case("room again")
def room_again(bench):
    check("a save once the folder takes files again", save(bench.raw(), 303).startswith("+0"))
    check("the new state recalls", recalled_mhz(bench.raw()) == 303)


if __name__ == "__main__":
    sys.exit(CASES.main(lambda program, options: small_flash(program)))
