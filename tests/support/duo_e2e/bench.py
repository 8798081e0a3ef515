"""The instrument a script's cases share, on a state folder of its own.

    bench = Bench(program, files={"sensors.conf": SENSORS}, heads="AB")
    bench.visa()   # PyVISA's session on the raw socket
    bench.raw()    # a plain client of the raw socket
    bench.fw       # the running Duofw (its state folder, output, shell)
    bench.stop()   # the next use starts it again on the same state folder
    bench.kill()   # the same after a SIGKILL

duofw starts on first use and is waited for (its start-up, and the network
restart of a first power-up); a start that does not come through raises
CannotStart for that case and for every later one, and is tried once only.
The sessions open on first use, and again after a case that did not pass
(recover), so that a cut exchange leaves nothing to the next case.  Each stop
must end the program cleanly (exit status 0, no sanitizer report).

The instrument finds the heads of sensors.conf on its own time, after the
start-up: on a loaded host a session may open before they are found, and a
channel without its head refuses its settings and has nothing to measure.
The first session of each start therefore waits for a head on each channel
of `heads`, found (the channel's sensor bit) and set up (the channel's log
line of it); one that does not come raises CannotStart naming the channel,
for that case and for every later one until the next start.  The panel's
first key waits for them too (panel.write_key, by the log alone: a client's
command would turn the panel remote), since the panel drops the keys
pressed while a head on A or B is being set up.
"""
import os
import re
import shutil
import subprocess
import tempfile
import time

from .cases import CannotStart, check, failed
from .instrument import CONTROL, RAW, Duofw
from .scpi import head_on, open_visa, served_client, until

# How long a session may take to be served once the start-up is through (a
# client that comes while an earlier one is still being closed is turned
# away until it is).
OPEN_SECONDS = 120
# How long the heads may take to be found once the first session is served
# (each head's image is read and its channel set up on the instrument's time).
HEAD_SECONDS = 120
# The last step of a head's set-up on channel A or B, as the channel's task
# logs it.  The sensor bit comes at the set-up's start: the head's image is
# read after it (the panel holds its keys meanwhile, and the channel refuses
# the settings its kind of head would take), and the channel's trace and gate
# times are set back to their defaults once the head has settled.  The USB
# channels have no such step: their sensor bit is enough.
#
# A wexel head is set up twice: for its initial calibration, which ends with
# the path ratio's line, and then in the mode it had last, only that second
# one being the end.  It begins with the CW processing's line ("CW ON" or
# "CW OFF").  In peak it goes on to load the peak path (switching the sensor
# range), and then sets up the capture: its trigger mode's line ends a
# triggered one, the free-run capture's own line that follows ends a free
# run.  In CW it logs nothing more, so a CW line that no board set-up has
# followed for CW_QUIET seconds ends it.
SET_UP = re.compile(r"\(CH([AB])\):[^\n]*(Setting up DSP for (\w+)|calPeakPathRatio|CW O[NF]|"
                    r"Setting up trig mode: \d+ (Free run)?|FREE_RUN setup)")
CW_QUIET = 1.0


class Bench:
    def __init__(self, program, ports=(RAW, CONTROL), files=None, start_seconds=60, visa_timeout=10000,
                 raw_wait=10, heads="", **duofw_options):
        """`ports`: the instrument ports that must be free under its offset;
        `files`: state files written before the first start, by name;
        `start_seconds`: the bound of the start-up; `visa_timeout` (ms) and
        `raw_wait` (s): how long an answer may take on each session;
        `heads`: the channels ("A", "B", "C") whose heads the first session
        of each start waits for, kept in `heads`, which a case may change
        for the next start (when it rewrites sensors.conf and restarts);
        `duofw_options`: Duofw's (shell, args, clock, pace, env), kept in
        `options`, which a case may change for the next start."""
        self.program, self.ports, self.options, self.heads = program, ports, duofw_options, heads
        self.start_seconds, self.visa_timeout, self.raw_wait = start_seconds, visa_timeout, raw_wait
        self.state_dir = tempfile.mkdtemp(prefix="duofw-e2e-")
        for name, text in (files or {}).items():
            self.write(name, text)
        self._fw = self._manager = self._visa = self._raw = None
        self.last = None   # the instrument last started
        self.mounts = []   # folders to unmount before the state folder goes
        self._refusal = None
        # The heads still to be awaited on this start's first session, and
        # why they were not found, once a wait for them has run out.
        self._heads_due, self._heads_refusal = "", None
        # When each wexel head's CW-mode set-up was first seen on this start.
        self._cw_seen = {}

    def write(self, name, text):
        """Writes the state file `name` (text or bytes) as it stands."""
        with open(os.path.join(self.state_dir, name), "wb" if isinstance(text, bytes) else "w") as f:
            f.write(text)

    def read(self, name):
        with open(os.path.join(self.state_dir, name), "rb") as f:
            return f.read()

    @property
    def fw(self):
        if self._refusal is not None:
            raise CannotStart(self._refusal)
        if self._fw is None:
            self._fw = self.last = Duofw(self.program, self.ports, state_dir=self.state_dir, **self.options)
            self._heads_due, self._heads_refusal, self._cw_seen = self.heads, None, {}
            self._refusal = self._fw.started(self.start_seconds)
            if self._refusal is not None:
                raise CannotStart(self._refusal)
        return self._fw

    def port(self, instrument_port):
        return self.fw.port(instrument_port)

    def visa(self):
        if self._visa is None:
            import pyvisa
            port = self.port(RAW)
            if self._manager is None:
                self._manager = pyvisa.ResourceManager("@py")
            try:
                self._visa = open_visa(self._manager, port, OPEN_SECONDS)
            except ConnectionError as e:
                raise CannotStart(f"{e}\n{self.fw.text()[-2000:]}")
            self._visa.timeout = self.visa_timeout
        self.await_heads(self._visa)
        return self._visa

    def raw(self):
        if self._raw is None:
            try:
                self._raw = served_client(self.port(RAW), self.raw_wait, OPEN_SECONDS)
            except ConnectionError as e:
                raise CannotStart(f"{e}\n{self.fw.text()[-2000:]}")
        self.await_heads(self._raw)
        return self._raw

    def _set_up(self, channel):
        """True once this start's channel `channel` has set its head up."""
        if channel not in "AB":
            return True
        set_up = wexel = False
        step, mode_at = None, 0   # a wexel head's: "calibrated", "mode", "peak", "free run"
        for m in SET_UP.finditer(self.fw.text()):
            if m.group(1) != channel:
                continue
            line = m.group(2)
            if m.group(3) is not None:
                set_up = True
                wexel = wexel or m.group(3) == "wexel"
                if step == "mode" and m.group(3) == "wexel":
                    step = "peak"
            elif line == "calPeakPathRatio":
                step = "calibrated"
            elif line.startswith("CW O"):
                if step == "calibrated":
                    step, mode_at = "mode", m.start()
            elif line.startswith("Setting up trig mode"):
                if step == "peak":
                    if m.group(4) is None:
                        return True   # a triggered capture
                    step = "free run"
            elif step == "free run":   # the free-run capture's line
                return True
        if not wexel:
            return set_up
        if step != "mode":
            return False
        seen = self._cw_seen.setdefault((channel, mode_at), time.monotonic())
        return time.monotonic() - seen >= CW_QUIET

    def await_heads(self, session=None):
        """Waits for the heads due on this start (none once they have been
        found and set up): on `session` for each one's sensor bit and its
        set-up's log line; without a session, as before a key of the panel,
        for the log lines of the heads on A and B alone (the heads whose
        set-up holds the panel's keys), those on C and D staying due for the
        first session.  CannotStart naming the first channel whose head
        does not come within HEAD_SECONDS."""
        if self._heads_refusal is not None:
            raise CannotStart(self._heads_refusal)
        for channel in self._heads_due:
            if session is None and channel not in "AB":
                continue
            if not until(lambda: (session is None or head_on(session, channel)) and self._set_up(channel),
                         HEAD_SECONDS):
                self._heads_refusal = (f"no head found and set up on channel {channel} within {HEAD_SECONDS} s"
                                       f" (STAT:DEV:COND?, the set-up's log line)\n{self.fw.text()[-2000:]}")
                raise CannotStart(self._heads_refusal)
            self._heads_due = self._heads_due.replace(channel, "")

    def recover(self):
        """Closes the sessions: the next case opens new ones."""
        if self._visa is not None:
            try:
                self._visa.close()
            except Exception:  # already broken
                pass
        if self._raw is not None:
            self._raw.close()
        self._visa = self._raw = None

    def kill(self):
        """SIGKILL, as a power loss or a crash ends it; the next use starts
        it again on the same state folder."""
        self.recover()
        if self._fw is not None:
            self._fw.kill()
            self._fw.close()
            self._fw = None

    def stop(self, name="SIGTERM ends duofw cleanly"):
        """Stops the running instrument, which must end cleanly (the check
        `name`); the next use starts it again on the same state folder."""
        self.recover()
        if self._fw is None:
            return
        problems = self._fw.stop()
        check(name, not problems, "\n".join(problems) + "\n" + self._fw.text()[-2000:])
        self._fw.close()
        self._fw = None

    def close(self):
        try:
            self.stop()
            if failed() and self.last is not None:
                print("duofw's output, its end:\n" + self.last.text()[-6000:])
        finally:
            if self._fw is not None:
                self._fw.close()
            for folder in self.mounts:
                subprocess.run(["umount", folder])
            if self._manager is not None:
                self._manager.close()
            shutil.rmtree(self.state_dir, ignore_errors=True)
