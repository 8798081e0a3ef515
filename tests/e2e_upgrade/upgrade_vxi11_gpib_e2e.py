#!/usr/bin/python3
"""pmupgrade against the built duofw over VXI-11
(TCPIP0::127.0.0.1::inst0::INSTR, through the port mapper) and over GPIB
(GPIB0::15::INSTR through the state folder's controller endpoint) and over
USB (USB0::11390::27426::<serial>::0::INSTR through the state folder's cable
socket): the host application and the panel program land, and no lost
connection of the restart is shown as an error.  A VXI-11 lock that PyVISA
holds keeps pmupgrade out, and so does a USB cable another client holds.
Over USB started straight after a LAN upgrade, while the meter restarts,
each run that finds no meter says it is not there yet (or that it does not
answer yet), none that the cable is held, until one lands.  Runs in a
network of its own with a port mapper of its own (duo_e2e/port_mapper.py);
exit 77 (skipped) where none can be made or without PyVISA.

    upgrade_vxi11_gpib_e2e.py DUOFW PMUPGRADE
"""
import os
import shutil
import socket
import struct
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
sys.path.insert(0, HERE)
from duo_e2e.port_mapper import own_port_mapper  # noqa: E402

own_port_mapper()

from duo_e2e.bench import Bench  # noqa: E402
from duo_e2e.cases import Cases, check  # noqa: E402
from duo_e2e.instrument import RAW, RESTARTED, RESTARTING, STARTED  # noqa: E402
from duo_e2e.scpi import raw_query, visa_or_skip  # noqa: E402
from duo_e2e import vxi11  # noqa: E402
import release_kit as kit  # noqa: E402

pyvisa = visa_or_skip()
CASES = Cases()
VXI11 = "TCPIP0::127.0.0.1::inst0::INSTR"
GPIB_ADDRESS = 15   # a fresh meter's
REBOOTING = "duofw: restarting\n"   # the old program's last line before its restart


class LinkBench(Bench):
    def __init__(self, program, options):
        # The meter counts VXI-11 time-outs in its own time: at pace 1 they
        # last what pmupgrade asks for.
        super().__init__(program, ports=(RAW,), args=["--portmap"], pace=1)
        self.home = tempfile.mkdtemp(prefix="pmupgrade-links-")
        self.tool = kit.Pmupgrade(options[0], self.home)
        self.releases = 0

    def upgrade(self, images, instrument, *more):
        self.releases += 1
        folder = kit.write_release(os.path.join(self.home, "r%d" % self.releases), images)
        return self.tool.run(["--release", folder, "--instrument", instrument, "--yes", *more])

    def idn(self):
        return raw_query(self.port(RAW), "*IDN?\n", 30).decode("latin-1").strip()

    def close(self):
        try:
            super().close()
        finally:
            shutil.rmtree(self.home, ignore_errors=True)


def restarted(fw, since):
    if not fw.wait_for_line(STARTED, 180, since):
        return False
    return RESTARTING not in fw.text()[since:] or fw.wait_for_line(RESTARTED, 180, since)


def lands(bench, name, instrument, version, *more):
    images = {"QVAP": kit.main_image(version), "FPAP": kit.panel_image(seed=len(version) + bench.releases)}
    since = len(bench.fw.text())
    run = bench.upgrade(images, instrument, *more)
    check(f"{name}: exit 0", run.returncode == 0, run.stdout + run.stderr[-2000:])
    check(f"{name}: no VISA error", "VISA error" not in run.stderr and "timed out" not in run.stderr,
          run.stderr[-2000:])
    check(f"{name}: each image's bytes", all(f"Bytes sent = {len(data)}." in run.stderr for data in images.values()),
          run.stderr[-2000:])
    check(f"{name}: both images successful",
          "Host Application upgrade...successful" in run.stdout and "Front Panel upgrade...successful" in run.stdout,
          run.stdout)
    check(f"{name}: the restart", restarted(bench.fw, since), bench.fw.text()[since:][-2000:])
    check(f"{name}: *IDN? ends in {version}", bench.idn().endswith(version), bench.idn())
    check(f"{name}: the panel program", bench.read("panel_program.hex") == images["FPAP"].replace(b"\r\n", b"\n"))


@CASES.case("a lock PyVISA holds keeps pmupgrade out")
def locked(bench):
    bench.fw
    # The VXI-11 server registers once the instrument's network is up, which
    # on a loaded machine may come after the start-up line.
    check("the core program is mapped", any(r[0] == vxi11.CORE for r in vxi11.mapped()))
    rm = pyvisa.ResourceManager("@py")
    try:
        held = rm.open_resource(VXI11)
        held.lock_excl()
        run = bench.upgrade({"FPAP": kit.panel_image()}, VXI11)
        held.unlock()
        held.close()
    finally:
        rm.close()
    check("the lock diagnostic", "update: Device locked by another process." in run.stderr, run.stderr)
    check("the meter not found, exit 1", "Unable to find W-Series instrument." in run.stdout and run.returncode == 1,
          run.stdout)


@CASES.case("a USB cable another client holds keeps pmupgrade out")
def usb_held(bench):
    serial = bench.idn().split(",")[2]
    cable = os.path.join(bench.state_dir, "usb_port")
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as held:
        held.settimeout(30)
        held.connect(cable)
        held.sendall(struct.pack("<IBB", 2, 1, 1))   # attach, high speed
        answer = held.recv(64)
        check("the holder is served", answer[4:5] == b"\x01" and answer[5:9] == b"\0\0\0\0", answer)
        run = bench.upgrade({"FPAP": kit.panel_image()}, f"USB0::11390::27426::{serial}::0::INSTR", "--usb0", cable)
    check("the lock diagnostic", "update: Device locked by another process." in run.stderr, run.stderr)
    check("the meter not found, exit 1", "Unable to find W-Series instrument." in run.stdout and run.returncode == 1,
          run.stdout)


@CASES.case("over VXI-11")
def over_vxi11(bench):
    lands(bench, "VXI-11", VXI11, "A2.01.09")


@CASES.case("over GPIB")
def over_gpib(bench):
    lands(bench, "GPIB", f"GPIB0::{GPIB_ADDRESS}::INSTR", "A2.01.10",
          "--gpib0", os.path.join(bench.state_dir, "gpib"))


@CASES.case("over USB")
def over_usb(bench):
    serial = bench.idn().split(",")[2]
    resource = f"USB0::11390::27426::{serial}::0::INSTR"
    cable = os.path.join(bench.state_dir, "usb_port")
    search = bench.tool.run(["--list", "--usb0", cable])
    check("USB: the search lists the meter", resource in search.stdout.splitlines(), search.stdout)
    lands(bench, "USB", resource, "A2.01.11", "--usb0", cable)


@CASES.case("over USB straight after a LAN upgrade, while the meter restarts")
def usb_while_restarting(bench):
    serial = bench.idn().split(",")[2]
    resource = f"USB0::11390::27426::{serial}::0::INSTR"
    cable = os.path.join(bench.state_dir, "usb_port")
    lan = bench.upgrade({"FPAP": kit.panel_image(seed=21)}, VXI11)
    check("the LAN upgrade ends with the meter's restart", lan.returncode == 0, lan.stdout + lan.stderr[-2000:])
    # One run after the other from the restart's start (each that finds no
    # meter ends at once), bounded, until one lands.
    panel = kit.panel_image(seed=22)
    runs, deadline = [], time.monotonic() + 180
    while time.monotonic() < deadline and len(runs) < 1000:
        since = len(bench.fw.text())
        runs.append(bench.upgrade({"FPAP": panel}, resource, "--usb0", cable))
        if runs[-1].returncode == 0:
            break
        time.sleep(0.05)   # the poll's pace; the meter's restart is its own
    refused = [r for r in runs if "Unable to find W-Series instrument." in r.stdout]
    told = "update: The instrument is not there yet (not connected, or still starting).\n"
    check("a USB run lands once the meter is back", bool(runs) and runs[-1].returncode == 0,
          (runs[-1].stdout + runs[-1].stderr[-2000:]) if runs else "no run")
    check("some runs came while the meter restarted and were told so", any(told in r.stderr for r in refused),
          f"{len(runs)} runs")
    check("no run says the cable is held",
          not any("Device locked by another process" in r.stderr for r in runs),
          next((r.stderr for r in runs if "Device locked" in r.stderr), ""))
    check("no run shows the VISA status text of a missing resource",
          not any("Insufficient location information" in r.stderr for r in runs),
          next((r.stderr for r in runs if "Insufficient location" in r.stderr), ""))
    # A meter whose USB device is up before its firmware answers lets the
    # identity query time out.
    check("each run that found no meter says it is not there yet, or not answering yet",
          all(told in r.stderr or "Command timed out!\n" in r.stderr for r in refused),
          next((r.stderr for r in refused if told not in r.stderr and "Command timed out!" not in r.stderr), ""))
    # The run may have begun before the start-up of the LAN upgrade's
    # restart ended: its own restart is the one after its reboot.
    fw = bench.fw
    rebooted = fw.wait_for_line(REBOOTING, 60, since) and fw.text().find(REBOOTING, since)
    check("the restart after the USB run", rebooted is not False and restarted(fw, rebooted), fw.text()[since:][-2000:])
    check("the USB run's panel program", bench.read("panel_program.hex") == panel.replace(b"\r\n", b"\n"))


if __name__ == "__main__":
    sys.exit(CASES.main(LinkBench))
