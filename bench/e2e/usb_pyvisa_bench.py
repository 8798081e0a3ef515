#!/usr/bin/python3
"""*IDN? through PyVISA-py over the USB device port (tools/usbport.py on the
state folder's cable socket, at high speed) in turns with the same over a
bare cable and with PyVISA-py's socket session on the raw socket of the
same instrument, on the simulated clock at pace 1 as the C++ benchmarks run
it.

    usb_pyvisa_bench.py <path of duofw> <path of usb_bare_cable>
                        [--queries N] [--repetitions R] [--profile FILE]

The bare cable (bench/e2e_bare_cable) answers the cable socket's messages
at once with no meter behind it, from a recording of a session on the
meter's own cable made first through usbport: the enumeration, PyVISA-py's
requests at open and one *IDN? with its answer.  It is the fair baseline of
the USB session: the same calls of PyVISA-py, pyusb and usbport and the
same three transfers a query over the same kind of socket, only the meter
left out.  It is started by this script, as the meter is, so that both run
at the script's priority and on its processors.

Each repetition takes N queries (200) on each session, in rounds of ten
queries on each in turn, so that all meet the same load of the PC; it
prints the three rates, "of socket", the USB session's rate as a share of
the socket session's (the goal is 0.4), "of bare cable", its share of the
bare cable's (the goal is 0.8, chosen), and "bare of socket", the bare
cable's share of the socket session's: what the USB session could reach
were the meter's part nothing.  The medians of the R repetitions (5) close
the output.  `--profile FILE` runs the USB session's queries on the meter
under cProfile and writes its statistics to FILE (the rates are then
cProfile's).  Exit status 77 without PyVISA-py or pyusb.
"""
import argparse
import importlib.util
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "support"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools"))
from duo_e2e.instrument import RAW, Duofw  # noqa: E402
from duo_e2e.scpi import open_visa  # noqa: E402

START_SECONDS = 180
ROUND = 10   # queries on one session before the next one's
GOAL_OF_SOCKET = 0.4
GOAL_OF_BARE = 0.8   # chosen


def usb_session(manager):
    """PyVISA-py's session on the one USB resource the installed cable shows."""
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline:
        found = [r for r in manager.list_resources() if r.startswith("USB")]
        if found:
            inst = manager.open_resource(found[0])
            inst.read_termination = inst.write_termination = "\n"
            inst.timeout = 10000
            return inst
        time.sleep(0.2)
    raise ConnectionError("no USB resource on the cable")


class Tape:
    """A cable's socket that writes every byte it carries, both ways, to
    `out` in the order they went (each request, then its answer) until
    stopped."""

    def __init__(self, sock, out):
        self._sock = sock
        self._out = out

    def stop(self):
        self._out = None

    def sendall(self, data):
        self._sock.sendall(data)
        if self._out is not None:
            self._out.write(data)

    def recv_into(self, view):
        k = self._sock.recv_into(view)
        if self._out is not None:
            self._out.write(view[:k])
        return k

    def fileno(self):
        return self._sock.fileno()

    def close(self):
        self._sock.close()


def record(usbport, state_dir, out):
    """Opens PyVISA-py's USB session on the meter with the cable's bytes
    written to `out`, asks *IDN? once and stops the recording; returns the
    resource manager (made here: PyVISA-py's USB module enumerates the
    cable when it loads) and the session.  The backend makes its cable
    from the module's `Cable`, which keeps its socket in `_sock`: the tape
    goes in there for this one session."""
    import pyvisa
    tapes = []

    class TapedCable(usbport.Cable):
        def __init__(self, path):
            super().__init__(path)
            self._sock = Tape(self._sock, out)
            tapes.append(self._sock)

    plain = usbport.Cable
    usbport.Cable = TapedCable
    try:
        usbport.install(state_dir)   # before PyVISA-py's USB module loads
        manager = pyvisa.ResourceManager("@py")
        session = usb_session(manager)
        session.query("*IDN?")
    finally:
        usbport.Cable = plain
        for tape in tapes:
            tape.stop()
    return manager, session


def timed(inst, n, identity):
    """Seconds that `n` *IDN? queries take on `inst`, each answer checked."""
    start = time.perf_counter()
    for _ in range(n):
        got = inst.query("*IDN?")
        if got != identity:
            raise RuntimeError(f"wrong answer: {got!r}")
    return time.perf_counter() - start


def repetition(sessions, queries, identity, profiler):
    """Each session's rate (queries/s), by name; the meter's USB session
    ("USB") under `profiler` when there is one."""
    seconds = dict.fromkeys(sessions, 0.0)
    rounds = max(1, queries // ROUND)
    for _ in range(rounds):
        for name, inst in sessions.items():
            profiled = profiler is not None and name == "USB"
            if profiled:
                profiler.enable()
            seconds[name] += timed(inst, ROUND, identity)
            if profiled:
                profiler.disable()
    return {name: rounds * ROUND / s for name, s in seconds.items()}


def spread(name, shares, goal=None):
    line = f"median {name} {statistics.median(shares):.3f} (from {min(shares):.3f} to {max(shares):.3f})"
    return line if goal is None else f"{line}, goal {goal}"


def start_bare_cable(program, recording, folder):
    """The bare cable serving `folder`'s cable socket once it says so."""
    bare = subprocess.Popen([program, recording, os.path.join(folder, "usb_port")], stdin=subprocess.PIPE,
                            stdout=subprocess.PIPE, text=True)
    if bare.stdout.readline().strip() != "ready":
        bare.stdin.close()
        bare.wait(timeout=60)
        raise RuntimeError("the bare cable did not start")
    return bare


def measure(options, usbport, fw, folder):
    """The repetitions' shares, printed as they come."""
    recording = os.path.join(folder, "recording")
    with open(recording, "wb") as out:
        manager, recorded = record(usbport, fw.state_dir, out)
    recorded.close()
    bare_cable = start_bare_cable(options.usb_bare_cable, recording, folder)
    bare_port = None
    try:
        sessions = {"USB": None, "bare cable": None, "socket": open_visa(manager, fw.port(RAW))}
        usbport.install(fw.state_dir)   # the meter's cable again, without the recording
        sessions["USB"] = usb_session(manager)
        bare_port = usbport.install(folder)   # the bare cable beside it
        sessions["bare cable"] = usb_session(manager)
        identity = sessions["socket"].query("*IDN?")
        for inst in sessions.values():   # every session past its first exchanges
            for _ in range(ROUND):
                inst.query("*IDN?")
        profiler = None
        if options.profile:
            import cProfile
            profiler = cProfile.Profile()
        shares = {"of socket": [], "of bare cable": [], "bare of socket": []}
        for k in range(options.repetitions):
            rate = repetition(sessions, options.queries, identity, profiler)
            shares["of socket"].append(rate["USB"] / rate["socket"])
            shares["of bare cable"].append(rate["USB"] / rate["bare cable"])
            shares["bare of socket"].append(rate["bare cable"] / rate["socket"])
            print(f"repetition {k + 1}: USB {rate['USB']:.0f} queries/s, bare cable {rate['bare cable']:.0f} "
                  f"queries/s, socket {rate['socket']:.0f} queries/s, "
                  + ", ".join(f"{name} {values[-1]:.3f}" for name, values in shares.items()), flush=True)
        if profiler is not None:
            profiler.dump_stats(options.profile)
        for inst in sessions.values():
            inst.close()
        manager.close()
        return shares
    finally:
        if bare_port is not None:
            bare_port.unplug()   # the bare cable ends between clients
        bare_cable.stdin.close()
        bare_cable.wait(timeout=60)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("duofw")
    parser.add_argument("usb_bare_cable")
    parser.add_argument("--queries", type=int, default=200)
    parser.add_argument("--repetitions", type=int, default=5)
    parser.add_argument("--profile")
    options = parser.parse_args()
    for needed in ("pyvisa", "pyvisa_py", "usb"):
        if importlib.util.find_spec(needed) is None:
            print(f"SKIP: {needed} is not installed")
            return 77
    import usbport
    folder = tempfile.mkdtemp(prefix="duo-bare-cable-")
    fw = Duofw(options.duofw, (RAW,), pace=1)
    try:
        refusal = fw.started(START_SECONDS)
        if refusal is not None:
            print(refusal)
            return 1
        shares = measure(options, usbport, fw, folder)
        print(spread("of socket", shares["of socket"], GOAL_OF_SOCKET))
        print(spread("bare of socket", shares["bare of socket"]))
        print(spread("of bare cable", shares["of bare cable"], f"{GOAL_OF_BARE} (chosen)"))
        problems = fw.stop()
        if problems:
            print("\n".join(problems))
            return 1
        return 0
    finally:
        fw.close()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
