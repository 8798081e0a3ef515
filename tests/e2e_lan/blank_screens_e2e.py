#!/usr/bin/python3
"""The blank and the secure-blank screens, the secure erase and the screen
image query, as a client on the raw socket sees them.

    blank_screens_e2e.py DUOFW

Starts DUOFW with its target shell on a state folder of its own; PyVISA over
the raw socket, the screen images from HCOPy:SDUMp:DATA? read with Pillow.

SERV:DISP:BSCR ON greys the whole screen (pen 9, 160 160 160); a key from
the panel gives the measurement screen back and goes no further (FPAN logs
no key for it; the next key it logs); BSCR OFF twice is harmless.

SERV:DISP:BSCR:SEC:ACT greys the screen; in local a key from the panel
reaches the lock and starts an unlock attempt (its entry over the grey),
and a wrong password typed at the panel is refused and counted.  One wrong
DEAC password, a restart on the same state folder (the screen comes back
locked), one more wrong, and the right one is refused: the three failures,
the panel's among them, are counted across the restart.  The password is
found nowhere under the state folder.

SERV:SEC:ERAS removes a file put in the flash folder before, takes the
frequency back to its default and queues no error.  SYSTem:DISPlay:BMP?
answers the same BMP as DIAGnostic:DISPlay:BMP?.
"""
import io
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from duo_e2e.bench import Bench  # noqa: E402
from duo_e2e.cases import Cases, check  # noqa: E402
from duo_e2e.instrument import RAW  # noqa: E402
from duo_e2e.panel import key_read, write_key  # noqa: E402
from duo_e2e.scpi import block, error_texts, pillow_or_skip, set_up, until, visa_or_skip  # noqa: E402

visa_or_skip()
Image = pillow_or_skip()

CASES = Cases()
ERASE_SECONDS = 300
GREY = (160, 160, 160)
PASSWORD = "123456"


def rgb(data):
    image = Image.open(io.BytesIO(data))
    image.load()
    return list(image.convert("RGB").getdata())


def screen(inst):
    return rgb(block(inst, "HCOP:SDUM:DATA?"))


def all_grey(inst):
    return set(screen(inst)) == {GREY}


def locked(inst):
    """The grey lock window covers the screen but for the softkeys and a
    pop-up standing over it."""
    pixels = screen(inst)
    return sum(p == GREY for p in pixels) > len(pixels) // 3


@CASES.case("the plain blank screen")
def plain_blank(bench):
    inst, fw = bench.visa(), bench.fw
    fw.type_line("messOn")   # FPAN's trace of each key it reads
    fw.type_line("SocketsRemoteGoToLocal")
    check("in local a key reaches FPAN", key_read(bench, 81), fw.text()[-2000:])
    inst.write("SERV:DISP:BSCR ON")
    check("every pixel is pen 9's grey", until(lambda: all_grey(inst), 60))
    since = len(fw.text())
    fw.type_line("SocketsRemoteGoToLocal")
    write_key(bench, "0x51")
    check("a key gives the measurement screen back", until(lambda: not all_grey(inst), 60))
    check("FPAN read no key for the one that took the blank down", "display_keyPress: key 81" not in fw.text()[since:])
    fw.type_line("SocketsRemoteGoToLocal")   # the screen images made the instrument remote
    check("the next key reaches FPAN", key_read(bench, 81), fw.text()[-2000:])
    inst.write("SERV:DISP:BSCR OFF")
    inst.write("SERV:DISP:BSCR OFF")
    check("OFF twice: no error, the screen not grey", error_texts(inst) == [] and not all_grey(inst))


@CASES.case("the secure blank across a restart")
def secure_blank(bench):
    inst, fw = bench.visa(), bench.fw
    inst.write(f'SERV:DISP:BSCR:SEC:ACT "{PASSWORD}"')
    check("the screen is grey", until(lambda: all_grey(inst), 60))
    fw.type_line("messOn")   # FPAN's trace of a key it reads: the keypad's digits are no class of their own
    fw.type_line("SocketsRemoteGoToLocal")
    check("in local a key reaches the lock", key_read(bench, 81),
          fw.text()[-2000:])
    check("it starts an unlock attempt over the grey", until(lambda: not all_grey(inst) and locked(inst), 60))
    check("the entry stands", until(lambda: screen(inst) == screen(inst), 60))
    shown = screen(inst)
    fw.type_line("SocketsRemoteGoToLocal")   # the screen images made the instrument remote
    typed = all(key_read(bench, 91) for _ in range(6))
    check("the digits of a wrong password reach the entry", typed, fw.text()[-2000:])
    write_key(bench, "0x4A")   # Enter
    check("the wrong password typed at the panel is refused: the entry stands again, emptied",
          until(lambda: screen(inst) == shown, 60) and locked(inst))
    inst.write('SERV:DISP:BSCR:SEC:DEAC "654321"')
    texts = error_texts(inst)
    check("a wrong DEAC password is refused", len(texts) == 1 and texts[0].startswith("-120"), texts)
    bench.stop("a locked instrument ends cleanly")
    inst = bench.visa()
    check("after the restart the screen is locked", until(lambda: all_grey(inst), 60))
    inst.write('SERV:DISP:BSCR:SEC:DEAC "654321"')
    texts = error_texts(inst)
    check("the third wrong password is counted", len(texts) == 1 and texts[0].startswith("-120"), texts)
    inst.write(f'SERV:DISP:BSCR:SEC:DEAC "{PASSWORD}"')
    texts = error_texts(inst)
    check("now the right one is refused", len(texts) == 1 and "attempts exceeded" in texts[0], texts)
    check("the screen stays grey", all_grey(inst))
    bench.stop("the lock-out ends cleanly")
    found = []
    for folder, _, names in os.walk(bench.state_dir):
        for name in names:
            path = os.path.join(folder, name)
            if os.path.isfile(path) and not os.path.islink(path):
                with open(path, "rb") as f:
                    if PASSWORD.encode() in f.read():
                        found.append(path)
    check("no file under the state folder holds the password", found == [], found)


@CASES.case("the secure erase")
def secure_erase(bench):
    inst = bench.visa()
    default = inst.query("SENS:FREQ?").strip()
    set_up(inst, "SENS:FREQ 777MHZ")
    bench.write(os.path.join("tffs", "keep.txt"), "gone after the erase\n")
    check("the file is in the flash folder",
          os.path.exists(os.path.join(bench.state_dir, "tffs", "keep.txt")))
    inst.write("SERV:SEC:ERAS")
    # The erase formats the flash volume again: a bound far above what it
    # needs under the sanitizers on two loaded cores.
    kept, inst.timeout = inst.timeout, ERASE_SECONDS * 1000
    try:
        inst.query("*OPC?")
    finally:
        inst.timeout = kept
    check("the file is gone", not os.path.exists(os.path.join(bench.state_dir, "tffs", "keep.txt")))
    frequency = inst.query("SENS:FREQ?").strip()
    check("the frequency is back at its default", frequency == default, (frequency, default))
    check("no error", error_texts(inst) == [], error_texts(inst))


@CASES.case("the screen image query")
def image_query(bench):
    inst = bench.visa()
    system = block(inst, "SYST:DISP:BMP?")
    check("SYST:DISP:BMP? answers a BMP", system is not None and system[:2] == b"BM", (system or b"")[:8])
    diagnostic = block(inst, "DIAG:DISP:BMP?")
    check("the same as DIAG:DISP:BMP?'s", rgb(system) == rgb(diagnostic))
    check("no error", error_texts(inst) == [], error_texts(inst))


if __name__ == "__main__":
    sys.exit(CASES.main(lambda program, options: Bench(program, ports=(RAW,), shell=True, heads="A")))
