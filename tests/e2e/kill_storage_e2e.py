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
import struct
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from duo_e2e.bench import Bench  # noqa: E402
from duo_e2e.cases import Cases, check  # noqa: E402
from duo_e2e.ftp import eeprom_with_login  # noqa: E402
from duo_e2e.instrument import FTP, RAW, temporaries  # noqa: E402

CASES = Cases()
ROUNDS = 20
REGISTERS = (1, 2, 3)
FTP_USER, FTP_PASSWORD = "meter", "Kill5afe"
UPLOAD = "upload.bin"
UPLOAD_BYTES = 256 * 1024


def upload_contents(generation):
    """Contents of upload `generation`: every 4-byte word tells the generation,
    so a mix of two uploads or a cut shows."""
    return struct.pack(">I", generation) * (UPLOAD_BYTES // 4)


def upload_generation(data):
    if len(data) != UPLOAD_BYTES:
        return None
    generation = struct.unpack(">I", data[:4])[0]
    return generation if data == upload_contents(generation) else None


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
                self.inst.ask("SENS:FREQ %dMHZ;*SAV %d;*OPC?" % (mhz, reg))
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


def check_after_restart(where, inst, state_dir, registers, upload):
    """What the round before left: old or new, never lost or mixed."""
    check(where + "no temporary file left", not temporaries(state_dir), temporaries(state_dir))
    for reg, kept in registers.items():
        if kept.allowed() == {None}:
            continue
        inst.send("*CLS\n")
        answer = inst.ask("*RCL %d;SENS:FREQ?" % reg).strip()
        error = inst.ask("SYST:ERR?").strip()
        mhz = round(float(answer) / 1e6)
        if kept.confirmed is None and error.startswith("-221"):
            mhz = None   # never saved before: no file yet is the old state
        elif not check(where + "*RCL %d succeeds" % reg, error.startswith("+0") or error.startswith("0"), error):
            continue
        check(where + "register %d old or new" % reg, mhz in kept.allowed(), "%s not in %s" % (mhz, kept.allowed()))
        kept.settle(mhz)
    path = os.path.join(state_dir, "tffs", UPLOAD)
    if upload.allowed() != {None}:
        generation = None
        if os.path.exists(path):
            with open(path, "rb") as f:
                generation = upload_generation(f.read())
            check(where + "upload whole", generation is not None)
        check(where + "upload old or new", generation in upload.allowed(),
              "%s not in %s" % (generation, upload.allowed()))
        upload.settle(generation)


class Rounds:
    """One state folder for every start; what the clients know of it."""

    def __init__(self, program):
        self.bench = Bench(program, ports=(RAW, FTP), raw_wait=30, pace=1,
                           files={"eeprom.bin": eeprom_with_login(FTP_USER, FTP_PASSWORD)})
        seed = int(os.environ.get("DUO_KILL_SEED", "4811"))
        print("seed %d" % seed)
        self.rng = random.Random(seed)
        self.registers = {reg: Kept() for reg in REGISTERS}
        self.upload = Kept()

    def recover(self):
        self.bench.recover()

    def close(self):
        self.bench.close()


def kill_round(rounds, round_no):
    """One start on the state folder: the checks of what the round before
    left, then both clients at work and the kill at a moment of the seed's
    choosing.  False when duofw does not answer."""
    started = time.monotonic()
    bench = rounds.bench
    try:
        inst = bench.raw()
    except Exception as e:  # no answer: the round's verdict, with the reason
        return check("round %d: duofw answers" % round_no, False, e)
    check_after_restart("round %d: " % round_no, inst, bench.state_dir, rounds.registers, rounds.upload)
    stop = threading.Event()
    scpi = ScpiClient(inst, random.Random(rounds.rng.random()), rounds.registers, stop)
    ftp = FtpClient(bench.port(FTP), rounds.upload, rounds.upload.confirmed or 0, stop)
    scpi.start()
    ftp.start()
    deadline = time.monotonic() + 60
    while (scpi.done < 1 or ftp.done < 1) and time.monotonic() < deadline and scpi.is_alive() and ftp.is_alive():
        time.sleep(0.01)
    time.sleep(rounds.rng.uniform(0.0, 0.5))
    fw = bench.fw
    fw.kill()
    stop.set()
    scpi.join(30)
    ftp.join(30)
    bench.kill()
    print("round %d: %d saves, %d uploads before the kill, %.1f s" %
          (round_no, scpi.done, ftp.done, time.monotonic() - started))
    return check("round %d: both clients worked" % round_no, scpi.done >= 1 and ftp.done >= 1,
                 "scpi %d, ftp %d (%s); duofw's output:\n%s" % (scpi.done, ftp.done, ftp.failure, fw.text()[-4000:]))


@CASES.case("%d kills" % ROUNDS)
def kills(rounds):
    # The kills fall in the host's time; the instrument goes at its pace.
    # The first start is a first power-up, which restarts the network once
    # and with it the LAN servers.
    for round_no in range(ROUNDS):
        if not kill_round(rounds, round_no):
            break


@CASES.case("the last start")
def last_start(rounds):
    check_after_restart("", rounds.bench.raw(), rounds.bench.state_dir, rounds.registers, rounds.upload)


if __name__ == "__main__":
    sys.exit(CASES.main(lambda program, options: Rounds(program)))
