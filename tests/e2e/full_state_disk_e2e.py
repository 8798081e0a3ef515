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
import shutil
import subprocess
import sys
import tempfile
import time

from namespace_disk import SKIP, enter_own_mount_namespace, fill, mount  # noqa: E402

enter_own_mount_namespace("DUO_FULL_STATE_DISK_NAMESPACE")

from duofw_session import failures  # noqa: E402
from duofw_process import Duofw  # noqa: E402
from kill_storage_e2e import RAW, check, open_answering  # noqa: E402


def ended_within(fw, seconds):
    deadline = time.monotonic() + seconds
    while fw.running() and time.monotonic() < deadline:
        time.sleep(0.1)
    return not fw.running()


def main():
    program = sys.argv[1]
    state = tempfile.mkdtemp(prefix="duofw-full-")
    if not mount("-t", "tmpfs", "-o", "size=48m", "tmpfs", state):
        print("SKIP: no tmpfs can be mounted here")
        return SKIP
    try:
        fill(state)
        fw = Duofw(program, [RAW], state_dir=state)
        try:
            ended = ended_within(fw, 60)
            code = fw.proc.returncode
            check("on a full disk duofw stops at start", ended, fw.text()[-2000:])
            check("with an exit status, not a signal", ended and code is not None and code > 0, "status %s" % code)
            check("and says why", ("NV RAM store" in fw.text() or "flash store" in fw.text())
                  and "No space left" in fw.text(), fw.text()[-2000:])
        finally:
            fw.close()

        os.remove(os.path.join(state, "filler"))
        for round_name in ("with room", "on a disk filled up since"):
            fw = Duofw(program, [RAW], state_dir=state)
            inst = None
            try:
                inst = open_answering(fw.port(RAW), fw)
                check(round_name + ": duofw answers", inst is not None, fw.text()[-3000:])
                if inst is not None:
                    inst.query("SENS:FREQ 123MHZ;*OPC?")
                    answer = inst.query("SENS:FREQ?").strip()
                    check(round_name + ": a setting is kept", round(float(answer) / 1e6) == 123, answer)
            finally:
                if inst is not None:
                    inst.close()
                problems = fw.stop()
                check(round_name + ": SIGTERM ends duofw cleanly", not problems, "\n".join(problems))
                fw.close()
            fill(state)
    finally:
        subprocess.run(["umount", state])
        shutil.rmtree(state, ignore_errors=True)
    print("failed: " + ", ".join(failures) if failures else "all checks passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
