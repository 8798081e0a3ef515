#!/usr/bin/python3
"""The first client of a fresh start, with PyVISA: it opens the raw socket
as soon as the port answers, asks *IDN? and FETC1?, and keeps asking on the
same connection until the start-up and the network's start are over.  Every
message is answered there, and the next client's error queue holds no
system error of a query the first lost.

    first_client_e2e.py DUOFW

Runs on the meter's own pace (1), as a user's program meets it; exit 77
(skipped) without PyVISA.
"""
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from duo_e2e.cases import Cases, check  # noqa: E402
from duo_e2e.instrument import RAW, RESTARTED, RESTARTING, STARTED, Duofw  # noqa: E402
from duo_e2e.scpi import error_texts, visa_or_skip  # noqa: E402

pyvisa = visa_or_skip()
CASES = Cases()
NETWORK_STARTED = "StartNetworkTask: Starting network is completed"


def open_when_answered(rm, fw, seconds=60):
    """The raw-socket resource, opened as soon as the port takes a client,
    and its answer to *IDN?."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        try:
            session = rm.open_resource("TCPIP0::127.0.0.1::%d::SOCKET" % fw.port(RAW), read_termination="\n",
                                       write_termination="\n", timeout=30000)
        except (pyvisa.errors.VisaIOError, OSError):
            time.sleep(0.02)
            continue
        try:
            session.write("*IDN?")
        except OSError:   # refused: not listening yet
            session.close()
            time.sleep(0.02)
            continue
        return session, session.read().strip()
    return None, None


def start_over(fw):
    """True once start-up, the network's start and any restart have ended."""
    text = fw.text()
    return STARTED in text and NETWORK_STARTED in text and (RESTARTING not in text or RESTARTED in text)


@CASES.case("the first client keeps its connection through the start")
def first_client(program):
    fw = Duofw(program, [RAW], pace=1)
    rm = pyvisa.ResourceManager("@py")
    try:
        first, identity = open_when_answered(rm, fw)
        if not check("the port answers", first is not None, fw.text()[-2000:]):
            return
        # FETC1? ends its message with *IDN?: a reading not there yet (-230)
        # is the client's own error, and the message is answered either way.
        answers = [identity]
        try:
            answers.append(first.query("FETC1?;*IDN?").strip())
            deadline = time.monotonic() + 120
            while not start_over(fw) and time.monotonic() < deadline:
                answers.append(first.query("FETC1?;*IDN?").strip())
            answers.append(first.query("FETC1?;*IDN?").strip())
        except pyvisa.errors.VisaIOError as e:
            answers.append(e)
        check("start-up and the network's start end", start_over(fw), fw.text()[-3000:])
        lost = [a for a in answers if not isinstance(a, str) or not a.endswith(identity)]
        check("every message is answered on the first connection", identity and not lost, (lost, answers[:3]))
        first.close()
        second, _ = open_when_answered(rm, fw)
        errors = error_texts(second) if check("a second client connects", second is not None) else []
        check("its error queue holds no system error of a lost query",
              not [e for e in errors if e.startswith("-310")], errors)
        second.close()
        problems = fw.stop()
        check("SIGTERM ends it cleanly", not problems, problems)
    finally:
        rm.close()
        fw.close()


if __name__ == "__main__":
    sys.exit(CASES.main())
