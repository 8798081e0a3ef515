#!/usr/bin/python3
"""pmupgrade against the built duofw over the raw socket
(TCPIP0::127.0.0.1::<port>::SOCKET), on releases made with the image
writers of tools/.

    upgrade_socket_e2e.py DUOFW PMUPGRADE

A release with a damaged image is refused before the meter is sent
anything, the reason on the screen; a release whose motherboard version the meter runs skips
that image; a full release (host application A2.01.09, recovery
application, boot image, panel program, motherboard image, with digests)
lands whole: after the restart *IDN? ends in A2.01.09 and the panel
program, the configuration flash and the boot flash hold the images.
"""
import os
import re
import shutil
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
sys.path.insert(0, HERE)
from duo_e2e.bench import Bench  # noqa: E402
from duo_e2e.cases import Cases, check  # noqa: E402
from duo_e2e.instrument import RAW, RESTARTED, RESTARTING, STARTED  # noqa: E402
from duo_e2e.scpi import raw_query  # noqa: E402
import release_kit as kit  # noqa: E402

CASES = Cases()
# What the meter's update commands log (a channel's own "Update subject" and
# "tableUpdateProcess" lines are no update).
UPDATE_LINE = re.compile(r"Update (in progress|refused|not initialised|ended|abandoned)|Updating image|DiagUpdateImage")
BOOT_IMAGE_OFFSET = 0xFFFB0000 - 0xFF800000   # the boot image's place in bootflash.bin
FULL_LOG = [
    "Upgrading firmware for K2204",
    "Host Application upgrade...successful",
    "Waiting for the instrument to restart...successful",
    "Host Recovery Application upgrade...successful",
    "Host BootROM upgrade...successful",
    "Front Panel upgrade...successful",
    "Motherboard upgrade...successful",
]


class UpgradeBench(Bench):
    def __init__(self, program, options):
        super().__init__(program)
        self.pmupgrade = options[0]
        self.home = tempfile.mkdtemp(prefix="pmupgrade-e2e-")
        self.tool = kit.Pmupgrade(self.pmupgrade, self.home)
        self.releases = 0

    def resource(self):
        return f"TCPIP0::127.0.0.1::{self.port(RAW)}::SOCKET"

    def release(self, images, **options):
        self.releases += 1
        return kit.write_release(os.path.join(self.home, f"release{self.releases}"), images, **options)

    def upgrade(self, folder, *more):
        return self.tool.run(["--release", folder, "--instrument", self.resource(), "--yes", *more])

    def query(self, text):
        return raw_query(self.port(RAW), text + "\n", 30).decode("latin-1").strip()

    def close(self):
        try:
            super().close()
        finally:
            shutil.rmtree(self.home, ignore_errors=True)


def log_of(run):
    """The log lines of a run (the message boxes' and questions' lines out)."""
    return [line for line in kit.log_lines(run.stdout)
            if line.startswith(("Upgrading", "Host", "Waiting", "Front", "Motherboard", "successful", "FAILED"))]


def restarted(fw, since):
    if not fw.wait_for_line(STARTED, 120, since):
        return False
    return RESTARTED in fw.text()[since:] or RESTARTING not in fw.text()[since:] or \
        fw.wait_for_line(RESTARTED, 120, since)


def boot_table(bench):
    return bench.read("eeprom.bin")[270:286]


def flipped(data, at):
    damaged = bytearray(data)
    damaged[at] ^= 1
    return bytes(damaged)


def bad_hex_record(text):
    lines = text.split(b"\r\n")
    lines[3] = lines[3][:-2] + (b"00" if lines[3][-2:] != b"00" else b"01")
    return b"\r\n".join(lines)


@CASES.case("a release with a damaged image is refused before the meter is sent anything")
def refused(bench):
    version = bench.query("*IDN?").split(",")[3]
    # The meter answers before its start-up has started every process: the
    # start's own lines must be out before the traffic below is looked at.
    check("the meter's start-up ended", bench.fw.wait_for_line(STARTED, 120))
    table = boot_table(bench)
    good_panel = kit.panel_image(seed=5)
    damaged_main = flipped(kit.main_image(), 0x8123)
    bad_sum = flipped(kit.main_image(), 14)
    cases = [
        # name, images, release options, the reason shown
        ("a flipped byte against its digest", {"QVAP": damaged_main, "FPAP": good_panel},
         {"digest_of": {"QVAP": kit.main_image()}}, "K2204duofw.bin, digest does not match"),
        ("a host checksum wrong, no digest", {"QVAP": bad_sum, "FPAP": good_panel}, {"digests": False},
         "K2204duofw.bin, host image checksum wrong"),
        ("a HEX record's checksum wrong, no digest",
         {"HREC": kit.recovery_image(), "FPAP": bad_hex_record(kit.panel_image())}, {"digests": False},
         "FPanel.hex, record 4 checksum wrong"),
        ("a 255 KiB boot image, no digest", {"HBRM": kit.boot_image(255 * 1024), "FPAP": good_panel},
         {"digests": False}, "vxWorksBootROM.bin, boot image not 262144 bytes"),
    ]
    for name, images, options, reason in cases:
        since = len(bench.fw.text())
        run = bench.upgrade(bench.release(images, **options))
        check(f"{name}: exit 1, no image step", run.returncode == 1 and log_of(run) == [],
              (run.returncode, log_of(run), run.stderr[-1500:]))
        check(f"{name}: the reason on the screen", "Image File Error." in run.stdout and reason in run.stdout,
              run.stdout)
        # The meter answers the next client: had anything of the update come
        # it would be in its error queue (-310 after an update mode) or log.
        check(f"{name}: the meter's error queue empty", bench.query("SYST:ERR?").startswith("+0"))
        traffic = bench.fw.text()[since:]
        check(f"{name}: no update reached the meter", not UPDATE_LINE.search(traffic) and STARTED not in traffic,
              traffic[-3000:])
    check("the version and the boot table as before",
          bench.query("*IDN?").split(",")[3] == version and boot_table(bench) == table)


@CASES.case("the motherboard version the meter runs is skipped")
def skipped(bench):
    since = len(bench.fw.text())
    before = bench.read("m25p80.bin")
    run = bench.upgrade(bench.release({"FPAP": kit.panel_image(seed=6), "MBAP": kit.motherboard_image(2000)},
                                      mb_version="0105"))
    check("exit 0", run.returncode == 0, run.stdout + run.stderr[-1500:])
    check("the skip line", log_of(run) == ["Upgrading firmware for K2204", "Front Panel upgrade...successful",
                                           "Motherboard upgrade...skipped (New version already installed)"],
          log_of(run))
    check("the restart", restarted(bench.fw, since), bench.fw.text()[since:][-2000:])
    check("the configuration flash as it was", bench.read("m25p80.bin") == before)


@CASES.case("a full release lands")
def full_release(bench):
    images = kit.full_images()
    since = len(bench.fw.text())
    run = bench.upgrade(bench.release(images, mb_version="0106"))
    check("exit 0", run.returncode == 0, run.stdout + run.stderr[-2000:])
    check("the log lines in order", log_of(run) == FULL_LOG, log_of(run))
    check("the restart", restarted(bench.fw, since), bench.fw.text()[since:][-2000:])
    check("*IDN? ends in A2.01.09", bench.query("*IDN?").endswith("A2.01.09"), bench.query("*IDN?"))
    check("the panel program", bench.read("panel_program.hex") == images["FPAP"].replace(b"\r\n", b"\n"))
    check("the configuration flash", bench.read("m25p80.bin")[:len(images["MBAP"])] == images["MBAP"])
    flash = bench.read("bootflash.bin")
    check("the boot flash's boot image",
          flash[BOOT_IMAGE_OFFSET:BOOT_IMAGE_OFFSET + kit.BOOT_IMAGE_SIZE] == images["HBRM"])


if __name__ == "__main__":
    sys.exit(CASES.main(UpgradeBench))
