#!/usr/bin/python3
"""The measurement channels' start-up, end to end.

    channels_e2e.py DUOFW

- A fresh state folder: the measurement initialisation process starts
  before the main task reports all processes started.
- Channel A's board EEPROM with an unknown format (byte 0 = 2): over the raw
  socket SYST:ERR? gives one -310 whose text names channel A's board EEPROM,
  then "No error"; channel B runs on its own image.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from duo_e2e.bench import Bench  # noqa: E402
from duo_e2e.cases import Cases, check  # noqa: E402
from duo_e2e.instrument import RAW, STARTED  # noqa: E402
from duo_e2e.scpi import error_texts, next_error  # noqa: E402

CASES = Cases()
INIT_STARTED = "Measurement initialisation process started"
UNKNOWN_FORMAT = "Channel A Measurement board EEPROM Read Failed - unknown format"


@CASES.case("fresh")
def fresh(bench):
    bench.raw()
    text = bench.fw.text()
    check("INIT starts before all processes are started",
          INIT_STARTED in text and STARTED in text and text.index(INIT_STARTED) < text.index(STARTED), text[-3000:])
    check("both board EEPROMs read", "Using default data for MB EEPROM" not in text, text[-3000:])
    bench.stop()


@CASES.case("unknown format")
def unknown_format(bench):
    with open(os.path.join(bench.state_dir, "mb_eeprom_a.bin"), "r+b") as f:
        f.write(b"\x02")
    c = bench.raw()
    seen = error_texts(c)
    system = [e for e in seen if e.startswith("-310,")]
    check("one -310 naming channel A's board EEPROM", len(system) == 1 and UNKNOWN_FORMAT in system[0], seen)
    check("then No error", next_error(c)[1].endswith('"No error"'), seen)
    text = bench.fw.text()
    check("channel A on default data", "Using default data for MB EEPROM, channel A" in text)
    check("channel B on its own image", "Using default data for MB EEPROM, Channel B" not in text)


if __name__ == "__main__":
    sys.exit(CASES.main(lambda program, options: Bench(program, ports=(RAW,), start_seconds=120)))
