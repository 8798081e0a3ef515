#!/usr/bin/python3
"""The instrument's time of day is its real-time clock's, whatever zone the
PC gives the process, through the raw socket, a raw HTTP client and the
target shell.

    clock_e2e.py DUOFW

Starts DUOFW with TZ=UTC, then with TZ=Europe/Berlin, and then, the clock
chip set to a summer noon (DIAG:HW:MB:RTC), with TZ=Europe/Berlin again.
Each time the HTTP Date line of a page lies between two readings of
DIAG:HW:MB:RTC? taken round it; on the last start a folder made from the
target shell is listed with the clock's date and minute.
"""
import datetime
import email.utils
import os
import re
import socket
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from duo_e2e.bench import Bench  # noqa: E402
from duo_e2e.cases import Cases, check  # noqa: E402
from duo_e2e.instrument import RAW  # noqa: E402

CASES = Cases()
HTTP = 80
WAIT = 10   # seconds a reply may take on a loaded machine
# The clock chip's summer noon: hour, minute, second, weekday (3, a
# Wednesday), date, month, year, as DIAG:HW:MB:RTC takes them.
SUMMER_NOON = "12,0,0,3,15,7,26"


def clock_chip(c):
    """The clock chip's time of day, read with DIAG:HW:MB:RTC? (hour,
    minute, second, weekday, date, month, two-digit year), as UTC."""
    answer = c.query("DIAG:HW:MB:RTC?\n").decode().strip()
    hour, minute, second, _, date, month, year = (int(v) for v in answer.split(","))
    return datetime.datetime(2000 + year, month, date, hour, minute, second, tzinfo=datetime.timezone.utc)


def http_date(bench):
    """The Date line of the reply to a plain GET /."""
    with socket.create_connection(("127.0.0.1", bench.port(HTTP)), timeout=WAIT) as s:
        s.sendall(b"GET / HTTP/1.0\r\n\r\n")
        head = b""
        while b"\r\n\r\n" not in head and b"\n\n" not in head:
            chunk = s.recv(4096)
            if not chunk:
                break
            head += chunk
    found = re.search(rb"\nDate: ([^\r\n]+)", head)
    check("the reply has a Date line", found is not None, head[:300])
    return email.utils.parsedate_to_datetime(found.group(1).decode()) if found else None


def restart_in(bench, zone):
    bench.stop()
    bench.options["env"] = {"TZ": zone}


def date_within_the_clock(bench, name):
    """The HTTP date between two readings of the clock chip round it (a
    second's leeway for the reading's own second)."""
    c = bench.raw()
    before = clock_chip(c)
    date = http_date(bench)
    after = clock_chip(c)
    if date is None:
        return
    check(name, before - datetime.timedelta(seconds=1) <= date <= after + datetime.timedelta(seconds=1),
          f"clock {before:%Y-%m-%d %H:%M:%S} .. {after:%H:%M:%S}, HTTP Date {date:%Y-%m-%d %H:%M:%S}")


@CASES.case("the HTTP date is the clock's under UTC")
def under_utc(bench):
    date_within_the_clock(bench, "Date line within the clock's readings, TZ=UTC")


@CASES.case("the HTTP date is the clock's under Europe/Berlin")
def under_berlin(bench):
    restart_in(bench, "Europe/Berlin")
    date_within_the_clock(bench, "Date line within the clock's readings, TZ=Europe/Berlin")


@CASES.case("a summer's clock under Europe/Berlin: the HTTP date and a folder's time")
def summer_under_berlin(bench):
    c = bench.raw()
    c.send(f"DIAG:HW:MB:RTC {SUMMER_NOON}\n".encode())
    check("the clock chip set", c.query("SYST:ERR?\n").startswith(b"+0,"))
    restart_in(bench, "Europe/Berlin")
    date_within_the_clock(bench, "Date line within the clock's readings, a July day, TZ=Europe/Berlin")
    fw = bench.fw
    mark = len(fw.text())
    fw.type_line('tffs_mkdir "/dated"')
    check("the shell makes the folder", fw.wait_for_line("value = 0 = 0x0\n", 30, since=mark), fw.text()[-2000:])
    made = clock_chip(bench.raw())
    mark = len(fw.text())
    fw.type_line('tffs_ls "/"')
    check("the shell lists the volume", fw.wait_for_line("value = 0 = 0x0\n", 30, since=mark), fw.text()[-2000:])
    listed = re.search(r" (\w{3} [ \d]\d \d{4} \d\d:\d\d) dated/\n", fw.text()[mark:])
    check("the folder is listed", listed is not None, fw.text()[mark:][-2000:])
    if listed:
        when = datetime.datetime.strptime(listed.group(1), "%b %d %Y %H:%M").replace(tzinfo=datetime.timezone.utc)
        check("the folder's time is the clock's minute",
              datetime.timedelta(0) <= made.replace(second=0) - when <= datetime.timedelta(minutes=1),
              f"listed {listed.group(1)}, clock {made:%Y-%m-%d %H:%M:%S}")


if __name__ == "__main__":
    sys.exit(CASES.main(lambda program, options: Bench(program, ports=(RAW, HTTP), shell=True, raw_wait=WAIT,
                                                       env={"TZ": "UTC"})))
