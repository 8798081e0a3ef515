#!/usr/bin/python3
"""*IDN? through PyVISA-py over the USB device port (tools/usbport.py on the
state folder's cable socket, at high speed) in turns with PyVISA-py's
socket session on the raw socket of the same instrument, on the simulated
clock at pace 1 as the C++ benchmarks run it.

    usb_pyvisa_bench.py <path of duofw> [--queries N] [--repetitions R]
                        [--profile FILE]

Each repetition takes N queries (200) on each session, in rounds of ten
queries on one and ten on the other, so that both meet the same load of the
PC; it prints both rates and "of socket", the USB session's rate as a share
of the socket session's.  The median of the R repetitions (5) closes the
output.  `--profile FILE` runs the USB session's queries under cProfile
and writes its statistics to FILE (the rates are then cProfile's).
Exit status 77 without PyVISA-py or pyusb.
"""
import argparse
import importlib.util
import os
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "support"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools"))
from duo_e2e.instrument import RAW, Duofw  # noqa: E402
from duo_e2e.scpi import open_visa  # noqa: E402

START_SECONDS = 180
ROUND = 10   # queries on one session before the other's


def usb_session(manager):
    """PyVISA-py's session on the one USB resource the cable shows."""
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


def timed(inst, n, identity):
    """Seconds that `n` *IDN? queries take on `inst`, each answer checked."""
    start = time.perf_counter()
    for _ in range(n):
        got = inst.query("*IDN?")
        if got != identity:
            raise RuntimeError(f"wrong answer: {got!r}")
    return time.perf_counter() - start


def repetition(usb, socket, queries, identity, profiler):
    usb_seconds = socket_seconds = 0.0
    for _ in range(max(1, queries // ROUND)):
        socket_seconds += timed(socket, ROUND, identity)
        if profiler is not None:
            profiler.enable()
        usb_seconds += timed(usb, ROUND, identity)
        if profiler is not None:
            profiler.disable()
    n = max(1, queries // ROUND) * ROUND
    return n / usb_seconds, n / socket_seconds


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("duofw")
    parser.add_argument("--queries", type=int, default=200)
    parser.add_argument("--repetitions", type=int, default=5)
    parser.add_argument("--profile")
    options = parser.parse_args()
    for needed in ("pyvisa", "pyvisa_py", "usb"):
        if importlib.util.find_spec(needed) is None:
            print(f"SKIP: {needed} is not installed")
            return 77
    import usbport
    fw = Duofw(options.duofw, (RAW,), pace=1)
    try:
        refusal = fw.started(START_SECONDS)
        if refusal is not None:
            print(refusal)
            return 1
        usbport.install(fw.state_dir)   # before PyVISA-py's USB module loads
        import pyvisa
        manager = pyvisa.ResourceManager("@py")
        socket = open_visa(manager, fw.port(RAW))
        usb = usb_session(manager)
        identity = socket.query("*IDN?")
        for _ in range(ROUND):   # both sessions past their first exchanges
            usb.query("*IDN?")
        profiler = None
        if options.profile:
            import cProfile
            profiler = cProfile.Profile()
        shares = []
        for k in range(options.repetitions):
            usb_rate, socket_rate = repetition(usb, socket, options.queries, identity, profiler)
            shares.append(usb_rate / socket_rate)
            print(f"repetition {k + 1}: USB {usb_rate:.0f} queries/s, socket {socket_rate:.0f} queries/s, "
                  f"of socket {shares[-1]:.3f}", flush=True)
        print(f"median of socket {statistics.median(shares):.3f} (from {min(shares):.3f} to {max(shares):.3f})")
        if profiler is not None:
            profiler.dump_stats(options.profile)
        usb.close()
        socket.close()
        manager.close()
        problems = fw.stop()
        if problems:
            print("\n".join(problems))
            return 1
        return 0
    finally:
        fw.close()


if __name__ == "__main__":
    sys.exit(main())
