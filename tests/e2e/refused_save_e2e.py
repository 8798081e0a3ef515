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
import shutil
import subprocess
import sys
import tempfile

from namespace_disk import SKIP, enter_own_mount_namespace, fill, mount  # noqa: E402

enter_own_mount_namespace("DUO_REFUSED_SAVE_NAMESPACE")

from duofw_session import failures  # noqa: E402
from duofw_process import Duofw  # noqa: E402
from kill_storage_e2e import FTP, FTP_PASSWORD, FTP_USER, RAW, check, eeprom_with_login, open_answering  # noqa: E402


def read(path):
    with open(path, "rb") as f:
        return f.read()


def upload(port, name, data):
    """The FTP server's reply to the upload, or its error."""
    ftp = ftplib.FTP()
    ftp.connect("127.0.0.1", port, timeout=20)
    ftp.login(FTP_USER, FTP_PASSWORD)
    try:
        return ftp.storbinary("STOR " + name, io.BytesIO(data))
    except ftplib.all_errors as e:
        return str(e)
    finally:
        ftp.close()


def save(inst, mhz):
    """*SAV 3 of a state with the frequency `mhz`; the first queued error."""
    inst.query("*CLS;SENS:FREQ %dMHZ;*SAV 3;*OPC?" % mhz)
    return inst.query("SYST:ERR?").strip()


def recalled_mhz(inst):
    inst.query("SENS:FREQ 1MHZ;*RCL 3;*OPC?")
    return round(float(inst.query("SENS:FREQ?")) / 1e6)


def refusals(inst, fw, flash, how):
    register = os.path.join(flash, "save", "state", "03")
    kept = os.path.join(flash, "kept.bin")
    before_register, before_upload = read(register), read(kept)
    e = save(inst, 202)
    check(how + ": *SAV is -320 naming the register", e.startswith("-320") and "State3" in e, e)
    reply = upload(fw.port(FTP), "kept.bin", b"new" * 100000)
    check(how + ": the upload is refused", reply.startswith("4") or reply.startswith("5"), reply)
    check(how + ": the register file is kept", read(register) == before_register)
    check(how + ": the uploaded file is kept", read(kept) == before_upload)
    check(how + ": *RCL brings the old state back", recalled_mhz(inst) == 101)
    left = [n for _, _, files in os.walk(flash) for n in files if "~new-" in n]
    check(how + ": no temporary file left", not left, left)


def main():
    program = sys.argv[1]
    state = tempfile.mkdtemp(prefix="duofw-refused-")
    flash = os.path.join(state, "tffs")
    os.mkdir(flash)
    if not mount("-t", "tmpfs", "-o", "size=1m", "tmpfs", flash):
        print("SKIP: no tmpfs can be mounted here")
        return SKIP
    with open(os.path.join(state, "eeprom.bin"), "wb") as f:
        f.write(eeprom_with_login())
    fw = Duofw(program, [RAW, FTP], state_dir=state)
    inst = None
    try:
        if not check("duofw restarts its network", fw.wait_for_line("Restart network is completed.", 120)):
            return 1
        inst = open_answering(fw.port(RAW), fw)
        if not check("duofw answers", inst is not None, fw.text()[-3000:]):
            return 1
        check("a save into a folder with room", save(inst, 101).startswith("+0"))
        check("an upload into a folder with room", upload(fw.port(FTP), "kept.bin", b"old").startswith("226"))

        fill(flash)
        refusals(inst, fw, flash, "full")
        os.remove(os.path.join(flash, "filler"))

        check("read-only remount", mount("-o", "remount,ro", flash))
        refusals(inst, fw, flash, "read-only")
        check("read-write remount", mount("-o", "remount,rw", flash))

        check("a save once the folder takes files again", save(inst, 303).startswith("+0"))
        check("the new state recalls", recalled_mhz(inst) == 303)
    finally:
        if inst is not None:
            inst.close()
        problems = fw.stop()
        check("SIGTERM ends duofw cleanly", not problems, "\n".join(problems))
        fw.close()
        subprocess.run(["umount", flash])
        shutil.rmtree(state, ignore_errors=True)
    print("failed: " + ", ".join(failures) if failures else "all checks passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
