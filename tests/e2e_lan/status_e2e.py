#!/usr/bin/python3
"""Response messages and the status byte over the LAN, end to end, with
plain socket clients as an IEEE 488.2 user's program would talk.

    status_e2e.py DUOFW

Starts DUOFW with a fresh state folder and a port offset of its own, then on
the raw socket:
  - a message cut by an error still answers its line at once;
  - an error text quoting received 8-bit or control bytes is 7-bit ASCII;
  - *SRE reads back, *STB? shows the event summary and the error queue;
  - an enabled event sends "SRQ +<status byte>" on the control connection,
    and so does *OPC with nothing pending ("*ESE 1;*SRE 32;*OPC");
and on telnet: *SRE reads back, its enable its own.  Stops the program by
its pid (SIGTERM) and checks that it ended cleanly without a sanitizer report.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from duo_e2e.bench import Bench  # noqa: E402
from duo_e2e.cases import Cases, check  # noqa: E402
from duo_e2e.instrument import CONTROL, CONTROL2, RAW, TELNET  # noqa: E402
from duo_e2e.line_client import LineClient  # noqa: E402

CASES = Cases()
WAIT = 10  # seconds a reply may take on a loaded machine; a missing line fails


@CASES.case("response messages")
def responses(bench):
    c = bench.raw()
    check("a message cut by a handler's command error answers its line at once",
          c.query("*ESE?;CAL3:RCF 1;*ESE?\n") == b"+0\n")
    reply = c.query("STAT:OPER:ENAB?;BADHDR\n")
    check("a response cut by an undefined header is one terminated line", reply == b"+0\n", reply)
    reply = c.query("*ESE?\n")
    check("the next answer is a line of its own", reply == b"+0\n", reply)


@CASES.case("escaped error texts")
def escaped(bench):
    # Received bytes quoted in an error text come back escaped: a response
    # is 7-bit ASCII.
    c = bench.raw()
    for sent, escaped in ((b"\xe9FOO\n", b"\\xE9"), (b"FOO\x7f\x01\n", b"\\x7F"), (b"*ESE \xff\n", b"\\xFF")):
        c.send(b"*CLS\n" + sent)
        reply = c.query("SYST:ERR?\n")
        check("an error text quoting %r is 7-bit ASCII" % sent,
              reply.endswith(b"\n") and all(32 <= b < 127 for b in reply[:-1]) and escaped in reply, reply)


@CASES.case("the status byte")
def status_byte(bench):
    c = bench.raw()
    reply = c.query("*SRE 48\n*SRE?\n")
    check("*SRE 48 then *SRE? answers +48", reply == b"+48\n", reply)
    c.send("*SRE 0;*CLS;*ESE 32\n")
    c.send("BADHDR\n")
    reply = c.query("*STB?\n")
    check("after *ESE 32 and an undefined header *STB? answers +36", reply == b"+36\n", reply)
    reply = c.query("*CLS;*STB?\n")
    check("*CLS clears the status byte", reply == b"+0\n", reply)


@CASES.case("service requests")
def service_requests(bench):
    c = bench.raw()
    port = c.query("SYST:COMM:TCP:CONT?\n").strip().lstrip(b"+")
    control = LineClient(int(port), WAIT)
    try:
        reply = control.query("\n")
        check("the control connection serves its client", reply == b"\n", reply)
        c.query("*ESE 32;*SRE 32;*OPC?\n")
        c.send("BADHDR\n")
        reply = control.line()
        check("the control connection receives the service request", reply == b"SRQ +96\n", reply)
        # The service-request idiom of *OPC: with no operation pending the
        # operation-complete event comes at once.
        c.send("*CLS;*ESE 1;*SRE 32;*OPC\n")
        reply = control.line()
        check("*OPC with nothing pending requests service", reply == b"SRQ +96\n", reply)
        reply = c.query("*ESR?\n")
        check("the event is operation complete", reply == b"+1\n", reply)
        c.send("*CLS;*ESE 32;*SRE 32\n")
    finally:
        control.close()
    reply = c.query("*SRE?\n")
    check("the raw socket keeps its own enable", reply == b"+32\n", reply)


@CASES.case("telnet")
def telnet(bench):
    c = LineClient(bench.port(TELNET), WAIT)
    try:
        greeting = c.read_until(b"SCPI> ")
        check("telnet greets with its prompt", greeting.endswith(b"SCPI> "), greeting)
        c.send("*SRE 40;*SRE?\r\n")
        reply = c.read_until(b"SCPI> ")
        check("telnet *SRE 40 then *SRE? answers +40", b"+40\r\n" in reply, reply)
    finally:
        c.close()


if __name__ == "__main__":
    sys.exit(CASES.main(lambda program, options: Bench(program, ports=(RAW, TELNET, CONTROL, CONTROL2))))
