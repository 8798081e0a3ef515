#!/usr/bin/python3
"""The secure blank set up and removed from the front panel's keys.

    secure_blank_keys_e2e.py DUOFW

Starts DUOFW on a fresh state folder; over PyVISA on the raw socket the key
command walks 68 (System), 78 (its second page), 75 (Service), 78 (its
second page), 74 (Display) and 76 (Secure Blank), types 87 88 89 85 84 86
("123456") and 74 (Enter) twice, and confirms with 74: the screen image is
the grey lock window.  A key starts the unlock attempt over the lock
window; once its entry pop-up shows, "000000" and 74 leave the screen
locked and "123456" and 74 unlock it.  "123456" is in no learn string, no query answer, no register file,
none of duofw's output and no file of the state folder, also once duofw has
ended.
"""
import io
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from duo_e2e.bench import Bench  # noqa: E402
from duo_e2e.cases import Cases, check  # noqa: E402
from duo_e2e.instrument import RAW  # noqa: E402
from duo_e2e.panel import keys  # noqa: E402
from duo_e2e.scpi import block, pillow_or_skip, read_block, until, visa_or_skip  # noqa: E402

visa_or_skip()
Image = pillow_or_skip()

CASES = Cases()
PASSWORD = "123456"
TO_SECURE_BLANK = (68, 78, 75, 78, 74, 76)
DIGITS_123456 = (87, 88, 89, 85, 84, 86)
DIGITS_000000 = (91,) * 6
GREY = (160, 160, 160)
# A password's check holds the panel's task through its notice (2.5 s): a
# bound far above it under the sanitizers on two loaded cores.
SETTLE_SECONDS = 60


def screen(inst):
    image = Image.open(io.BytesIO(block(inst, "HCOP:SDUM:DATA?")))
    image.load()
    return list(image.convert("RGB").getdata())


def all_grey(inst):
    return set(screen(inst)) == {GREY}


def locked(inst):
    """The grey lock window covers the screen but for the softkeys and a
    pop-up standing over it (together a little over half of it)."""
    pixels = screen(inst)
    return sum(p == GREY for p in pixels) > len(pixels) // 3


def start_unlock(inst):
    """A key on the lock window; true once the screen has changed from what
    it showed and two images in a row agree: the unlock menu and its entry
    pop-up are up (a digit before that would only start the attempt again)."""
    before = screen(inst)
    keys(inst, (77,))
    return until(lambda: steady(inst, before), SETTLE_SECONDS)


def steady(inst, before):
    """Two images in a row agree, and differ from `before`."""
    shots = [screen(inst)]
    time.sleep(0.5)
    shots.append(screen(inst))
    return shots[0] == shots[1] != before


def wrong_attempt(inst, digits, shown):
    """Types `digits` and Enter into the entry pop-up `shown`; true once the
    entry, emptied, stands again over the lock window (the keys are taken
    once the check and its notice are over)."""
    keys(inst, digits + (74,))
    return until(lambda: screen(inst) == shown, SETTLE_SECONDS) and locked(inst)


def unlocking_attempt(inst, digits):
    keys(inst, digits + (74,))
    return until(lambda: not locked(inst), SETTLE_SECONDS)


def files_holding(bench, text):
    found = []
    for folder, _, names in os.walk(bench.state_dir):
        for name in names:
            path = os.path.join(folder, name)
            if os.path.isfile(path) and not os.path.islink(path):
                with open(path, "rb") as f:
                    if text.encode() in f.read():
                        found.append(path)
    return found


def lock(inst):
    keys(inst, TO_SECURE_BLANK + DIGITS_123456 + (74,) + DIGITS_123456 + (74, 74))
    return until(lambda: all_grey(inst), SETTLE_SECONDS)


@CASES.case("lock from the keys, the password nowhere")
def secure_blank_keys(bench):
    inst = bench.visa()
    check("the screen image is the grey lock window", lock(inst))
    check("a key starts the unlock attempt", start_unlock(inst))
    check("the lock window stays under it", locked(inst))
    shown = screen(inst)
    check("a wrong password leaves it locked", wrong_attempt(inst, DIGITS_000000, shown))
    check("the password unlocks it", unlocking_attempt(inst, DIGITS_123456))
    head, learn = read_block(inst, "*LRN?")
    check("no learn string holds it", learn is not None and PASSWORD.encode() not in head + learn)
    answers = [inst.query(q) for q in ("SYST:ERR?", "*IDN?", "SENS:FREQ?")]
    check("no query answer holds it", all(PASSWORD not in a for a in answers), answers)
    inst.write("*SAV 1")
    inst.query("*OPC?")
    check("none of duofw's output holds it", PASSWORD not in bench.fw.text())
    check("no file of the state folder holds it", files_holding(bench, PASSWORD) == [], files_holding(bench, PASSWORD))
    bench.stop("a locked instrument ends cleanly")
    check("nor once it has ended", files_holding(bench, PASSWORD) == [], files_holding(bench, PASSWORD))


if __name__ == "__main__":
    sys.exit(CASES.main(lambda program, options: Bench(program, ports=(RAW,), heads="A")))
