#!/usr/bin/python3
"""A kill at any moment leaves every stored file old or new.

    kill_storage_e2e.py DUOFW

One state folder, 20 rounds.  Each round starts DUOFW on it, checks what the
round before left, then lets two clients work while DUOFW is killed (SIGKILL,
as a power loss or a crash would) at a random moment:
- over the raw SCPI socket: a new frequency and *SAV into one of the
  registers 1 to 3;
- over FTP: an upload of a file into the flash folder.
Each client knows, for every register and file, the value last confirmed and
the value of a change that was sent but not confirmed when the kill came.
After the restart every *RCL must succeed and bring back one of the two
values, the uploaded file must be one of the two uploads whole, and no
temporary file may be left.  A last start checks the same and must end
cleanly on SIGTERM.

The checks hold for every moment of the kill, so they cannot depend on the
timing; the moments come from a fixed seed (DUO_KILL_SEED to choose another).
The SCPI client is a plain socket, so that a query cut by the kill ends at
once.
"""
import ftplib
import io
import os
import random
import shutil
import socket
import struct
import sys
import tempfile
import threading
import time

from duofw_session import check as record, failures
from duofw_process import Duofw

RAW, FTP = 5025, 21
ROUNDS = 20
REGISTERS = (1, 2, 3)
FTP_USER, FTP_PASSWORD = "meter", "Kill5afe"
UPLOAD = "upload.bin"
UPLOAD_BYTES = 256 * 1024


def check(name, condition, detail=""):
    record(name, condition, detail)
    return condition


def eeprom_with_login():
    """A new EEPROM image whose boot line carries the FTP login."""
    line = ("emac(0,0)host:vxWorks u=%s pw=%s" % (FTP_USER, FTP_PASSWORD)).encode()
    return line + b"\0" * (255 - len(line)) + b"\xff" * (1024 - 255)


def upload_contents(generation):
    """Contents of upload `generation`: every 4-byte word tells the generation,
    so a mix of two uploads or a cut shows."""
    return struct.pack(">I", generation) * (UPLOAD_BYTES // 4)


def upload_generation(data):
    if len(data) != UPLOAD_BYTES:
        return None
    generation = struct.unpack(">I", data[:4])[0]
    return generation if data == upload_contents(generation) else None


class Scpi:
    """A client of the raw SCPI socket: one line out, one line back."""

    def __init__(self, port, seconds):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=seconds)
        self.pending = b""

    def write(self, line):
        self.sock.sendall(line.encode() + b"\n")

    def query(self, line):
        self.write(line)
        while b"\n" not in self.pending:
            chunk = self.sock.recv(4096)
            if not chunk:
                raise ConnectionError("closed by duofw")
            self.pending += chunk
        answer, _, self.pending = self.pending.partition(b"\n")
        return answer.decode("latin-1")

    def close(self):
        self.sock.close()


def open_answering(port, fw, seconds=120):
    """The instrument's raw socket once it answers *OPC?."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline and fw.running():
        try:
            inst = Scpi(port, 30)
        except OSError:
            time.sleep(0.2)
            continue
        try:
            if inst.query("*OPC?").strip().lstrip("+") == "1":
                return inst
        except OSError:
            pass
        inst.close()
        time.sleep(0.2)
    return None


class Kept:
    """What a client knows of one stored thing: the value last confirmed and
    the one sent without confirmation (None: none)."""

    def __init__(self, confirmed=None):
        self.confirmed = confirmed
        self.pending = None

    def allowed(self):
        return {self.confirmed, self.pending}

    def settle(self, found):
        self.confirmed, self.pending = found, None


class ScpiClient(threading.Thread):
    def __init__(self, inst, rng, registers, stop):
        super().__init__(daemon=True)
        self.inst, self.rng, self.registers, self.stop = inst, rng, registers, stop
        self.done = 0

    def run(self):
        try:
            while not self.stop.is_set():
                reg = self.rng.choice(REGISTERS)
                mhz = self.rng.randint(1, 18000)
                kept = self.registers[reg]
                kept.pending = mhz
                self.inst.query("SENS:FREQ %dMHZ;*SAV %d;*OPC?" % (mhz, reg))
                kept.settle(mhz)
                self.done += 1
        except Exception:  # the kill
            pass


class FtpClient(threading.Thread):
    def __init__(self, port, upload, first_generation, stop):
        super().__init__(daemon=True)
        self.port, self.upload, self.generation, self.stop = port, upload, first_generation, stop
        self.done = 0
        self.failure = None

    def run(self):
        ftp = None
        deadline = time.monotonic() + 60
        while ftp is None and not self.stop.is_set() and time.monotonic() < deadline:
            try:   # the FTP server starts with the network, after the SCPI socket
                ftp = ftplib.FTP()
                ftp.connect("127.0.0.1", self.port, timeout=20)
                ftp.login(FTP_USER, FTP_PASSWORD)
            except Exception as e:
                self.failure = repr(e)
                ftp = None
                time.sleep(0.2)
        if ftp is None:
            return
        try:
            while not self.stop.is_set():
                self.generation += 1
                self.upload.pending = self.generation
                # Sent at a pace that keeps an upload under way most of the
                # time, so that kills land in the middle of one.
                ftp.storbinary("STOR " + UPLOAD, io.BytesIO(upload_contents(self.generation)),
                               blocksize=8192, callback=lambda block: time.sleep(0.004))
                self.upload.settle(self.generation)
                self.done += 1
        except Exception:  # the kill
            pass


def temporaries(state_dir):
    found = []
    for folder, _, files in os.walk(state_dir):
        found += [os.path.join(folder, f) for f in files if f.startswith(".") and "~new-" in f]
    return found


def check_after_restart(inst, fw, round_no, registers, upload):
    """What the round before left: old or new, never lost or mixed."""
    where = "round %d: " % round_no
    check(where + "no temporary file left", not temporaries(fw.state_dir), temporaries(fw.state_dir))
    for reg, kept in registers.items():
        if kept.allowed() == {None}:
            continue
        inst.write("*CLS")
        answer = inst.query("*RCL %d;SENS:FREQ?" % reg).strip()
        error = inst.query("SYST:ERR?").strip()
        mhz = round(float(answer) / 1e6)
        if kept.confirmed is None and error.startswith("-221"):
            mhz = None   # never saved before: no file yet is the old state
        elif not check(where + "*RCL %d succeeds" % reg, error.startswith("+0") or error.startswith("0"), error):
            continue
        check(where + "register %d old or new" % reg, mhz in kept.allowed(),
              "%s not in %s" % (mhz, kept.allowed()))
        kept.settle(mhz)
    path = os.path.join(fw.state_dir, "tffs", UPLOAD)
    if upload.allowed() != {None}:
        generation = None
        if os.path.exists(path):
            with open(path, "rb") as f:
                generation = upload_generation(f.read())
            check(where + "upload whole", generation is not None)
        check(where + "upload old or new", generation in upload.allowed(),
              "%s not in %s" % (generation, upload.allowed()))
        upload.settle(generation)


def run_round(program, state_dir, round_no, rng, registers, upload, kill=True):
    """One start on the state folder: the checks, then (`kill`) the clients and
    the kill, or (not `kill`) a stop that must end duofw cleanly."""
    started = time.monotonic()
    # The kills fall in the host's time; the instrument goes at its pace.
    fw = Duofw(program, [RAW, FTP], state_dir=state_dir, pace=1)
    inst = None
    try:
        # The first start is a first power-up, which restarts the network once
        # and with it the LAN servers.
        if round_no == 0 and not check("round 0: network restarted", fw.wait_for_line("Restart network is completed.", 120)):
            return False
        inst = open_answering(fw.port(RAW), fw)
        if not check("round %d: duofw answers" % round_no, inst is not None, fw.text()[-3000:]):
            return False
        check_after_restart(inst, fw, round_no, registers, upload)
        if not kill:
            return True
        stop = threading.Event()
        scpi = ScpiClient(inst, random.Random(rng.random()), registers, stop)
        ftp = FtpClient(fw.port(FTP), upload, upload.confirmed or 0, stop)
        scpi.start()
        ftp.start()
        # Both clients at work, then the kill at a moment of the seed's choosing.
        deadline = time.monotonic() + 60
        while (scpi.done < 1 or ftp.done < 1) and time.monotonic() < deadline and scpi.is_alive() and ftp.is_alive():
            time.sleep(0.01)
        time.sleep(rng.uniform(0.0, 0.5))
        fw.kill()
        stop.set()
        scpi.join(30)
        ftp.join(30)
        print("round %d: %d saves, %d uploads before the kill, %.1f s" %
              (round_no, scpi.done, ftp.done, time.monotonic() - started))
        return check("round %d: both clients worked" % round_no, scpi.done >= 1 and ftp.done >= 1,
                     "scpi %d, ftp %d (%s); duofw's output:\n%s" %
                     (scpi.done, ftp.done, ftp.failure, fw.text()[-4000:]))
    finally:
        if inst is not None:
            inst.close()
        if not kill:
            problems = fw.stop()
            check("SIGTERM ends duofw cleanly", not problems, "\n".join(problems))
        fw.close()


def main():
    program = sys.argv[1]
    seed = int(os.environ.get("DUO_KILL_SEED", "4811"))
    print("seed %d" % seed)
    rng = random.Random(seed)
    state_dir = tempfile.mkdtemp(prefix="duofw-kill-")
    try:
        with open(os.path.join(state_dir, "eeprom.bin"), "wb") as f:
            f.write(eeprom_with_login())
        registers = {reg: Kept() for reg in REGISTERS}
        upload = Kept()
        for round_no in range(ROUNDS):
            if not run_round(program, state_dir, round_no, rng, registers, upload):
                break
        else:
            run_round(program, state_dir, ROUNDS, rng, registers, upload, kill=False)
    finally:
        shutil.rmtree(state_dir, ignore_errors=True)
    print("failed: " + ", ".join(failures) if failures else "all checks passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
