#!/usr/bin/python3
"""What a running duofw costs its PC, on the real clock as run.sh starts it
(or on the simulated clock at pace 1 with --clock simulated):

- processor time over a window (60 s by default) of an idle instrument (no
  head, no client), of one head measuring (channel A) and of four channels
  measuring (heads on A and B, USB sensors on C and D), read from
  /proc/<pid>/stat; "core share" is that time over the window's;
- the resident memory (VmRSS) of a fresh state folder and of a kept one (the
  same folder started again), each once the instrument is ready and a first
  minute has passed;
- with --soak MINUTES, the resident memory of four channels measuring
  (heads on A and B, USB sensors on C and D) after the first minute and
  after MINUTES (30 for a growth a minute that a slow one does not hide),
  with a client asking FETCh? of the four windows meanwhile; beside VmRSS
  its anonymous part (RssAnon), which a busy PC's page cache does not
  shrink.

    instrument_load.py <path of duofw> [--window SECONDS] [--soak MINUTES]
                       [--only idle,one,four,state] [--clock real|simulated]

Each figure is printed as it is taken, one line each.
"""
import argparse
import os
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "support"))
from duo_e2e.instrument import CONTROL, RAW, Duofw, release_offset  # noqa: E402
from duo_e2e.proc_stats import anon_rss_kb, cpu_seconds, rss_kb  # noqa: E402
from duo_e2e.scpi import served_client  # noqa: E402

START_SECONDS = 180
IDLE = "[A]\nhead = none\n[B]\nhead = none\n"
ONE_HEAD = "[A]\nhead = kesto\n[B]\nhead = none\n"
FOUR = "[A]\nhead = kesto\n[B]\nhead = kesto\n[C]\nhead = usb\npower = -10\n[D]\nhead = usb\npower = -20\n"
# The windows that show each channel, and continuous measuring on each.
SHOW = {1: 'CALC1:MATH "(SENS1)"', 2: 'CALC2:MATH "(SENS2)"', 3: 'CALC3:MATH "(SENS3)"', 4: 'CALC4:MATH "(SENS4)"'}


class Running:
    """duofw on `state_dir` (a fresh one when None), started and ready."""

    def __init__(self, program, sensors, state_dir=None, clock="real"):
        self.own = state_dir is None
        self.state_dir = tempfile.mkdtemp(prefix="duofw-load-") if state_dir is None else state_dir
        with open(os.path.join(self.state_dir, "sensors.conf"), "w") as f:
            f.write(sensors)
        self.fw = Duofw(program, (RAW, CONTROL), state_dir=self.state_dir, clock=clock, pace=1)
        refusal = self.fw.started(START_SECONDS)
        if refusal is not None:
            self.close()
            raise RuntimeError(refusal)
        self.pid = self.fw.proc.pid

    def client(self, windows):
        """A raw-socket client with `windows` showing their channels, each
        measuring continuously."""
        c = served_client(self.fw.port(RAW), 30)
        for w in windows:
            c.send(SHOW[w] + f";:INIT{w}:CONT ON\n")
        if c.ask("*OPC?") != "+1":
            raise RuntimeError("the windows were not set up")
        return c

    def close(self):
        problems = self.fw.stop()
        self.fw.close()
        release_offset(self.fw.offset)
        if self.own:
            shutil.rmtree(self.state_dir, ignore_errors=True)
        if problems:
            print("duofw did not end cleanly: " + "; ".join(problems), file=sys.stderr)


def wait_seconds(seconds, client=None, windows=()):
    """Lets `seconds` pass; a client asks FETCh? of its windows meanwhile,
    once a second."""
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        for w in windows:
            client.ask(f"FETC{w}?")
        time.sleep(min(1.0, max(0.0, end - time.monotonic())))


def cpu_share(program, name, sensors, windows, window_seconds, clock):
    run = Running(program, sensors, clock=clock)
    try:
        client = run.client(windows) if windows else None
        wait_seconds(5)   # the heads found and the first cycles through
        before = cpu_seconds(run.pid)
        wait_seconds(window_seconds)
        spent = cpu_seconds(run.pid) - before
        if client is not None:
            client.close()
    finally:
        run.close()
    print(f"{name:<28} cpu {spent:7.3f} s of {window_seconds} s  core share {100 * spent / window_seconds:6.2f} %",
          flush=True)


def state_folder_rss(program):
    """RSS a minute after start-up, on a fresh state folder and on it kept."""
    folder = tempfile.mkdtemp(prefix="duofw-load-")
    try:
        figures = {}
        for name in ("fresh", "kept"):
            run = Running(program, IDLE, folder)
            try:
                wait_seconds(60)
                figures[name] = rss_kb(run.pid)
            finally:
                run.close()
        print(f"{'RSS fresh state folder':<28} {figures['fresh']:8d} kB", flush=True)
        print(f"{'RSS kept state folder':<28} {figures['kept']:8d} kB", flush=True)
        print(f"{'fresh less kept':<28} {figures['fresh'] - figures['kept']:8d} kB", flush=True)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def soak(program, minutes):
    run = Running(program, FOUR)
    try:
        client = run.client((1, 2, 3, 4))
        wait_seconds(60, client, (1, 2, 3, 4))
        first, first_anon = rss_kb(run.pid), anon_rss_kb(run.pid)
        print(f"{'RSS after the first minute':<28} {first:8d} kB  anonymous {first_anon:8d} kB", flush=True)
        for m in range(2, minutes + 1):
            wait_seconds(60, client, (1, 2, 3, 4))
            now, anon = rss_kb(run.pid), anon_rss_kb(run.pid)
            print(f"  minute {m:3d}  RSS {now:8d} kB  growth {now - first:+8d} kB"
                  f"  anonymous growth {anon - first_anon:+8d} kB", flush=True)
        last, last_anon = rss_kb(run.pid), anon_rss_kb(run.pid)
        print(f"{f'RSS after {minutes} minutes':<28} {last:8d} kB  growth {last - first:+d} kB"
              f"  anonymous growth {last_anon - first_anon:+d} kB", flush=True)
        if minutes > 1:
            print(f"{'anonymous growth a minute':<28} {(last_anon - first_anon) / (minutes - 1):8.2f} kB"
                  " (after the first minute)", flush=True)
        client.close()
    finally:
        run.close()


def main():
    p = argparse.ArgumentParser()
    p.add_argument("program")
    p.add_argument("--window", type=int, default=60)
    p.add_argument("--soak", type=int, default=0, help="minutes of the two-channel soak (0: none)")
    p.add_argument("--only", default="idle,one,four,state")
    p.add_argument("--clock", choices=("real", "simulated"), default="real",
                   help="the clock of the processor-time figures (simulated: at pace 1)")
    a = p.parse_args()
    only = a.only.split(",")
    if "idle" in only:
        cpu_share(a.program, "idle", IDLE, (), a.window, a.clock)
    if "one" in only:
        cpu_share(a.program, "one head measuring", ONE_HEAD, (1,), a.window, a.clock)
    if "four" in only:
        cpu_share(a.program, "four channels measuring", FOUR, (1, 2, 3, 4), a.window, a.clock)
    if "state" in only:
        state_folder_rss(a.program)
    if a.soak > 0:
        soak(a.program, a.soak)


if __name__ == "__main__":
    main()
