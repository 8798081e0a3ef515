#!/usr/bin/python3
"""Service diagnostics over the raw socket.

    diag_service_e2e.py DUOFW

Starts DUOFW with a fresh state folder and, as a service client would,
reads the motherboard's identity (the updater's firmware revision), sets and
reads back the clock chip, pokes and
peeks the NV RAM (a block reply among them) and is refused outside the bus
windows, sets the log threshold by keyword, and writes the boot line's
remote host address and FTP password with the SCPI debug record on: the
password shows in no reply, no learn block and nothing duofw prints.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from duo_e2e.bench import Bench  # noqa: E402
from duo_e2e.cases import Cases, check  # noqa: E402
from duo_e2e.scpi import block  # noqa: E402

CASES = Cases()
WAIT = 10  # seconds a reply may take on a loaded machine
PASSWORD = "Pw0rd7Xq"


def no_error(c, name):
    e = c.query("SYST:ERR?\n")
    check(name, e.startswith(b"+0,"), e)


def refused(c, message, error, name):
    c.send(message)
    e = c.query("SYST:ERR?\n")
    check(name, e.startswith(error), e)


@CASES.case("hardware information")
def information(bench):
    c = bench.raw()
    info = c.query("DIAG:HW:INFO? MBOARD\n").decode()
    at = info.find("Firmware Revision,")
    check("motherboard revision readable", at >= 0 and len(info) >= at + 18 + 4, info)
    dap = c.query("DIAG:HW:INFO? DAP_B\n")
    check("second acquisition board answered", dap.startswith(b'"') and dap.endswith(b'"\n'), dap)
    no_error(c, "information read")
    refused(c, b"DIAG:HW:INFO? DAP_C\n", b"-224,", "DAP_C not served")


@CASES.case("the clock chip")
def clock(bench):
    c = bench.raw()
    # The clock chip in hour, minute, second, weekday, date, month, year order.
    c.send(b"DIAG:HW:MB:RTC 12,34,50,7,31,12,99\n")
    no_error(c, "clock set")
    rtc = c.query("DIAG:HW:MB:RTC?\n").decode().strip().split(",")
    check("clock read back", [int(v) for v in rtc[:2]] == [12, 34] and 50 <= int(rtc[2]) <= 59
          and [int(v) for v in rtc[3:]] == [7, 31, 12, 99], rtc)
    for message, name in ((b"DIAG:HW:MB:RTC 1,1,1,1,1,13,0\n", "month 13"),
                          (b"DIAG:HW:MB:RTC 1,1,1,1,1,1,100\n", "year 100"),
                          (b"DIAG:HW:MB:RTC 1,1,1,1,0,1,0\n", "date 0")):
        refused(c, message, b"-310,", name + " refused")
        check(name + ": clock kept", c.query("DIAG:HW:MB:RTC?\n").decode().strip().split(",")[3:] == rtc[3:])


@CASES.case("peek and poke")
def peek_poke(bench):
    c = bench.raw()
    # The middle of the NV RAM: its start holds the NV partition's records.
    c.send(b"DIAG:HW:POKE:WORD #H40060100,#H41424344\n")
    no_error(c, "word poked into the NV RAM")
    check("word peeked", c.query("DIAG:HW:PEEK:WORD? #H40060100\n") == b"+1094861636\n")
    check("block peeked", c.query("DIAG:HW:PEEK:BYTE:BLOCK? #H40060100,4\n") == b"#14ABCD\n")
    refused(c, b"DIAG:HW:PEEK:WORD? #H40060102\n", b"-224,", "misaligned word refused")
    refused(c, b"DIAG:HW:PEEK:WORD? #H3000\n", b"-224,", "RAM refused")
    no_error(c, "queue empty after the refusals")


@CASES.case("the log threshold")
def log_threshold(bench):
    c = bench.raw()
    c.send(b"DIAG:DBUG:LOGL NONE\n")
    check("NONE reads FATAL", c.query("DIAG:DBUG:LOGL?\n") == b"FATAL\n")
    c.send(b"DIAG:DBUG:LOGL FAULT\n")
    check("FAULT reads FAULT", c.query("DIAG:DBUG:LOGL?\n") == b"FAULT\n")


@CASES.case("the boot line")
def boot_line(bench):
    c = bench.raw()
    c.send(b"DIAG:SCPI:DEBUG ON\n")
    c.send(b'DIAG:BOOT:PAR:HIP "10.1.2.3"\n')
    check("remote host address round trip", c.query("DIAG:BOOT:PAR:HIP?\n") == b'"10.1.2.3"\n')
    refused(c, b'DIAG:BOOT:PAR:HIP "10.1.2"\n', b"-224,", "no dotted address refused")
    check("address kept", c.query("DIAG:BOOT:PAR:HIP?\n") == b'"10.1.2.3"\n')
    c.send(f'DIAG:BOOT:PAR:PASS "{PASSWORD}"\n'.encode())
    check("password masked", c.query("DIAG:BOOT:PAR:PASS?\n") == b'"********"\n')
    learn = block(c, "*LRN?\n")
    check("learn block without the password", PASSWORD.encode() not in learn)
    no_error(c, "boot line written")
    c.send(b"DIAG:SCPI:DEBUG OFF\n")
    fw = bench.fw
    bench.stop("duofw ends cleanly")
    check("the password is in nothing duofw printed", PASSWORD not in fw.text())
    check("the debug record was printed", "DIAG:BOOT:PAR:HIP?" in fw.text(), fw.text()[-2000:])


if __name__ == "__main__":
    sys.exit(CASES.main(lambda program, options: Bench(program, raw_wait=WAIT)))
