#!/usr/bin/python3
"""What a careless or hostile client meets, end to end.

    careless_clients_e2e.py DUOFW

Starts DUOFW on a fresh state folder whose boot line holds an FTP login, then:
  - the state folder (0700) and every file in it are the owner's alone after
    the start and after DIAG:BOOT:PAR:PASS;
  - the boot line's fields refuse a blank, control bytes and ESC sequences
    with -224 and keep what they held, which reads back the same after a
    restart and still logs in over FTP;
  - FTP (ftplib and a raw data socket): a command line over 4,096 bytes is
    answered 500 and the session goes on; an upload sent in one-byte
    segments is stored whole; the flash folder's 8 MiB follow uploads,
    deletes and replacements;
  - PyVISA: the memory peeks and pokes that access nothing answer -200, and
    the DSP's refuse an address outside its SDRAM with -224; a poke of the
    SDRAM's last word costs no more than that word;
  - the raw socket: a client that keeps ending messages keeps the port
    against a second one, which is closed at once; a client that trickles
    bytes and ends no message for 120 s (the instrument's time) is closed,
    logged, when another asks for the port, which is then served.
"""
import ftplib
import io
import os
import socket
import stat
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from duo_e2e.bench import Bench  # noqa: E402
from duo_e2e.cases import Cases, check  # noqa: E402
from duo_e2e.ftp import eeprom_with_login, logged_in, retrieve  # noqa: E402
from duo_e2e.instrument import CONTROL, FTP, RAW  # noqa: E402
from duo_e2e.proc_stats import rss_kb  # noqa: E402
from duo_e2e.scpi import next_error  # noqa: E402

CASES = Cases()
WAIT = 20  # seconds a reply may take on a loaded machine
USER, PASSWORD = "meter", "Ftp4flash"
MiB = 1 << 20
# The instrument's seconds a second of the PC's: slow enough that a loaded PC
# never lets a client the test keeps busy look idle for 120 s between two
# of its messages (12 s of the PC's time).
PACE = 10


def private_modes(state_dir):
    """The entries of the state folder (itself included) that group or others may use."""
    open_to_others = []
    for folder, dirs, files in os.walk(state_dir):
        for path in [folder] + [os.path.join(folder, f) for f in files]:
            mode = os.lstat(path).st_mode
            if not stat.S_ISLNK(mode) and mode & 0o077:
                open_to_others.append("%s %o" % (os.path.relpath(path, state_dir), mode & 0o777))
    return open_to_others


@CASES.case("the state folder is the owner's")
def state_folder(bench):
    bench.fw
    check("the state folder is 0700", stat.S_IMODE(os.stat(bench.state_dir).st_mode) == 0o700,
          oct(os.stat(bench.state_dir).st_mode))
    others = private_modes(bench.state_dir)
    check("after the start no state file is open to group or others", not others, others)
    c = bench.raw()
    c.send('DIAG:BOOT:PAR:PASS "%s"\n' % PASSWORD)
    check("the password is set", c.query("SYST:ERR?\n").startswith(b"+0,"))
    others = private_modes(bench.state_dir)
    check("after DIAG:BOOT:PAR:PASS no state file is open to group or others", not others, others)


@CASES.case("boot-line fields keep what the line gives back")
def boot_fields(bench):
    c = bench.raw()
    refused = (("USER", '"a b"'), ("USER", '"meter\tx"'), ("PASS", '"pass word"'),
               ("FILE", '"\x1b[2J\x1b]0;owned\x07"'), ("HNAM", '"host:file"'), ("FILE", '"a\x7fb"'))
    for field, text in refused:
        c.send("DIAG:BOOT:PAR:%s %s\n" % (field, text))
        check("DIAG:BOOT:PAR:%s %r is refused with -224" % (field, text),
              c.query("SYST:ERR?\n").startswith(b"-224,"))
    check("the user is kept", c.query("DIAG:BOOT:PAR:USER?\n").strip() == b'"%s"' % USER.encode())
    check("the file name is kept", c.query("DIAG:BOOT:PAR:FILE?\n").strip() == b'"vxWorks"')
    bench.stop()
    c = bench.raw()
    check("after a restart the user reads back the same",
          c.query("DIAG:BOOT:PAR:USER?\n").strip() == b'"%s"' % USER.encode())
    ftp = logged_in(bench.port(FTP), USER, PASSWORD)
    check("the login of the boot line is taken after the restart", ftp.voidcmd("NOOP").startswith("200"))
    ftp.quit()


def trickled_upload(ftp, name, data):
    """STOR of `data` over a raw data socket, one byte a segment; the final reply."""
    host, port = ftp.makepasv()
    with socket.create_connection((host, port), timeout=WAIT) as s:
        s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        ftp.putcmd("STOR " + name)
        first = ftp.getresp()
        if not first.startswith("150"):
            return first
        for i in range(len(data)):
            s.send(data[i:i + 1])
    return ftp.getresp()


def stored(ftp, name, size):
    """The reply that ends an upload of `size` bytes."""
    try:
        return ftp.storbinary("STOR " + name, io.BytesIO(b"q" * size))
    except ftplib.all_errors as e:
        return str(e)


@CASES.case("FTP: long lines, trickled uploads and the folder's total")
def ftp_limits(bench):
    ftp = logged_in(bench.port(FTP), USER, PASSWORD)
    for size in (4097, 5000, 70000):
        try:
            reply = ftp.sendcmd("SIZE " + "n" * size)
        except ftplib.error_perm as e:
            reply = str(e)
        check("a %d-byte command line is answered 500" % size, reply.startswith("500"), reply)
        check("the session goes on after it", ftp.voidcmd("NOOP").startswith("200"))
    data = bytes(range(256)) + b"trickled to the end\n" * 3
    reply = trickled_upload(ftp, "trickle.bin", data)
    check("an upload in one-byte segments is stored", reply.startswith("226"), reply)
    check("and reads back whole", retrieve(ftp, "trickle.bin") == data)
    ftp.delete("trickle.bin")
    steps = (("STOR a.bin", 5 * MiB, "226"), ("STOR b.bin", 4 * MiB + MiB // 2, "552"), ("DELE a.bin", 0, "250"),
             ("STOR b.bin", 4 * MiB + MiB // 2, "226"), ("STOR b.bin", 4 * MiB + MiB // 2, "226"),
             ("STOR c.bin", 4 * MiB + MiB // 2, "552"))
    for command, size, want in steps:
        verb, name = command.split()
        reply = stored(ftp, name, size) if verb == "STOR" else ftp.delete(name)
        check("%s (%d bytes) is answered %s" % (command, size, want), reply.startswith(want), reply)
    check("the folder holds what was kept", sorted(n for n in ftp.nlst() if n.endswith(".bin")) == ["b.bin"])
    ftp.delete("b.bin")
    ftp.quit()


@CASES.case("peek and poke")
def peek_poke(bench):
    bench.recover()   # the raw-socket session left idle would make way for PyVISA's
    inst = bench.visa()
    for command, error in (("DIAG:PEEK? 0", -200), ("DIAG:POKE 4096,1", -200), ("DIAG:PEEK:BYTE? 0", -200),
                           ("DIAG:POKE:BYTE 0,1", -200), ("DIAG:PEEK:BLOCK? 0,4", -200),
                           ("DIAG:DSP:POKE1:WORD #HFFFFFFFF,1", -224), ("DIAG:DSP:POKE2:WORD #H400000,1", -224),
                           ("DIAG:DSP:PEEK1:WORD? #H400000,1", -224), ("DIAG:DSP:PEEK2:WORD? #H3FFFFF,2", -224)):
        inst.write(command)
        got, entry = next_error(inst)
        check("%s answers %d" % (command, error), got == error, entry)
        check("and nothing else is queued after it", next_error(inst)[0] == 0)
    before = rss_kb(bench.fw.proc.pid)
    for board, value in ((1, 5), (2, 6)):
        inst.write("DIAG:DSP:POKE%d:WORD #H3FFFFF,%d" % (board, value))
        answer = inst.query("DIAG:DSP:PEEK%d:WORD? #H3FFFFF,1" % board).strip()
        check("the last SDRAM word of board %d reads back" % board, answer == "+%d" % value, answer)
    grown = rss_kb(bench.fw.proc.pid) - before
    check("poking the last words grows duofw by far less than the SDRAM (%d kB)" % grown, grown < 4096)
    check("no error", next_error(inst)[0] == 0)


def attempt(port):
    """A new raw-socket client asking *OPC?: its answer, or b"" when it is closed."""
    with socket.create_connection(("127.0.0.1", port), timeout=WAIT) as s:
        s.sendall(b"*OPC?\n")
        data = b""
        try:
            while not data.endswith(b"\n"):
                chunk = s.recv(64)
                if not chunk:
                    break
                data += chunk
        except ConnectionResetError:
            pass
        return data


def closed_by_instrument(sock):
    sock.settimeout(WAIT)
    try:
        return sock.recv(64) == b""
    except ConnectionResetError:
        return True
    except socket.timeout:
        return False


@CASES.case("the raw socket: an idle client makes way")
def idle_raw_client(bench):
    bench.recover()
    port, fw = bench.port(RAW), bench.fw
    served = bench.raw()
    for _ in range(5):
        check("a client that ends its messages keeps the port", served.query("*OPC?\n") == b"+1\n")
        check("a second client is closed at once", attempt(port) == b"")
    # From here the client served trickles bytes and ends no message.
    since, answer, tries = len(fw.text()), b"", 0
    deadline = time.monotonic() + 120
    while answer != b"+1\n" and time.monotonic() < deadline:
        try:
            served.send(b"*OPC")
        except OSError:
            pass
        answer = attempt(port)
        tries += 1
    print("a new client was served after %d tries" % tries, flush=True)
    check("a client asking after the trickler's 120 s is served", answer == b"+1\n", answer)
    check("the trickler is closed", closed_by_instrument(served.sock))
    check("and that is logged", fw.wait_for_line("closed: no message for 120 s while", 10, since),
          fw.text()[since:][-2000:])
    bench.recover()


if __name__ == "__main__":
    sys.exit(CASES.main(lambda program, options: Bench(
        program, ports=(RAW, CONTROL, FTP), raw_wait=WAIT, pace=PACE,
        files={"eeprom.bin": eeprom_with_login(USER, PASSWORD)})))
