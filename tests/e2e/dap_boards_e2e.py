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
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from duo_e2e.bench import Bench  # noqa: E402
from duo_e2e.cases import Cases, check  # noqa: E402
from duo_e2e.instrument import RAW  # noqa: E402

CASES = Cases()
FILES = ("dap0_flash.bin", "dap1_flash.bin")
NOT_LOADED = "*** DSP image not loaded, as requested by boot flags\n"
BAD_IMAGE = "DAPHostToDSPCtrl::LoadImageFromFlash(): Error, status = 8.\n"


def start_and_stop(bench, name, args=()):
    """A start with `args` that comes through, and its clean stop; its output."""
    bench.options["args"] = list(args)
    fw = bench.fw
    bench.stop(name + " stops cleanly")
    return fw.text()


def change_byte(path, at, change):
    with open(path, "r+b") as f:
        f.seek(at)
        byte = f.read(1)
        f.seek(at)
        f.write(bytes([change(byte[0])]))


@CASES.case("first start")
def first_start(bench):
    start_and_stop(bench, "first start")
    for name in FILES:
        path = os.path.join(bench.state_dir, name)
        if not check(name + " is made", os.path.exists(path), str(os.listdir(bench.state_dir))):
            continue
        data = bench.read(name)
        check(name + " holds 8 MiB", len(data) == 0x800000, str(len(data)))
        check(name + " has the boot program", data[0:4] == b"BOOT", repr(data[0:8]))
        check(name + " has the DSP application", data[0x10000:0x10003] == b"DSP", repr(data[0x10000:0x10008]))
        check(name + " has the identity", data[0x7F0000:0x7F0005] == b"INFO\x03", repr(data[0x7F0000:0x7F0008]))


@CASES.case("shell")
def peek_from_shell(bench):
    fw = bench.fw
    fw.type_line("DAPHostToDSPCtrlBlockMsgWrite 0, 6")
    check("a block is written", fw.wait_for_line("value = 1 = 0x1\n", 30), fw.text()[-2000:])
    fw.type_line("DAPHostToDSPCtrlBlockMsgPeek 0, 2, 3")
    check("the peek prints the words",
          fw.wait_for_line("0x00000002: 0x00000002 0x00000003 0x00000004\n", 30), fw.text()[-2000:])
    fw.type_line("DAPHostToDSPCtrlBlockMsgPeek 4, 0, 1")
    check("a channel without a board is refused", fw.wait_for_line("value = 0 = 0x0\n", 30), fw.text()[-2000:])
    check("the peek answers true", fw.text().count("value = 1 = 0x1\n") == 2, fw.text()[-2000:])
    bench.stop("shell: stops cleanly")


@CASES.case("restart")
def restart(bench):
    path = os.path.join(bench.state_dir, FILES[1])
    change_byte(path, 0x200000, lambda _: 0x5A)
    text = start_and_stop(bench, "restart")
    check("both DSP applications start", BAD_IMAGE not in text and "LoadImageFromFlash" not in text, text[-3000:])
    with open(path, "rb") as f:
        f.seek(0x200000)
        check("a restart keeps the flash", f.read(1) == b"\x5a")


@CASES.case("boot flags 0x2000")
def boot_flags(bench):
    text = start_and_stop(bench, "boot flags 0x2000", ["--boot-flags", "0x2000"])
    check("the first DSP is left alone, once", text.count(NOT_LOADED) == 1, text[-3000:])


@CASES.case("a broken DSP application")
def broken_application(bench):
    change_byte(os.path.join(bench.state_dir, FILES[0]), 0x11000, lambda b: b ^ 0x01)
    bench.options["args"] = []
    fw = bench.fw
    bench.stop()
    check("a broken DSP application is refused", BAD_IMAGE in fw.text(), fw.text()[-3000:])


if __name__ == "__main__":
    sys.exit(CASES.main(lambda program, options: Bench(program, ports=(RAW,), shell=True)))
