#!/usr/bin/python3
"""The preset screen from the keys end to end.

    preset_keys_e2e.py DUOFW

Each case starts DUOFW on a fresh state folder and talks PyVISA over the raw
socket, the keys going in with SYST:KEY:
  - 98 (Preset), 95 (select), 74 (Confirm): the saved settings (the block
    of *LRN?) equal those after SYST:PRES;
  - with window 1 analog, 72, 78, 74, 74 (Display, its second page, Analog
    Scaling, Max) opens the Max entry; 98 (Preset) and 73 (Cancel) bring it
    back, so that 87 ("1") and 74 (dBm) set DISP:WIND1:ANAL:UPP? to 1;
  - under remote, 98 (Preset) shows the preset screen and leaves the
    panel's keys off: 73 (Cancel) written to the FIFO "panel" is refused
    ("KEYBOARD DISABLED") and the screen image stays the preset screen,
    which SYST:KEY 73 then takes down.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from duo_e2e.bench import Bench  # noqa: E402
from duo_e2e.cases import Cases, check  # noqa: E402
from duo_e2e.instrument import RAW  # noqa: E402
from duo_e2e.panel import keys, write_key  # noqa: E402
from duo_e2e.scpi import block, error_texts, learned, until, visa_or_skip  # noqa: E402

visa_or_skip()
SHOTS = os.environ.get("DUO_E2E_SHOTS")   # a folder to keep the screen images in, for looking at them

CASES = Cases()


def measuring(inst):
    """The learn string once the first reading after a preset has come.
    The preset starts the measurement again (*RST before it stopped it, so
    no reading is left over); its first reading writes what the measurement
    keeps in the settings (the average count it chose, the cal factor it
    applied).  Read before that, the block holds the preset's values of
    those and matches the other side's only if that was read as early."""
    inst.query("FETC1?")
    return learned(inst)


def reset(inst):
    inst.write("*RST")
    inst.query("*OPC?")


@CASES.case("Confirm presets as SYST:PRES does")
def confirm(bench):
    inst = bench.visa()
    reset(inst)
    inst.write("DISP:WIND1:NUM1:RES 4")
    inst.write("SYST:PRES")
    inst.query("*OPC?")
    by_command = measuring(inst)
    reset(inst)
    inst.write("DISP:WIND1:NUM1:RES 4")
    keys(inst, (98, 95, 74))
    # SYST:KEY returns once the front-panel task has read the key; the
    # preset it starts goes on in that task (a FETC1? before it has started
    # the measurement again is refused as stale), so the settings are read
    # until they are those of SYST:PRES with its first reading (or the time
    # is up).
    until(lambda: learned(inst) == by_command, 30)
    by_keys = learned(inst)
    check("no error", error_texts(inst) == [], error_texts(inst))
    check("the saved settings equal those after SYST:PRES", by_keys == by_command,
          [i for i, (a, b) in enumerate(zip(by_keys, by_command)) if a != b])
    check("the preset changed something", by_command != b"" and inst.query("DISP:WIND1:NUM1:RES?").strip() != "4")


@CASES.case("Cancel brings the interrupted entry back")
def cancel(bench):
    inst = bench.visa()
    reset(inst)
    inst.write("DISP:WIND1:FORM ANAL")
    keys(inst, (72, 78, 74, 74))
    keys(inst, (98, 73))
    keys(inst, (87, 74))
    got = inst.query("DISP:WIND1:ANAL:UPP?").strip()
    check("DISP:WIND1:ANAL:UPP? 1", float(got) == 1.0, got)
    check("the preset did not act", inst.query("DISP:WIND1:FORM?").strip().upper().startswith("ANAL"))


def shot(inst, name):
    data = block(inst, "HCOP:SDUM:DATA?")
    if SHOTS:
        with open(os.path.join(SHOTS, name + ".png"), "wb") as f:
            f.write(data)
    return data


@CASES.case("Preset under remote leaves the panel's keys off")
def preset_under_remote(bench):
    inst, fw = bench.visa(), bench.fw
    reset(inst)
    before = shot(inst, "preset_remote_before")
    keys(inst, (98,))
    check("the preset screen shows", until(lambda: shot(inst, "preset_remote_shown") != before, 30))
    shown = shot(inst, "preset_remote_shown")
    since = len(fw.text())
    write_key(bench, "0x49")   # Cancel, from the panel
    check("the panel's key is refused", fw.wait_for_line("KEYBOARD DISABLED", 30, since), fw.text()[since:])
    check("the preset screen stays", shot(inst, "preset_remote_kept") == shown)
    keys(inst, (73,))
    check("SYST:KEY 73 takes it down", until(lambda: shot(inst, "preset_remote_cancelled") == before, 30))
    check("no error", error_texts(inst) == [], error_texts(inst))


if __name__ == "__main__":
    sys.exit(CASES.main(lambda program, options: Bench(program, ports=(RAW,), heads="A")))
