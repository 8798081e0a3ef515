#!/usr/bin/python3
"""The LAN settings printed at each network start name the address the
instrument answers with.

    lan_settings_print_e2e.py DUOFW

Starts DUOFW with a fresh state folder: its output shows the block
"CURRENT LAN CONFIG INFO" (printed by the web settings when the LAN
manager starts the network), and its current address is the one
SYST:COMM:LAN:CURR:ADDR? answers.
"""
import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from duo_e2e.bench import Bench  # noqa: E402
from duo_e2e.cases import Cases, check  # noqa: E402

CASES = Cases()
WAIT = 60  # seconds the block may take on a loaded machine


@CASES.case("the network start prints the LAN settings")
def printed(bench):
    check("the block is printed", bench.fw.wait_for_line("* CURRENT LAN CONFIG INFO *", WAIT), bench.fw.text()[-3000:])
    check("the block is whole", bench.fw.wait_for_line("Domain Name:", WAIT), bench.fw.text()[-3000:])
    text = bench.fw.text()
    block = text[text.rindex("CURRENT LAN CONFIG INFO"):]
    address = re.search(r"Current IP address: (\S+)\n", block)
    check("the block names an address", address is not None, block)
    answer = bench.raw().ask("SYST:COMM:LAN:CURR:ADDR?").strip().strip('"')
    check("SYST:COMM:LAN:CURR:ADDR? answers the printed address", address and answer == address.group(1),
          f"answer {answer!r}\n{block}")
    for line in ("Current Subnet:     ", "Default Gateway:    ", "DNS Server(s):      ", "DHCP State:         ",
                 "Auto IP State:      ", "Static State:       ", "Host Name:          "):
        check(f"the block has {line.strip()}", line in block, block)


if __name__ == "__main__":
    sys.exit(CASES.main(lambda program, options: Bench(program)))
