"""Keys of the simulated front panel, written to the state folder's panel FIFO."""
import os


def write_key(bench, key):
    with open(os.path.join(bench.fw.state_dir, "panel"), "w") as fifo:
        fifo.write(key + "\n")


def key_taken(bench, key, logged, tries=30):
    """Writes `key` to the panel until task FPAN logs `logged` (the local
    state comes with DISP's next cycle after the shell's go-to-local)."""
    for _ in range(tries):
        since = len(bench.fw.text())
        write_key(bench, key)
        if bench.fw.wait_for_line(logged, 2, since):
            return True
    return False


def keys(inst, codes):
    """Presses `codes` through SYST:KEY on the session, then waits until the
    instrument has taken them."""
    for code in codes:
        inst.write(f"SYST:KEY {code}")
    inst.query("*OPC?")


def press(inst, *codes):
    """keys() with the codes as arguments."""
    keys(inst, codes)
