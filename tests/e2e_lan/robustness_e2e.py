#!/usr/bin/python3
"""Careless and hostile LAN clients cost duofw bounded time, threads and
memory, end to end.

    robustness_e2e.py DUOFW [--compare-memory | --no-memory]

Starts DUOFW with a fresh state folder and a port offset of its own, then:
  - a raw-socket client that keeps asking "*IDN?" from the first moment the
    port answers, and connects again at once whenever it is let go, across
    a network restart (SYST:COMM:LAN:REST over telnet once start-up is
    through): the restart completes, and the client is served afterwards;
  - load: 300 cycles of connect, 16 KB of "*IDN?;SYST:ERR?;" units, reset,
    on the raw-socket port, while a well-behaved client on the same port asks
    "*ESR?" again and again and is answered each time within 1 s; afterwards
    duofw's threads and descriptors (/proc) are back to what they were before
    within 2 s, and its resident memory within 10 %;
  - the control connection and the log port (one client each): 100 cycles
    of connect, a little data and reset on each cost no lasting thread or
    descriptor, and the control client connected first is still served;
  - telnet: lines of 10 KB, 100 KB and 1 MB without a line end each cost
    duofw under 1 s of CPU (/proc, all its threads); the ones longer than the
    input buffer give -223 "Too much data", and "*IDN?" then answers as usual.
Stops the program by its pid (SIGTERM) and checks that it ended cleanly.
With --no-memory (a sanitizer build, whose allocator keeps freed memory
aside) resident memory is not compared.
Every loop is bounded in count and time; only the loopback is used.
"""
import os
import socket
import struct
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from duo_e2e.cases import Cases, check, failed  # noqa: E402
from duo_e2e.instrument import CONTROL, CONTROL2, LOG, RAW, RESTARTED, RESTARTING, STARTED, TELNET, Duofw  # noqa: E402
from duo_e2e.line_client import LineClient  # noqa: E402
from duo_e2e.proc_stats import cpu_seconds, descriptors, rss_kb, settle, steady, threads  # noqa: E402
from duo_e2e.scpi import telnet_served  # noqa: E402

CASES = Cases()
WAIT = 20  # seconds a reply may take at most before the test gives up on it
CYCLES = 300
BURST = b"*IDN?;SYST:ERR?;" * 1024  # 16 KB
COMPARE_MEMORY = "--no-memory" not in sys.argv[2:]


# ---- clients ---------------------------------------------------------------------------------
def Client(port):
    return LineClient(port, WAIT)


def reset(sock):
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    sock.close()


def is_number(line):
    try:
        int(line.strip())
        return True
    except ValueError:
        return False


def storm(port, cycles, stats, data=BURST):
    """Connect, send the data, reset; a refused or closed connection counts too."""
    deadline = time.monotonic() + 240
    for _ in range(cycles):
        if time.monotonic() > deadline:
            stats["timed out"] = True
            break
        try:
            s = socket.create_connection(("127.0.0.1", port), timeout=WAIT)
        except OSError:
            stats["no connection"] += 1
            continue
        try:
            s.sendall(data)
        except OSError:
            stats["send failed"] += 1
        reset(s)
        stats["cycles"] += 1


def served(port, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        try:
            c = Client(port)
            c.send(b"*IDN?\n")
            ok = c.read_until(b"\n").endswith(b"\n")
            c.close()
            if ok:
                return True
        except OSError:
            pass
        time.sleep(0.3)
    return False


# ---- the two trials --------------------------------------------------------------------------
def connect_served(port):
    """A client that the raw-socket port serves (a connection still closing
    may hold its one client place for a moment): None after 20 s."""
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline:
        try:
            c = Client(port)
            c.send(b"*ESR?\n")
            if is_number(c.read_until(b"\n")):
                return c
            c.close()
        except OSError:
            pass
        time.sleep(0.1)
    return None


def run_storm(pid, port, name, probe=None):
    """The storm in a thread; meanwhile `probe` (the well-behaved client's
    question) runs again and again.  Returns the storm's counts."""
    stats = {"cycles": 0, "no connection": 0, "send failed": 0}
    worker = threading.Thread(target=storm, args=(port, CYCLES, stats))
    worker.start()
    peak = 0
    while worker.is_alive():
        peak = max(peak, threads(pid))
        if probe is None or not probe():
            time.sleep(0.05)
    worker.join()
    print(f"{name}: {stats}; at most {peak} threads", flush=True)
    check(f"{name}: the storm ran its cycles",
          stats["cycles"] + stats["no connection"] == CYCLES and "timed out" not in stats, str(stats))
    return stats


def back_to_baseline(pid, name, base_threads, base_fds, base_rss):
    back = settle(pid, base_threads, base_fds, 2.0)
    check(f"{name}: threads and descriptors back to the baseline within 2 s", back is not None,
          f"{threads(pid)} threads, {descriptors(pid)} descriptors")
    if not COMPARE_MEMORY:
        return
    rss = rss_kb(pid)
    print(f"{name}: {rss} kB resident after the storm", flush=True)
    check(f"{name}: resident memory within 10 % of the start", rss <= base_rss * 1.10,
          f"{base_rss} kB -> {rss} kB")


def load_trial(fw):
    pid = fw.proc.pid
    port = fw.port(RAW)
    # Warm up: a storm like the one measured brings the allocator (an arena
    # for each thread alive at once, up to the host's limit) and the tasks'
    # pools to their working size, so that the baseline is the instrument in
    # service and growth after it is what a storm leaves.
    stats = {"cycles": 0, "no connection": 0, "send failed": 0}
    storm(port, CYCLES, stats)
    good = connect_served(port)
    check("the well-behaved client is served", good is not None)
    if good is None:
        return
    storm(port, 10, stats)
    good.close()
    steady(pid)
    base_threads, base_fds, base_rss = threads(pid), descriptors(pid), rss_kb(pid)
    print(f"baseline: {base_threads} threads, {base_fds} descriptors, {base_rss} kB resident", flush=True)

    # Each client of the storm alone is served: its queries stop with it.
    run_storm(pid, port, "storm alone")
    back_to_baseline(pid, "storm alone", base_threads, base_fds, base_rss)

    # Beside a client that holds the port's place.
    good = connect_served(port)
    check("the well-behaved client is served again", good is not None)
    if good is None:
        return
    steady(pid)
    base_threads, base_fds = threads(pid), descriptors(pid)
    times = []

    def probe():
        asked = time.monotonic()
        good.send(b"*ESR?\n")
        ok = is_number(good.read_until(b"\n"))
        times.append(time.monotonic() - asked if ok else WAIT)
        time.sleep(0.05)
        return ok

    run_storm(pid, port, "storm beside a client", probe)
    slowest = max(times) if times else WAIT
    print(f"{len(times)} answers to *ESR?, slowest {slowest:.3f} s", flush=True)
    check("every *ESR? of the well-behaved client is answered within 1 s", times and slowest < 1.0,
          f"slowest {slowest:.3f} s")
    back_to_baseline(pid, "storm beside a client", base_threads, base_fds, base_rss)
    good.send(b"*IDN?\n")
    check("the well-behaved client is still served", good.read_until(b"\n").endswith(b"\n"))
    good.close()


def one_client_ports_trial(fw):
    pid = fw.proc.pid
    good = connect_served(fw.port(RAW))
    check("a raw-socket client is served for the control trial", good is not None)
    if good is None:
        return
    good.send(b"SYST:COMM:TCP:CONT?\n")
    control_port = int(good.read_until(b"\n").strip().lstrip(b"+") or 0)
    check("the control port is given", control_port > 0)
    if control_port <= 0:
        return
    control = Client(control_port)
    control.send(b"\n")
    check("the control connection serves its client", control.read_until(b"\n") == b"\n")
    steady(pid)
    base_threads, base_fds = threads(pid), descriptors(pid)
    print(f"baseline: {base_threads} threads, {base_fds} descriptors", flush=True)
    # The log port keeps its last client's connection: one descriptor more.
    for name, port, data, kept in (("control port", control_port, b"DC", 0), ("log port", fw.port(LOG), b"x", 1)):
        stats = {"cycles": 0, "no connection": 0, "send failed": 0}
        storm(port, 100, stats, data)
        print(f"{name}: {stats}", flush=True)
        check(f"{name}: clients are taken", stats["cycles"] > 0, str(stats))
        back = settle(pid, base_threads, base_fds + kept, 2.0)
        check(f"{name}: threads and descriptors back to the baseline within 2 s", back is not None,
              f"{threads(pid)} threads, {descriptors(pid)} descriptors")
    control.send(b"\n")
    check("the first control client is still served", control.read_until(b"\n") == b"\n")
    control.close()
    good.close()


def telnet_line(fw, size):
    pid = fw.proc.pid
    c = telnet_served(fw.port(TELNET), WAIT)
    check(f"a telnet client is served for the {size}-byte line", c is not None)
    if c is None:
        return
    c.send(b"*CLS\r\n")
    c.read_until(b"SCPI> ")
    # The echo is read as it comes, so that the client never stops duofw.
    echoed = {"bytes": 0}
    stop = threading.Event()

    def drain():
        c.sock.settimeout(0.2)
        while not stop.is_set():
            try:
                chunk = c.sock.recv(65536)
            except socket.timeout:
                continue
            except OSError:
                break
            if not chunk:
                break
            echoed["bytes"] += len(chunk)
            c.data += chunk
        c.sock.settimeout(WAIT)

    before = cpu_seconds(pid)
    reader = threading.Thread(target=drain)
    reader.start()
    line = b"A" * size
    for at in range(0, size, 65536):
        c.send(line[at:at + 65536])
    c.send(b"\r\n")
    stop.set()
    reader.join()
    c.read_until(b"SCPI> ")  # the line has been taken (a prompt follows it)
    c.send(b"SYST:ERR?\r\n")
    c.read_until(b"SYST:ERR?\r\n")
    error = c.read_until(b"SCPI> ")
    c.send(b"*IDN?\r\n")
    c.read_until(b"*IDN?\r\n")
    idn = c.read_until(b"SCPI> ")
    used = cpu_seconds(pid) - before
    c.close()
    print(f"telnet line of {size} bytes: {used:.2f} s of CPU, {echoed['bytes']} bytes back, error {error!r}",
          flush=True)
    check(f"a {size}-byte telnet line costs under 1 s of CPU", used < 1.0, f"{used:.2f} s")
    if size > 32768:
        check(f"a {size}-byte telnet line is refused with -223", error.startswith(b"-223,"), repr(error))
        check(f"its echo is bounded", echoed["bytes"] < 2 * 32768 + 4096, str(echoed["bytes"]))
    check(f"*IDN? answers after a {size}-byte line", idn.count(b",") == 3, repr(idn))


def eager_client(port, stop, served_after):
    """Asks "*IDN?" on the raw-socket port until `stop`, connecting again at
    once whenever the connection ends; appends the time of each answer."""
    while not stop.is_set():
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=1) as sock:
                sock.settimeout(WAIT)
                while not stop.is_set():
                    sock.sendall(b"*IDN?\n")
                    if not sock.recv(200):
                        break
                    served_after.append(time.monotonic())
                    time.sleep(0.05)
        except OSError:
            time.sleep(0.01)


def restart_trial(fw):
    """A network restart while a client keeps coming back holds up neither
    the restart nor the client's own service."""
    stop, answers = threading.Event(), []
    client = threading.Thread(target=eager_client, args=(fw.port(RAW), stop, answers), daemon=True)
    client.start()
    try:
        check("start-up completes", fw.wait_for_line(STARTED, 60))
        since = len(fw.text())
        telnet = telnet_served(fw.port(TELNET), WAIT, 60)
        if not check("telnet serves a command", telnet is not None):
            return
        telnet.send("SYST:COMM:LAN:REST\r\n")
        check("the command restarts the network", fw.wait_for_line(RESTARTING, 60, since))
        done = fw.wait_for_line(RESTARTED, 120, since)
        check("network restart completes with a client coming back", done)
        telnet.close()
        completed = time.monotonic()
        deadline = completed + WAIT
        while done and time.monotonic() < deadline and not any(t > completed for t in answers):
            time.sleep(0.1)
        check("the client is served after the restart", any(t > completed for t in answers), len(answers))
    finally:
        stop.set()
        client.join(WAIT + 2)


class Instrument:
    """duofw for every trial, started at once: the first trial meets its
    start-up."""

    def __init__(self, program):
        # The storms are timed in the host's time; the instrument's own time
        # goes at the host's pace, so its memory is compared over the same
        # time as on a real bench.
        self.fw = Duofw(program, (RAW, TELNET, LOG, CONTROL, CONTROL2), pace=1)

    def close(self):
        try:
            problems = self.fw.stop()
            check("duofw ends cleanly", not problems, "; ".join(problems))
            if failed():
                print(self.fw.text()[-6000:])
        finally:
            self.fw.close()


CASES.case("a client coming back across the network restart")(lambda bench: restart_trial(bench.fw))


@CASES.case("load")
def load(bench):
    if not check("duofw serves the raw-socket port", served(bench.fw.port(RAW), 60), bench.fw.text()[-4000:]):
        return
    load_trial(bench.fw)


CASES.case("the one-client ports")(lambda bench: one_client_ports_trial(bench.fw))
for size in (10 * 1024, 100 * 1024, 1024 * 1024):
    CASES.case(f"a {size}-byte telnet line")(lambda bench, size=size: telnet_line(bench.fw, size))


if __name__ == "__main__":
    sys.exit(CASES.main(lambda program, options: Instrument(program)))
