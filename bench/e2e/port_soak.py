#!/usr/bin/python3
"""Clients on every port of a running duofw at once, for MINUTES (10 by
default), on the real clock (--clock real): the raw socket (FETCh?),
telnet (*IDN?), VXI-11 (*IDN? over a link), FTP (a control connection
greeted and ended), GPIB through the
controller endpoint (*IDN?), USB through the cable socket with PyVISA-py
(tools/usbport.py; *IDN?) and HTTP (the welcome page and the screen
image), each asking again as soon as it has its answer.  Every answer is
checked; the resident memory (VmRSS and its anonymous part) is read after
the first minute and once a minute after it.

    with_port_mapper.py port_soak.py <path of duofw> [--minutes N]

(VXI-11 needs the port mapper that with_port_mapper.py starts in a network
of its own.)  It prints each client's exchanges and wrong answers and the
memory's growth, and exits 1 when an answer was wrong or the resident
memory grew by more than 2 MB after the first minute.
"""
import argparse
import ftplib
import importlib.util
import os
import shutil
import sys
import tempfile
import threading
import time
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "support"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools"))
from duo_e2e.ftp import connected  # noqa: E402
from duo_e2e.instrument import CONTROL, FTP, RAW, TELNET, Duofw, release_offset  # noqa: E402
from duo_e2e.proc_stats import anon_rss_kb, rss_kb  # noqa: E402
from duo_e2e.scpi import served_client, telnet_served  # noqa: E402
from gpib_client import GpibClient  # noqa: E402

SENSORS = "[A]\nhead = kesto\npower = -10\n[B]\nhead = kesto\npower = -20\n"
HTTP = 80
GROWTH_LIMIT_KB = 2048
START_SECONDS = 180


class Loop(threading.Thread):
    """One client: `open()` gives its session, `exchange(session)` one
    checked exchange (true when the answer was right, None when the
    instrument turned the client away for a moment), asked again until the
    soak ends; a broken session is opened again and counted wrong."""

    def __init__(self, name, open_session, exchange):
        super().__init__(daemon=True)
        self.label, self.open_session, self.exchange = name, open_session, exchange
        self.done = self.wrong = self.turned_away = 0
        self.first_wrong = None
        self.stop = threading.Event()

    def run(self):
        session = None
        while not self.stop.is_set():
            try:
                if session is None:
                    session = self.open_session()
                right = self.exchange(session)
            except Exception as e:   # a broken session: counted, and opened again
                right, session = False, None
                self.first_wrong = self.first_wrong or repr(e)
            if right is None:
                self.turned_away += 1
                continue
            self.done += 1
            if not right:
                self.wrong += 1
                self.first_wrong = self.first_wrong or "a wrong answer"


def clients(fw, state_dir, identity):
    port = fw.port
    loops = []
    # The USB cable first: PyVISA-py's USB module must load after it (usbport).
    if importlib.util.find_spec("usb") is not None and importlib.util.find_spec("pyvisa_py") is not None:
        import usbport
        usbport.install(state_dir)
        import pyvisa
        manager = pyvisa.ResourceManager("@py")

        def usb_open():
            found = [r for r in manager.list_resources() if r.startswith("USB")]
            inst = manager.open_resource(found[0])
            inst.read_termination = inst.write_termination = "\n"
            inst.timeout = 30000
            return inst
        loops.append(Loop("USB", usb_open, lambda inst: inst.query("*IDN?") == identity))


    def raw_fetch(c):
        value = float(c.ask("FETC1?"))
        return -11 < value < -9
    loops.append(Loop("raw socket", lambda: served_client(port(RAW), 30), raw_fetch))

    def telnet_idn(c):
        c.send(b"*IDN?\r\n")   # telnet's line end
        return identity.encode() in c.read_until(b"SCPI> ")
    loops.append(Loop("telnet", lambda: telnet_served(port(TELNET), 30), telnet_idn))

    from duo_e2e.vxi11 import Client

    def vxi_open():
        c = Client(None, timeout=30.0)
        return c, c.link()

    def vxi_idn(s):
        c, lid = s
        if c.write(lid, b"*IDN?\n") != 0:
            return False
        err, _, data = c.read(lid)
        return err == 0 and data.decode(errors="replace").strip() == identity
    loops.append(Loop("VXI-11", vxi_open, vxi_idn))

    def ftp_session(_):
        """A control connection greeted, then ended: a new one each time.
        One that comes while the last is still being closed on the server's
        side is turned away (421) and tried again, as a client would."""
        try:
            f = connected(port(FTP))
        except ftplib.error_temp as e:
            if str(e).startswith("421"):
                return None
            raise
        try:
            return f.getwelcome().startswith("220")
        finally:
            f.quit()
    loops.append(Loop("FTP", lambda: None, ftp_session))

    def gpib_idn(g):
        g.request('write 15 "*IDN?\\n"')
        answer = g.request("read 15 65536 20000")
        return identity in answer
    loops.append(Loop("GPIB", lambda: GpibClient(os.path.join(state_dir, "gpib"), timeout=60), gpib_idn))

    base = f"http://127.0.0.1:{port(HTTP)}"

    def http_pages(_):
        with urllib.request.urlopen(base + "/home.html", timeout=30) as r:
            page = r.read()
        with urllib.request.urlopen(base + "/display.bmp", timeout=30) as r:
            image = r.read()
        return b"Power Meter" in page and image[:2] == b"BM" and len(image) == 77878
    loops.append(Loop("HTTP", lambda: None, http_pages))
    return loops


def main():
    p = argparse.ArgumentParser()
    p.add_argument("program")
    p.add_argument("--minutes", type=int, default=10)
    a = p.parse_args()
    state_dir = tempfile.mkdtemp(prefix="duofw-soak-")
    with open(os.path.join(state_dir, "sensors.conf"), "w") as f:
        f.write(SENSORS)
    fw = Duofw(a.program, (RAW, CONTROL, TELNET, FTP, HTTP), state_dir=state_dir, clock="real",
               args=("--portmap",))
    failed = False
    try:
        refusal = fw.started(START_SECONDS)
        if refusal is not None:
            sys.exit(refusal)
        identity = served_client(fw.port(RAW), 30).ask("*IDN?")
        loops = clients(fw, state_dir, identity)
        for loop in loops:
            loop.start()
        time.sleep(60)
        first, first_anon = rss_kb(fw.proc.pid), anon_rss_kb(fw.proc.pid)
        print(f"RSS after the first minute {first} kB, anonymous {first_anon} kB", flush=True)
        for minute in range(2, a.minutes + 1):
            time.sleep(60)
            now, anon = rss_kb(fw.proc.pid), anon_rss_kb(fw.proc.pid)
            print(f"  minute {minute:3d}  RSS growth {now - first:+7d} kB  anonymous {anon - first_anon:+7d} kB  "
                  + "  ".join(f"{l.label} {l.done}" for l in loops), flush=True)
        growth = rss_kb(fw.proc.pid) - first
        for loop in loops:
            loop.stop.set()
        for loop in loops:
            loop.join(60)
        for loop in loops:
            print(f"{loop.label:<12} {loop.done:8d} exchanges  {loop.wrong:4d} wrong  {loop.turned_away:4d} turned away"
                  + (f"  first: {loop.first_wrong}" if loop.first_wrong else ""), flush=True)
            failed = failed or loop.wrong > 0 or loop.done == 0
        print(f"RSS growth after the first minute: {growth:+d} kB (limit {GROWTH_LIMIT_KB} kB)", flush=True)
        failed = failed or growth > GROWTH_LIMIT_KB
    finally:
        problems = fw.stop()
        fw.close()
        release_offset(fw.offset)
        shutil.rmtree(state_dir, ignore_errors=True)
        if problems:
            print("duofw did not end cleanly: " + "; ".join(problems), file=sys.stderr)
            failed = True
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
