#!/usr/bin/python3
"""The acquisition boards' flashes end to end.

    dap_boards_e2e.py DUOFW

Starts DUOFW on a fresh state folder: both boards' flash files are made at
the first start (8 MiB each, the boot program in sector 0, the identity
record in sector 127), and a restart keeps a byte changed in between.  The
boot flag 0x2000 keeps the first board's DSP application from being
started, once; a byte flipped in the first board's DSP application makes
its boot program refuse it (status 8) at the next start.  On the target
shell, DAPHostToDSPCtrlBlockMsgPeek prints the words it read back.
"""
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from duofw_session import check, failures  # noqa: E402
from duofw_process import Duofw  # noqa: E402

RAW = 5025
STARTED = "root_process: all processes started\n"
FILES = ("dap0_flash.bin", "dap1_flash.bin")


NOT_LOADED = "*** DSP image not loaded, as requested by boot flags\n"
BAD_IMAGE = "DAPHostToDSPCtrl::LoadImageFromFlash(): Error, status = 8.\n"


def start(program, state, args=()):
    fw = Duofw(program, [RAW], state_dir=state, args=args)
    started = fw.wait_for_line(STARTED, 60)
    problems = fw.stop()
    fw.close()
    return started, problems, fw.text()


def peek_from_shell(program, state):
    fw = Duofw(program, [RAW], state_dir=state, shell=True)
    try:
        check("shell: start-up completes", fw.wait_for_line(STARTED, 60), fw.text()[-2000:])
        fw.type_line("DAPHostToDSPCtrlBlockMsgWrite 0, 6")
        check("shell: a block is written", fw.wait_for_line("value = 1 = 0x1\n", 30), fw.text()[-2000:])
        fw.type_line("DAPHostToDSPCtrlBlockMsgPeek 0, 2, 3")
        check("shell: the peek prints the words",
              fw.wait_for_line("0x00000002: 0x00000002 0x00000003 0x00000004\n", 30), fw.text()[-2000:])
        fw.type_line("DAPHostToDSPCtrlBlockMsgPeek 4, 0, 1")
        check("shell: a channel without a board is refused", fw.wait_for_line("value = 0 = 0x0\n", 30),
              fw.text()[-2000:])
        check("shell: the peek answers true", fw.text().count("value = 1 = 0x1\n") == 2, fw.text()[-2000:])
    finally:
        problems = fw.stop()
        check("shell: stops cleanly", not problems, "\n".join(problems))
        fw.close()


def main():
    program = sys.argv[1]
    state = tempfile.mkdtemp(prefix="duofw-dap-")
    try:
        started, problems, text = start(program, state)
        check("first start completes", started, text[-2000:])
        check("first start stops cleanly", not problems, "\n".join(problems))
        for name in FILES:
            path = os.path.join(state, name)
            check(name + " is made", os.path.exists(path), str(os.listdir(state)))
            if not os.path.exists(path):
                continue
            with open(path, "rb") as f:
                data = f.read()
            check(name + " holds 8 MiB", len(data) == 0x800000, str(len(data)))
            check(name + " has the boot program", data[0:4] == b"BOOT", repr(data[0:8]))
            check(name + " has the DSP application", data[0x10000:0x10003] == b"DSP", repr(data[0x10000:0x10008]))
            check(name + " has the identity", data[0x7F0000:0x7F0005] == b"INFO\x03", repr(data[0x7F0000:0x7F0008]))

        peek_from_shell(program, state)

        path = os.path.join(state, FILES[1])
        with open(path, "r+b") as f:
            f.seek(0x200000)
            f.write(b"\x5a")
        started, problems, text = start(program, state)
        check("restart completes", started, text[-2000:])
        check("both DSP applications start", BAD_IMAGE not in text and "LoadImageFromFlash" not in text,
              text[-3000:])
        with open(path, "rb") as f:
            f.seek(0x200000)
            check("a restart keeps the flash", f.read(1) == b"\x5a")

        started, problems, text = start(program, state, ["--boot-flags", "0x2000"])
        check("boot flags 0x2000: start-up completes", started, text[-2000:])
        check("boot flags 0x2000: the first DSP is left alone, once", text.count(NOT_LOADED) == 1, text[-3000:])

        path = os.path.join(state, FILES[0])
        with open(path, "r+b") as f:
            f.seek(0x11000)
            byte = f.read(1)
            f.seek(0x11000)
            f.write(bytes([byte[0] ^ 0x01]))
        started, problems, text = start(program, state)
        check("a broken DSP application is refused", BAD_IMAGE in text, text[-3000:])
    finally:
        shutil.rmtree(state, ignore_errors=True)
    print("failed: " + ", ".join(failures) if failures else "all checks passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
