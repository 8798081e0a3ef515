"""What /proc tells of a running duofw: its threads, descriptors, resident
memory and CPU time, and waits for them to settle."""
import os
import time

TICK = os.sysconf("SC_CLK_TCK")


def threads(pid):
    return len(os.listdir(f"/proc/{pid}/task"))


def descriptors(pid):
    return len(os.listdir(f"/proc/{pid}/fd"))


def status_kb(pid, field):
    """A kB figure of /proc/<pid>/status ("VmRSS", "RssAnon", ...); 0 when absent."""
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return 0


def rss_kb(pid):
    return status_kb(pid, "VmRSS")


def anon_rss_kb(pid):
    """The resident memory the process allocated itself: unlike VmRSS it does
    not fall when the PC takes back clean pages of mapped files (the flash
    images) for its page cache, so growth shows in it."""
    return status_kb(pid, "RssAnon")


def cpu_seconds(pid):
    """User and system CPU of every thread of the process so far."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICK


def settle(pid, baseline_threads, baseline_fds, seconds):
    """Seconds until threads and descriptors are back at the baseline, or None."""
    start = time.monotonic()
    while time.monotonic() - start < seconds:
        if threads(pid) <= baseline_threads and descriptors(pid) <= baseline_fds:
            return time.monotonic() - start
        time.sleep(0.05)
    return None


def steady(pid):
    """Waits (at most 10 s) until the thread count has not changed for 0.5 s."""
    deadline = time.monotonic() + 10
    last, since = threads(pid), time.monotonic()
    while time.monotonic() < deadline and time.monotonic() - since < 0.5:
        time.sleep(0.05)
        now = threads(pid)
        if now != last:
            last, since = now, time.monotonic()


def settled_counts(pid, seconds=60):
    """(threads, descriptors) once they stay the same for a second."""
    last, since = None, time.monotonic()
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        now = threads(pid), descriptors(pid)
        if now != last:
            last, since = now, time.monotonic()
        elif time.monotonic() - since >= 1.0:
            break
        time.sleep(0.1)
    return last
