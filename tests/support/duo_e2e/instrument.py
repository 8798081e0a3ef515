"""duofw as a child process of an end-to-end test: a fresh state folder, a
port offset under which the given instrument ports are free, its output (log
on stderr, progress on stdout) collected by a reader thread, and a stop by
SIGTERM that tells how the program ended.  The instrument's ports and the
log lines that tell how far its start-up has come live here."""
import fcntl
import os
import random
import re
import shutil
import signal
import socket
import subprocess
import tempfile
import threading
import time

# What AddressSanitizer, LeakSanitizer, UndefinedBehaviorSanitizer and
# ThreadSanitizer write when they find something; the log has no such words.
# A sanitizer's report, or the kernel's of a call refused at interrupt level.
SANITIZER_REPORT = re.compile(r"Sanitizer|runtime error:|refused at interrupt level")


# Every port the instrument may listen on (TCP and UDP alike): FTP, telnet,
# HTTP, NetBIOS, the log server and the control and SCPI ports.  Kept equal
# to instrumentPorts() in free_ports.h, which shares the reservations below.
INSTRUMENT_PORTS = [21, 23, 80, 137, 1234] + list(range(5000, 5101))
# The ones the tests talk to: FTP, the log server, the first control
# connections (the raw socket's, then telnet's), telnet and the raw socket.
FTP, LOG, CONTROL, CONTROL2, TELNET, RAW = 21, 1234, 5000, 5001, 5024, 5025

# The main task's last start-up line, and a network restart (which closes
# every connection made before it ends): a first power-up makes one only
# where the LAN settings it finds stored were not the factory's.
STARTED = "root_process: all processes started\n"
RESTARTING = "RestartNetworkTask(): Restarting network."
RESTARTED = "RestartNetworkTask(): Restart network is completed."

# The port locks this process holds, one open file per port, by offset; they
# go with the process whatever way it ends, or with release_offset.
_reserved = {}


def _reservation_folder():
    folder = os.path.join(os.environ.get("TMPDIR") or "/tmp", "duo-test-ports-%d" % os.getuid())
    os.makedirs(folder, mode=0o700, exist_ok=True)
    return folder


def _reserve(offset):
    """Locks every instrument port under `offset` for this process, so that
    no other test (C++ or Python) picks an offset sharing one of them, even
    while the instrument restarts its network and its ports are unbound.
    None when another process holds one of them."""
    folder = _reservation_folder()
    taken = []
    for port in INSTRUMENT_PORTS:
        f = open(os.path.join(folder, str(port + offset)), "a+")
        try:
            fcntl.flock(f, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except OSError:
            f.close()
            for t in taken:
                t.close()
            return None
        taken.append(f)
    return taken


def free_offset(ports):
    """A port offset reserved for this process under which every port of
    `ports` is free on the loopback."""
    # Every offset once, in an order of this process's own: with many
    # instruments running a few hundred draws could all miss the few still free.
    # Server ports stay below the ephemeral ones.
    for offset in random.sample(range(10000, 27001), 17001):
        locks = _reserve(offset)
        if locks is None:
            continue
        try:
            for port in ports:
                with socket.socket() as s:
                    s.bind(("127.0.0.1", port + offset))
        except OSError:
            for f in locks:
                f.close()
            continue
        _reserved[offset] = locks
        return offset
    raise RuntimeError("no free port offset")


def release_offset(offset):
    """Gives back the ports reserved under `offset` once nothing listens on
    them (a test that starts many instruments one after the other would
    otherwise hold so many that no offset is left free)."""
    for f in _reserved.pop(offset, []):
        f.close()


def replace_file(path, text):
    """Writes `text` to `path` at once: a new file renamed over the old, so
    that duofw, which reads its state files again when they change, never
    sees one half written (an empty sensors.conf unplugs every head)."""
    with open(path + ".new", "w") as f:
        f.write(text)
    os.replace(path + ".new", path)


def temporaries(state_dir):
    """The files of replacements duofw began and did not finish: it writes
    a new file as .<name>~new-<suffix> and renames it over the old one."""
    found = []
    for folder, _, files in os.walk(state_dir):
        found += [os.path.join(folder, f) for f in files if f.startswith(".") and "~new-" in f]
    return found


# The pace of the simulated clock the tests run the instrument on: at most
# this many seconds of the instrument's time a second of the host's.  Its
# results do not depend on it (nor on the host's load); it bounds how fast
# the tests can go.
TEST_CLOCK_PACE = os.environ.get("DUO_TEST_CLOCK_PACE", "50")


class Duofw:
    def __init__(self, program, ports, state_dir=None, shell=False, args=(), clock="simulated", pace=None,
                 prefix=(), env=None):
        """`state_dir`: an existing state folder to start with (a restart),
        which close() leaves; by default a fresh one that close() removes.
        `shell`: lines for the target shell can be typed (type_line); else
        duofw's standard input is empty.  `args`: further options.  `clock`:
        "simulated" (at `pace`, by default TEST_CLOCK_PACE) or "real".
        `prefix`: a command that execs duofw in its place (such as `ip netns
        exec NAME`), so that the child's pid stays duofw's.  `env`: variables
        set in duofw's environment over the test's own (TZ, say)."""
        self.offset = free_offset(ports)
        self.own_state_dir = state_dir is None
        self.state_dir = tempfile.mkdtemp(prefix="duofw-e2e-") if state_dir is None else state_dir
        pace = TEST_CLOCK_PACE if pace is None else str(pace)
        clock_args = ["--clock", clock] + (["--clock-pace", pace] if clock == "simulated" else [])
        self.proc = subprocess.Popen(list(prefix) + [program, "--state-dir", self.state_dir, "--port-offset", str(self.offset)]
                                     + clock_args + list(args),
                                     stdin=subprocess.PIPE if shell else subprocess.DEVNULL,
                                     stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                     env=None if env is None else {**os.environ, **env})
        self.output = b""
        self.lock = threading.Lock()
        # What the reader stops duofw at (stop_at_line): the line, where in
        # the output it is looked for, and the event set once stopped.
        self._stop_at = None
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def type_line(self, line):
        """Types a line on the target shell (needs shell=True)."""
        self.proc.stdin.write(line.encode() + b"\n")
        self.proc.stdin.flush()

    def _read(self):
        for chunk in iter(lambda: self.proc.stdout.read1(4096), b""):
            with self.lock:
                self.output += chunk
                self._stop_if_seen()

    def _stop_if_seen(self):
        """Stops duofw (lock held) once the line stop_at_line armed is out."""
        if self._stop_at is None:
            return
        line, since, stopped = self._stop_at
        if self.output.find(line, since) < 0:
            return
        self._stop_at = None
        os.kill(self.proc.pid, signal.SIGSTOP)
        stopped.set()

    def stop_at_line(self, line, since=0):
        """Stops duofw's process (SIGSTOP) as soon as it has printed `line`
        after the first `since` bytes of its output: the reader does it as
        it reads the line, so the instrument runs on for no more than the
        line's way through the pipe, however loaded the host and whatever
        the simulated clock's pace.  An event, set once stopped; the next
        state file replaced lets it go on (replace_board_conditions ...)."""
        stopped = threading.Event()
        with self.lock:
            self._stop_at = (line.encode(), since, stopped)
            self._stop_if_seen()
        return stopped

    def replace_sensors(self, text, seconds=30):
        """Rewrites the state folder's sensors.conf at once (replace_file);
        true once duofw has taken it."""
        return self._replace_state_file("sensors.conf", text, seconds)

    def replace_board_conditions(self, text, seconds=30):
        """Rewrites the state folder's motherboard.conf at once (replace_file);
        true once duofw has read it.  Keys the text leaves out keep their
        values."""
        return self._replace_state_file("motherboard.conf", text, seconds)

    def _replace_state_file(self, name, text, seconds):
        """Rewrites state file `name`; true once duofw logs "<name> taken".
        A duofw stopped by stop_at_line goes on once the file is written."""
        mark = len(self.text())
        replace_file(os.path.join(self.state_dir, name), text)
        os.kill(self.proc.pid, signal.SIGCONT)
        return self.wait_for_line(f"{name} taken", seconds, since=mark)

    def port(self, instrument_port):
        return instrument_port + self.offset

    def text(self):
        with self.lock:
            return self.output.decode("latin-1").replace("\r", "")

    def running(self):
        return self.proc.poll() is None

    def wait_for_line(self, line, seconds=60, since=0):
        """True once duofw printed `line` (after the first `since` characters of
        its output); false when it ended or the time is up."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if line in self.text()[since:]:
                return True
            if not self.running():
                return False
            time.sleep(0.1)
        return False

    def started(self, seconds=60):
        """Why the start-up has not come through (None once it has): its
        last line within `seconds`, and where it restarts the network, that
        restart's end within 120 s more."""
        if not self.wait_for_line(STARTED, seconds):
            return "start-up did not complete:\n" + self.text()[-3000:]
        if RESTARTING in self.text() and not self.wait_for_line(RESTARTED, 120):
            return "the network restart did not complete:\n" + self.text()[-3000:]
        return None

    def ended_within(self, seconds):
        """True once the program has ended by itself, false when `seconds` pass first."""
        try:
            self.proc.wait(seconds)
        except subprocess.TimeoutExpired:
            return False
        self.reader.join(10)
        return True

    def stop(self, seconds=60):
        """SIGTERM by pid; what was wrong with the way it ended (exit status,
        sanitizer reports at exit included), empty when it ended cleanly."""
        if self.running():
            os.kill(self.proc.pid, signal.SIGTERM)
        try:
            code = self.proc.wait(seconds)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
            return ["still running %d s after SIGTERM" % seconds]
        self.reader.join(10)
        problems = [] if code == 0 else ["exit status %d" % code]
        text = self.text()
        at = SANITIZER_REPORT.search(text)
        if at:
            problems.append("sanitizer report:\n" + text[text.rfind("\n", 0, at.start()) + 1:][:8000])
        return problems

    def kill(self):
        """SIGKILL by pid, as a power loss or a crash would end it."""
        if self.running():
            os.kill(self.proc.pid, signal.SIGKILL)
        self.proc.wait()
        self.reader.join(10)

    def close(self):
        if self.running():
            self.proc.kill()
            self.proc.wait()
        release_offset(self.offset)
        if self.own_state_dir:
            shutil.rmtree(self.state_dir, ignore_errors=True)
