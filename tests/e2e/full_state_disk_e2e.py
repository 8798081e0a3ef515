#!/usr/bin/python3
"""Starting on a state disk that is full.

    full_state_disk_e2e.py DUOFW

Runs in a mount namespace of its own (it starts itself again under
`unshare -m`), where DUOFW's state folder is a small tmpfs (room for the host
board's two flashes, the two acquisition boards' flashes and the NV RAM).  A first start
on the full disk must end at once with the reason (the NV RAM or a flash
store cannot be allocated), not die of a signal later.  With room it starts;
and a restart on a disk filled up meanwhile keeps working, since the stores
already have all their blocks.  Exit 77 (skipped) where no mount namespace with
a tmpfs can be made (not root, or no unshare).
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from duo_e2e.mount_namespace import enter_own_mount_namespace, fill, small_disk  # noqa: E402

enter_own_mount_namespace("DUO_FULL_STATE_DISK_NAMESPACE")

from duo_e2e.bench import Bench  # noqa: E402
from duo_e2e.cases import Cases, check  # noqa: E402
from duo_e2e.instrument import RAW, Duofw  # noqa: E402

CASES = Cases()


def on_small_disk(program):
    """The bench with its state folder on a tmpfs of 48 MB."""
    bench = Bench(program, ports=(RAW,), raw_wait=30)
    small_disk(bench, bench.state_dir, "48m")
    return bench


@CASES.case("a full disk")
def full_disk(bench):
    fill(bench.state_dir)
    fw = Duofw(bench.program, [RAW], state_dir=bench.state_dir)
    try:
        ended = fw.ended_within(60)
        code = fw.proc.returncode
        check("on a full disk duofw stops at start", ended, fw.text()[-2000:])
        check("with an exit status, not a signal", ended and code is not None and code > 0, "status %s" % code)
        check("and says why", ("NV RAM store" in fw.text() or "flash store" in fw.text())
              and "No space left" in fw.text(), fw.text()[-2000:])
    finally:
        fw.close()
        os.remove(os.path.join(bench.state_dir, "filler"))


def a_setting_kept(bench):
    inst = bench.raw()
    inst.ask("SENS:FREQ 123MHZ;*OPC?")
    answer = inst.ask("SENS:FREQ?").strip()
    check("a setting is kept", round(float(answer) / 1e6) == 123, answer)
    bench.stop()


@CASES.case("with room")
def with_room(bench):
    a_setting_kept(bench)


@CASES.case("on a disk filled up since")
def filled_since(bench):
    # The stores already have all their blocks.
    fill(bench.state_dir)
    a_setting_kept(bench)


if __name__ == "__main__":
    sys.exit(CASES.main(lambda program, options: on_small_disk(program)))
