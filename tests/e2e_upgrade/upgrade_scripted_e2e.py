#!/usr/bin/python3
"""pmupgrade against a scripted meter on the loopback (scripted_meter.py):
what the meter receives in a full run, message by message; only the boot
image; a sector size of 0 or none; a block refused or followed by an
error; a meter that does not come back after its host application; the
block headers of 9 and 65536 bytes.  A release with a fault in its release
file or in an image file (a file of length 0, beyond its room, missing or
against its digest) sends the meter not a byte and says why on the screen.  On a terminal (a
tmux session of the test's own) the progress line is redrawn in place and
ends full, and without --yes the question is asked there: "n" stops the run
before anything is sent for the update.

    upgrade_scripted_e2e.py DUOFW PMUPGRADE      (DUOFW is not used)
"""
import hashlib
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
sys.path.insert(0, HERE)
from duo_e2e.cases import Cases, check  # noqa: E402
from duo_e2e.upgrade import OPENING, START, image_steps  # noqa: E402
import release_kit as kit  # noqa: E402
from scripted_meter import ScriptedMeter  # noqa: E402

CASES = Cases()



class Fixture:
    def __init__(self, program, options):
        self.tool = None
        self.home = tempfile.mkdtemp(prefix="pmupgrade-scripted-")
        self.tool = kit.Pmupgrade(options[0], self.home)
        self.releases = 0

    def upgrade(self, meter, images, **options):
        self.releases += 1
        folder = kit.write_release(os.path.join(self.home, "r%d" % self.releases), images, **options)
        return self.tool.run(["--release", folder, "--instrument", meter.resource(), "--yes"], seconds=300)

    def close(self):
        shutil.rmtree(self.home, ignore_errors=True)


def run_on(fixture, images, script=None, **options):
    meter = ScriptedMeter()
    try:
        if script:
            script(meter)
        run = fixture.upgrade(meter, images, **options)
    finally:
        meter.close()
    return run, meter.taken(), meter


@CASES.case("a full run")
def full_run(fixture):
    images = kit.full_images()
    run, got, _ = run_on(fixture, images)
    n = {code: len(data) for code, data in images.items()}
    expected = (OPENING + image_steps("QVAP", n["QVAP"]) + ["*IDN?"] + START
                + image_steps("HREC", n["HREC"]) + image_steps("HBRM", n["HBRM"])
                + image_steps("FPAP", n["FPAP"]) + image_steps("MBAP", n["MBAP"])
                + ["DIAG:UPD:END", "DIAG:HW:HOST:REBoot"])
    check("exit 0", run.returncode == 0, run.stdout + run.stderr[-2000:])
    check("the meter receives the full run's messages", got == expected,
          "\n".join("%s %r" % ("  " if i < len(expected) and expected[i] == g else "!=", g)
                    for i, g in enumerate(got)))


@CASES.case("only the boot image")
def only_boot_image(fixture):
    run, got, _ = run_on(fixture, {"HBRM": kit.boot_image()})
    check("START once, the image, END and the reboot",
          got == OPENING + image_steps("HBRM", kit.BOOT_IMAGE_SIZE) + ["DIAG:UPD:END", "DIAG:HW:HOST:REBoot"], got)
    check("exit 0", run.returncode == 0, run.stderr[-1500:])


@CASES.case("no sector size: the whole file in one block")
def no_sector_size(fixture):
    for name, reply in [("0", "0\n"), ("no number", "none\n")]:
        image = kit.boot_image(seed=7)
        run, got, meter = run_on(fixture, {"HBRM": image}, lambda m, r=reply: m.ssize.update(HBRM=r))
        header, data = meter.blocks.get("HBRM", ("", b""))
        check(f"{name}: INIT? HBRM,262144,262144 and one block of the whole file",
              "DIAG:UPD:INIT? HBRM,262144,262144" in got and header == "#6262144" and data == image,
              (got, header))
        check(f"{name}: exit 0", run.returncode == 0, run.stderr[-1500:])
    check("no number: its diagnostic", "illegal sector size reported 'none\\n'" in run.stderr, run.stderr)


@CASES.case("a file of length 0 or beyond its room refuses the release before anything is sent")
def unsendable_file(fixture):
    cases = [
        ("length 0", "HREC", b"", "K2204RecoveryApp.bin, its length is 0"),
        ("beyond the boot area", "HBRM", kit.boot_image() + bytes(4), "vxWorksBootROM.bin, larger than the image's room"),
    ]
    for name, code, data, what in cases:
        run, got, meter = run_on(fixture, {code: data, "FPAP": kit.panel_image()}, digests=False)
        check(f"{name}: not a byte sent", got == [] and meter.received == 0, (got, meter.received))
        check(f"{name}: the reason on the screen", "Image File Error." in run.stdout and what in run.stdout, run.stdout)
        check(f"{name}: exit 1", run.returncode == 1, run.returncode)


@CASES.case("a refused block fails its image only")
def refused_block(fixture):
    cases = [
        ("block reply 1", lambda m: m.block_reply.update(HBRM="1\n")),
        ("an error after the block", lambda m: m.errors_after_block.update(
            HBRM=['-222,"Data out of range \x1b[2J\x1b]0;owned\x07"\n'])),
    ]
    for name, script in cases:
        panel = kit.panel_image()
        run, got, _ = run_on(fixture, {"HBRM": kit.boot_image(), "FPAP": panel}, script)
        hbrm = image_steps("HBRM", kit.BOOT_IMAGE_SIZE)
        if name == "block reply 1":
            hbrm = hbrm[:-2] + ["DIAG:UPD:DONE"]   # no error query after a refused block
        else:
            hbrm = hbrm[:-1] + [":SYST:ERR?", "DIAG:UPD:DONE"]
        check(f"{name}: DONE, FPAP still sent, END, no reboot",
              got == OPENING + hbrm + image_steps("FPAP", len(panel)) + ["DIAG:UPD:END"], got)
        check(f"{name}: Upgrade failed!, exit 1", "Host BootROM upgrade...FAILED!" in run.stdout
              and "Error: Upgrade failed!" in run.stdout and run.returncode == 1, run.stdout)
        check(f"{name}: no terminal control sequence shown", "\x1b" not in run.stdout + run.stderr,
              repr(run.stderr[-500:]))
    check("the error shown escaped", "Data out of range \\x1B[2J\\x1B]0;owned\\x07" in run.stderr, run.stderr)


@CASES.case("a refused host application: FAILED!, no restart waited for")
def refused_host_image(fixture):
    image, panel = kit.main_image(), kit.panel_image()
    run, got, _ = run_on(fixture, {"QVAP": image, "FPAP": panel}, lambda m: m.block_reply.update(QVAP="1\n"))
    qvap = image_steps("QVAP", len(image))[:-2] + ["DIAG:UPD:DONE"]
    check("no identification after it: FPAP follows, END, no reboot",
          got == OPENING + qvap + image_steps("FPAP", len(panel)) + ["DIAG:UPD:END"], got)
    log = kit.log_lines(run.stdout)
    check("the step says only that it failed, no lone successful",
          "Host Application upgrade...FAILED!" in log and "successful" not in log
          and not any("restart" in line for line in log), log)
    check("exit 1", run.returncode == 1)


@CASES.case("a release with a fault stops the run before anything is sent")
def release_faults(fixture):
    panel, boot = kit.panel_image(), kit.boot_image()
    digest = "sha256=" + hashlib.sha256(panel).hexdigest()
    # (what, images written, the release file's text or None for the kit's,
    # other release options, the message's title, what it says)
    cases = [
        ("MBAP without its version", {"FPAP": panel}, "FPAP\nMBAP\n", {}, "Version String File Error.",
         "line 2: the MBAP line has no version"),
        ("an empty file", {"FPAP": panel}, "", {}, "Config File corrupt.", "no image is named"),
        ("random bytes", {"FPAP": panel}, "\x13\x88 garbage\nzz\n", {}, "Config File corrupt.",
         "line 1: no image code"),
        ("a digest of 62 digits", {"FPAP": panel}, "FPAP sha256=" + "ab" * 31 + "\n", {}, "Config File corrupt.",
         "line 1: sha256= takes 64 hex digits"),
        ("a code twice", {"FPAP": panel}, f"FPAP {digest}\nFPAP {digest}\n", {}, "Config File corrupt.",
         "line 2: FPAP named a second time"),
        ("a word after a code", {"FPAP": panel}, f"FPAP {digest} now\n", {}, "Config File corrupt.",
         "line 1: 'now' after FPAP"),
        ("a version that is no number", {"FPAP": panel}, "FPAP\nMBAP V01x6\n", {}, "Version String File Error.",
         "line 2: the version V01x6 is no number"),
        ("two versions", {"FPAP": panel}, "FPAP\nMBAP V0106 V0107\n", {}, "Version String File Error.",
         "line 2: a second version (V0107)"),
        ("an image's digest wrong", {"HBRM": boot, "FPAP": panel}, None, {"digest_of": {"FPAP": panel[:-1]}},
         "Image File Error.", "FPanel.hex, digest does not match"),
        ("a named image file missing", {"FPAP": panel}, f"FPAP {digest}\nHBRM\n", {}, "Image File Error.",
         "vxWorksBootROM.bin, missing: the release names HBRM"),
    ]
    for name, images, text, options, title, what in cases:
        run, got, meter = run_on(fixture, images, text=text, **options)
        check(f"{name}: not a byte sent", got == [] and meter.received == 0, (got, meter.received))
        check(f"{name}: what is wrong, on the screen", title in run.stdout and what in run.stdout, run.stdout)
        check(f"{name}: one blank between the words", "report it to\nCorvane Technologies" in run.stdout
              and "  " not in run.stdout.replace("\n", " "), run.stdout)
        check(f"{name}: exit 1", run.returncode == 1, run.returncode)


@CASES.case("a meter that does not come back after its host application")
def meter_gone(fixture):
    image = kit.main_image()
    run, got, _ = run_on(fixture, {"QVAP": image, "FPAP": kit.panel_image()},
                         lambda m: setattr(m, "idn_after_host", "Nobody,X0000,0,0\n"))
    check("eight identifications, then one END and nothing more",
          got == OPENING + image_steps("QVAP", len(image)) + ["*IDN?"] * 8 + ["DIAG:UPD:END"], got)
    check("the wait for the restart FAILED, the message naming the family, no final message",
          "Waiting for the instrument to restart...FAILED" in kit.log_lines(run.stdout)
          and "Unable to find K220x instrument." in run.stdout
          and "Upgrade failed!" not in run.stdout and "Upgrade complete." not in run.stdout, run.stdout)
    check("exit 1", run.returncode == 1)


@CASES.case("a meter of another kind after its host application: its next image fails")
def other_kind_after_host(fixture):
    image = kit.main_image()
    run, got, _ = run_on(fixture, {"QVAP": image, "HREC": kit.recovery_image()},
                         lambda m: setattr(m, "idn_after_host", "Corvane Technologies,K3302A,GB00000001,A2.01.09\n"))
    check("nothing of HREC sent (the K3302 takes host/K3302RecoveryApp.bin), END",
          got == OPENING + image_steps("QVAP", len(image)) + ["*IDN?"] + START + ["DIAG:UPD:END"], got)
    check("HREC FAILED!, Upgrade failed!, exit 1", "Host Recovery Application upgrade...FAILED!" in run.stdout
          and "Error: Upgrade failed!" in run.stdout and run.returncode == 1, (run.returncode, run.stdout))


@CASES.case("block headers")
def block_headers(fixture):
    for length, header in [(9, "#19"), (65536, "#565536")]:
        image = kit.motherboard_image(length)
        run, got, meter = run_on(fixture, {"MBAP": image})
        check(f"{length} bytes: {header}", meter.blocks.get("MBAP", ("", b"")) == (header, image),
              meter.blocks.get("MBAP", ("", b""))[0])
        check(f"{length} bytes: exit 0", run.returncode == 0, run.stderr[-1500:])


@CASES.case("the settings file, the search and the version")
def settings(fixture):
    panel = kit.panel_image(seed=9)
    run, got, _ = run_on(fixture, {"FPAP": panel})
    folder = os.path.join(fixture.home, "r%d" % fixture.releases) + "/"
    stored = os.path.join(fixture.home, "config", "pmupgrade", "settings")
    with open(stored) as f:
        text = f.read()
    check("--release stores the release directory", "ReleaseDirectory=" + os.path.realpath(folder) + "/" in text,
          text)
    meter = ScriptedMeter()
    try:
        again = fixture.tool.run(["--instrument", meter.resource(), "--yes"], seconds=300)
    finally:
        meter.close()
    check("a later run without --release takes the stored directory",
          again.returncode == 0 and meter.taken() == OPENING + image_steps("FPAP", len(panel))
          + ["DIAG:UPD:END", "DIAG:HW:HOST:REBoot"], (again.stdout, meter.taken()))
    listed = os.path.join(fixture.home, "listed.settings")
    with open(listed, "w") as f:
        f.write("Instrument=TCPIP0::10.0.0.9::inst0::INSTR\nInstrument=ASRL1::INSTR\n"
                "Instrument=GPIB0::7::INSTR\nInstrument=TCPIP0::\x1b[2J::INSTR\n")
    search = fixture.tool.run(["--settings", listed, "--list"])
    check("--list: sorted, no serial port, names escaped",
          search.stdout.splitlines() == ["Finding VISA instruments...done", "GPIB0::7::INSTR",
                                         "TCPIP0::\\x1B[2J::INSTR", "TCPIP0::10.0.0.9::inst0::INSTR"],
          search.stdout)
    version = fixture.tool.run(["--version"])
    check("--version", version.stdout == "Version 2.0\n" and version.returncode == 0, version.stdout)
    missing = fixture.tool.run(["--release", fixture.home, "--instrument", "127.0.0.1", "--yes"])
    check("a folder without a release file: the message, exit 1",
          "Error: Config File missing or corrupt" in missing.stdout and missing.returncode == 1, missing.stdout)


class Tmux:
    """A tmux server of the test's own (its socket in `folder`) running one
    command in a pane once `start` is called, with what the pane shows
    recorded in `record`; the command signals "done" when it ends."""

    def __init__(self, folder, command, env, record):
        self.socket = os.path.join(folder, "tmux.sock")
        self.env = env
        sock = shlex.quote(self.socket)
        line = "tmux -S %s wait-for go; %s; echo EXIT=$?; tmux -S %s wait-for -S done; read" % (sock, command, sock)
        self.tmux("new-session", "-d", "-x", "160", "-y", "50", line)
        self.tmux("pipe-pane", "-o", "cat >> " + shlex.quote(record))

    def start(self):
        self.tmux("wait-for", "-S", "go")

    def tmux(self, *args, seconds=30):
        return subprocess.run(["tmux", "-S", self.socket] + list(args), env=self.env, capture_output=True,
                              text=True, timeout=seconds)

    def screen(self):
        return self.tmux("capture-pane", "-p").stdout

    def until_shown(self, text, seconds=120):
        """True once the pane shows `text`."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if text in self.screen():
                return True
            time.sleep(0.1)
        return False

    def wait_done(self, seconds=300):
        return self.tmux("wait-for", "done", seconds=seconds).returncode == 0

    def close(self):
        self.tmux("kill-server")


def on_terminal(fixture, images, script, yes, answer=None):
    meter = ScriptedMeter()
    if script:
        script(meter)
    fixture.releases += 1
    folder = kit.write_release(os.path.join(fixture.home, "r%d" % fixture.releases), images)
    record = os.path.join(fixture.home, "pane%d.out" % fixture.releases)
    command = " ".join(shlex.quote(a) for a in [fixture.tool.program, "--release", folder, "--instrument",
                                                meter.resource()] + (["--yes"] if yes else []))
    pane = Tmux(fixture.home, command, fixture.tool.env, record)
    try:
        pane.start()
        asked = answer is None or pane.until_shown("[y/n]")
        if answer is not None:
            pane.tmux("send-keys", answer, "Enter")
        done = pane.wait_done()
        screen = pane.screen()
    finally:
        pane.close()
        meter.close()
    with open(record, "rb") as f:
        raw = f.read().decode("latin-1")
    return asked and done, screen, raw, meter.taken()


PROGRESS = re.compile(r"\[([#.]+)\] (\d+)/(\d+)")


@CASES.case("the progress line on a terminal")
def progress_line(fixture):
    ran, screen, raw, got = on_terminal(fixture, {"HBRM": kit.boot_image(), "FPAP": kit.panel_image()}, None, True)
    check("the run ends, exit 0", ran and "EXIT=0" in screen, screen)
    lines = [line for line in screen.splitlines() if PROGRESS.search(line)]
    check("one progress line on the screen, full", len(lines) == 1 and
          PROGRESS.search(lines[0]).group(2) == PROGRESS.search(lines[0]).group(3) == "3"
          and "." not in PROGRESS.search(lines[0]).group(1), screen)
    redraws = raw.count("\r\x1b[K[")
    counts = [(int(a), int(b)) for a, b in re.findall(r"(\d+)/(\d+) bytes", raw)]
    check("redrawn in place, the image's bytes on it", redraws > 10 and counts, redraws)
    check("the count is the file's, as the log's", (262144, 262144) in counts
          and {total for _, total in counts} <= {262144, len(kit.panel_image())}
          and all(n <= total for n, total in counts), sorted({total for _, total in counts}))
    check("the log lines as plain lines", "Host BootROM upgrade...successful" in screen
          and "Front Panel upgrade...successful" in screen, screen)


@CASES.case("the question on a terminal, answered no")
def answered_no(fixture):
    ran, screen, raw, got = on_terminal(fixture, {"QVAP": kit.main_image()}, None, False, answer="n")
    check("asked, and the run stops, exit 1", ran and "Instrument saved state(s) will be erased." in screen
          and "EXIT=1" in screen, screen)
    check("nothing sent but the identity query", got == ["*IDN?"], got)


if __name__ == "__main__":
    sys.exit(CASES.main(Fixture))
