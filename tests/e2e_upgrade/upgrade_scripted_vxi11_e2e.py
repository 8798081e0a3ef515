#!/usr/bin/python3
"""pmupgrade against the scripted meter over VXI-11 (scripted_vxi11.py),
found through a port mapper of the test's own: the meter receives the same
messages as on the raw socket, and of the writes only those that end a
message carry END; an image block goes in the link's receive size, END
only with its final line feed.  Runs in a network of its own
(duo_e2e/port_mapper.py); exit 77 (skipped) where none can be made.

    upgrade_scripted_vxi11_e2e.py DUOFW PMUPGRADE      (DUOFW is not used)
"""
import os
import shutil
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
sys.path.insert(0, HERE)
from duo_e2e.port_mapper import own_port_mapper  # noqa: E402

own_port_mapper()

from duo_e2e.cases import Cases, check  # noqa: E402
from duo_e2e.upgrade import OPENING, image_steps  # noqa: E402
import release_kit as kit  # noqa: E402
from scripted_vxi11 import MAX_RECEIVE, ScriptedVxi11  # noqa: E402

CASES = Cases()


class Fixture:
    def __init__(self, program, options):
        self.home = tempfile.mkdtemp(prefix="pmupgrade-vxi11-")
        self.tool = kit.Pmupgrade(options[0], self.home)

    def close(self):
        shutil.rmtree(self.home, ignore_errors=True)


@CASES.case("END only where a message ends")
def end_flags(fixture):
    boot, panel = kit.boot_image(), kit.panel_image()
    folder = kit.write_release(os.path.join(fixture.home, "r"), {"HBRM": boot, "FPAP": panel})
    meter = ScriptedVxi11()
    try:
        run = fixture.tool.run(["--release", folder, "--instrument", "TCPIP0::127.0.0.1::inst0::INSTR", "--yes"],
                               seconds=300)
    finally:
        meter.close()
    got, writes = meter.taken(), meter.taken_writes()
    check("exit 0", run.returncode == 0, run.stdout + run.stderr[-2000:])
    check("the messages of the run", got == OPENING + image_steps("HBRM", len(boot)) + image_steps("FPAP", len(panel))
          + ["DIAG:UPD:END", "DIAG:HW:HOST:REBoot"], got)
    block = len("DIAG:UPD:BLOC? #6262144") + len(boot)
    pieces = [w for w in writes if not w[1]]
    check("the boot image's block in writes of the receive size or less, none with END",
          sum(length for length, _ in pieces) >= block and all(length <= MAX_RECEIVE for length, _ in pieces),
          pieces[:5])
    lone_feeds = [i for i, w in enumerate(writes) if w == (1, True)]
    check("each block ends with a line feed of its own with END", len(lone_feeds) == 2
          and all(not writes[i - 1][1] for i in lone_feeds), writes[-30:])
    check("every other write ends a message: END", len([w for w in writes if w[1]]) == len(got), len(got))


if __name__ == "__main__":
    sys.exit(CASES.main(Fixture))
