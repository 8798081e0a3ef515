"""Keys of the simulated front panel, written to the state folder's panel FIFO,
and keys pressed with the key command (SYST:KEY) on a session.

The panel drops a key pressed while its keys are held (a head being set up,
a remote state, an entry's wait): so the first key of a start waits for the
heads the bench names, and a key is seen taken by a line that key itself made,
never by the trace of a key pressed after it.
"""
import os
import re
import time

# The lines task tFPanelDrv logs for a key of the panel it drops: the keys
# held, or the keycode fifo full.
DROPPED = re.compile(r"KEYBOARD DISABLED(?!,)|keypress lost = \d+")
# How long a key written may go without a word of it (taken, dropped) before
# it is written again: a key that only wakes the display or takes a blank
# screen down is consumed without one.  Long enough for a key read late on a
# loaded host, so that a key is never pressed twice.
SILENT_SECONDS = 10


def write_key(bench, key):
    """Writes `key` (a line of the FIFO: "0x44", "PRESET") to the panel once
    the heads the bench names have been set up."""
    bench.await_heads()
    with open(os.path.join(bench.fw.state_dir, "panel"), "w") as fifo:
        fifo.write(key + "\n")


def read_line(code):
    """Task FPAN's trace of the key `code` read (with messOn), as a pattern."""
    return re.compile(rf"display_keyPress: key {code}(?!\d)")


def key_taken(bench, key, logged, seconds=60):
    """Writes `key` to the panel until what it does is logged after it:
    `logged`, a text or a pattern.  A key the panel's driver drops (logged as
    such) is written again at once, one without a word of it after
    SILENT_SECONDS (the local state, for one, comes with DISP's next cycle
    after the shell's go-to-local).  False when `seconds` pass first."""
    wanted = re.compile(re.escape(logged)) if isinstance(logged, str) else logged
    fw = bench.fw
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        since = len(fw.text())
        write_key(bench, key)
        silent_until = min(deadline, time.monotonic() + SILENT_SECONDS)
        while time.monotonic() < silent_until and fw.running():
            after = fw.text()[since:]
            if wanted.search(after):
                return True
            if DROPPED.search(after):
                break
            time.sleep(0.1)
        if not fw.running():
            return False
    return False


def key_read(bench, code, seconds=60):
    """Presses the panel's key `code` (a number) until task FPAN's trace of
    that key shows it read (the trace needs messOn): key_taken."""
    return key_taken(bench, f"0x{code:02X}", read_line(code), seconds)


def keys(inst, codes):
    """Presses `codes` through SYST:KEY on the session, then waits until the
    instrument has taken them."""
    for code in codes:
        inst.write(f"SYST:KEY {code}")
    inst.query("*OPC?")


def press(inst, *codes):
    """keys() with the codes as arguments."""
    keys(inst, codes)
