#!/usr/bin/python3
"""The web server under clients that hold it, and the host name's limit,
through a raw HTTP client and SCPI.

    web_clients_e2e.py DUOFW

Starts DUOFW at pace 5 (so that the server's 60 s limits are seconds of the
PC's time while a wait of the test's own stays far shorter) with HTTP on
port 80 plus the offset and SCPI over PyVISA on the raw socket.
  - 16 screen streams (/display.bmp?persistent=1) that never read: a plain
    GET is answered 200 while they hold every slot, and the server closes
    each stream;
  - 33 such streams that open again as soon as the server drops them: a
    plain GET is answered 200 each time beside them, and they are dropped
    and reopened meanwhile;
  - 16 clients posting wrong passwords in a loop, and 64 beside 16 screen
    streams that never read: plain GETs are answered 200 one after the
    other meanwhile, and each wrong entry is still answered as wrong after
    2 s of the instrument's clock;
  - a form's post is taken only when its Origin, or its Referer where it
    has no Origin, names the instrument as its Host line does: one naming
    another page, "null", or no page at all is answered 403 and saves
    nothing;
  - the host name: 14 characters are taken by the configuration form and
    by SYST:COMM:LAN:HNAM; 15 and 19 are refused by both (the page's alert,
    -150), the page's own check names 14, and the name stays.
"""
import http.client
import os
import select
import socket
import sys
import threading
import time
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from duo_e2e.bench import Bench  # noqa: E402
from duo_e2e.cases import Cases, check  # noqa: E402
from duo_e2e.instrument import RAW  # noqa: E402
from duo_e2e.scpi import error_texts, visa_or_skip  # noqa: E402

visa_or_skip()

CASES = Cases()
HTTP = 80
PACE = 5
PASSWORD = "lorimex"   # the factory web password (src/lan/data/lan_factory.conf)
SLOTS = 16             # the connections the server serves at once
# The server's limits on a client (HTTP_SEND_LIMIT_S, HTTP_REQUEST_LIMIT_S),
# in seconds of the instrument's clock, and a guard of the PC's time above
# any of them at the pace.
LIMIT_S = 60
GUARD = 3 * LIMIT_S / PACE


def origin(bench):
    return f"http://127.0.0.1:{bench.port(HTTP)}"


def request(bench, method, path, fields=None, timeout=GUARD):
    """(status, body) of one request; a form goes as the instrument's own page sends it."""
    c = http.client.HTTPConnection("127.0.0.1", bench.port(HTTP), timeout=timeout)
    try:
        headers, body = {}, None
        if fields is not None:
            body = urllib.parse.urlencode(fields).encode()
            headers = {"Content-Type": "application/x-www-form-urlencoded", "Origin": origin(bench)}
        c.request(method, path, body=body, headers=headers)
        r = c.getresponse()
        return r.status, r.read()
    finally:
        c.close()


def verdict(body):
    text = body.decode("latin-1")
    loaded = text[text.find("function Loaded()"):]
    return "ok" if "PasswordOK();" in loaded else "wrong" if "invalidPass();" in loaded else "none"


def stuck(bench):
    """A screen stream asked for and never read."""
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    s.settimeout(GUARD)
    s.connect(("127.0.0.1", bench.port(HTTP)))
    s.sendall(b"GET /display.bmp?persistent=1 HTTP/1.0\r\n\r\n")
    return s


def stream(bench):
    """A screen stream that has begun (its head came) and is then never read."""
    s = stuck(bench)
    head = b""
    while b"\r\n\r\n" not in head:
        chunk = s.recv(1)
        if not chunk:
            break
        head += chunk
    return s, head


def served(bench, path):
    """The status of a plain GET, or how it failed (a busy server closes unread)."""
    try:
        return request(bench, "GET", path)[0]
    except OSError as e:
        return repr(e)


def reset_by_server(sockets):
    """The sockets the server has not reset within the guard, watched without
    reading (a read would be the client reading again)."""
    watch = select.poll()
    left = {s.fileno(): s for s in sockets}
    for fd in left:
        watch.register(fd, select.POLLRDHUP)
    end = time.monotonic() + GUARD
    while left and time.monotonic() < end:
        for fd, event in watch.poll(1000 * (end - time.monotonic())):
            if event & (select.POLLERR | select.POLLHUP):
                watch.unregister(fd)
                left.pop(fd)
    return list(left.values())


@CASES.case("16 screen streams that never read")
def silent_streams(bench):
    bench.visa()
    streams = [stream(bench) for _ in range(SLOTS)]
    check("16 streams begin", all(head.startswith(b"HTTP/1.0 200") for _, head in streams),
          [head[:40] for _, head in streams])
    status = served(bench, "/home.html")
    check("a plain GET is answered 200 while they hold every slot", status == 200, status)
    left = reset_by_server([s for s, _ in streams])
    check("the server ends every stream that does not read", not left, f"{len(left)} left")
    for s, _ in streams:
        s.close()


def dropped(s):
    """Whether the server has reset or closed a stream, watched without reading."""
    watch = select.poll()
    watch.register(s.fileno(), select.POLLRDHUP)
    return any(event & (select.POLLRDHUP | select.POLLHUP | select.POLLERR) for _, event in watch.poll(0))


@CASES.case("33 screen streams that reopen as soon as they are dropped")
def reopening_streams(bench):
    bench.visa()
    stop = threading.Event()
    streams = [stuck(bench) for _ in range(2 * SLOTS + 1)]
    reopened = [0]

    def tend():
        while not stop.is_set():
            for k, s in enumerate(streams):
                if dropped(s):
                    s.close()
                    try:
                        streams[k] = stuck(bench)
                    except OSError:
                        streams[k] = socket.socket()   # refused: looked at again as dropped
                    reopened[0] += 1
            stop.wait(0.005)

    keeper = threading.Thread(target=tend)
    keeper.start()
    try:
        answers = [served(bench, "/home.html") for _ in range(10)]
    finally:
        stop.set()
        keeper.join(GUARD)
        for s in streams:
            s.close()
    check("a plain GET is answered 200 each time beside them", answers == [200] * 10, answers)
    check("and they are dropped and reopened meanwhile", reopened[0] > 0, reopened[0])


def password_loops(bench, posters, streams):
    """`posters` clients posting wrong passwords in a loop, beside `streams`
    screen streams that never read."""
    bench.visa()
    stop = threading.Event()
    going = [threading.Event() for _ in range(posters)]   # set once a poster's first answer came; it goes on at once
    rounds = [[] for _ in range(posters)]   # (verdict, seconds of the PC's time) of each post
    stuck_streams = [stuck(bench) for _ in range(streams)]

    def poster(k):
        while not stop.is_set():
            begin = time.monotonic()
            try:
                answer = verdict(request(bench, "POST", "/password.html", {"EnterPass": "wrong%d" % k})[1])
            except (OSError, http.client.HTTPException) as e:
                answer = repr(e)
            rounds[k].append((answer, time.monotonic() - begin))
            going[k].set()

    threads = [threading.Thread(target=poster, args=(k,)) for k in range(posters)]
    for t in threads:
        t.start()
    try:
        check("every poster is going", all(g.wait(GUARD) for g in going))
        answers = [served(bench, "/home.html") for _ in range(8)]
    finally:
        stop.set()
        for t in threads:
            t.join(GUARD)
        for s in stuck_streams:
            s.close()
    check("plain GETs are answered 200 one after the other meanwhile", answers == [200] * 8, answers)
    posts = [r for posted in rounds for r in posted]
    wrong = [a for a, _ in posts if a == "wrong"]
    check("every wrong entry is answered wrong", posts and len(wrong) == len(posts),
          f"{len(posts) - len(wrong)} of {len(posts)}: {sorted({a for a, _ in posts})}")
    # The simulated clock runs at most PACE times as fast as the PC's.
    shortest = min(took for _, took in posts) * PACE
    check("after 2 s of the instrument's clock", shortest >= 1.9, shortest)


for posting, beside in ((SLOTS, 0), (4 * SLOTS, SLOTS)):
    CASES.case(f"{posting} clients posting wrong passwords in a loop" +
               (f" beside {beside} screen streams that never read" if beside else ""))(
        lambda bench, posting=posting, beside=beside: password_loops(bench, posting, beside))


@CASES.case("a form is taken only from the instrument's own pages")
def own_pages(bench):
    bench.visa()
    own = origin(bench)
    for name, headers, taken in (
            ("Origin of the instrument", {"Origin": own}, True),
            ("no Origin, Referer of one of its pages", {"Referer": own + "/modify_config.html"}, True),
            ("Origin differing only in case", {"Origin": own.upper().replace("HTTP", "http")}, True),
            ("no Origin, no Referer", {}, False),
            ("Origin of another host", {"Origin": "http://127.0.0.2:" + own.split(":")[-1]}, False),
            ("Origin of another port", {"Origin": "http://127.0.0.1:1"}, False),
            ("Origin null", {"Origin": "null"}, False),
            ("another Origin, the instrument's Referer", {"Origin": "http://evil.example", "Referer": own + "/"}, False),
            ("Referer of another host", {"Referer": "http://evil.example/127.0.0.1"}, False)):
        text = f"Bench {len(name)}"
        c = http.client.HTTPConnection("127.0.0.1", bench.port(HTTP), timeout=GUARD)
        try:
            body = urllib.parse.urlencode({"EnterPass": PASSWORD, "Save": " Save ", "FriendlyName": text}).encode()
            c.request("POST", "/modify_config.html", body=body,
                      headers={"Content-Type": "application/x-www-form-urlencoded", **headers})
            status = c.getresponse().status
        finally:
            c.close()
        view = request(bench, "GET", "/view_config.html")[1].decode("latin-1")
        check(f"{name}: {'taken' if taken else 'refused with 403'}",
              (status == 200 and text in view) if taken else (status == 403 and text not in view), status)


def host_name(inst):
    return inst.query("SYST:COMM:LAN:HNAM?").strip().strip('"')


@CASES.case("the host name's one limit on the form and over SCPI")
def host_names(bench):
    inst = bench.visa()
    error_texts(inst)
    kept = "k" + "e" * 12 + "p"   # 14
    status, body = request(bench, "POST", "/modify_config.html", {"EnterPass": PASSWORD, "Save": " Save ", "hostName": kept})
    text = body.decode("latin-1")
    check("the form takes 14 characters", status == 200 and "badHostName = false" in text, text[-800:])
    check("SYST:COMM:LAN:HNAM? answers them", host_name(inst) == kept, host_name(inst))
    check("the page's own check names 14", "hostNameMax = 14;" in text and 'name="hostName" size="14" maxlength="14"' in text)
    for n in (15, 19):
        name = "long" + "n" * (n - 4)
        body = request(bench, "POST", "/modify_config.html", {"EnterPass": PASSWORD, "Save": " Save ", "hostName": name})[1]
        check(f"the form refuses {n} characters with the page's alert", b"badHostName = true" in body, body[-600:])
        check(f"and keeps the name ({n})", host_name(inst) == kept, host_name(inst))
        inst.write(f'SYST:COMM:LAN:HNAM "{name}"')
        errors = error_texts(inst)
        check(f"SYST:COMM:LAN:HNAM refuses {n} characters with -150", [e[:4] for e in errors] == ["-150"], errors)
        check(f"and keeps the name ({n}, SCPI)", host_name(inst) == kept, host_name(inst))
    inst.write('SYST:COMM:LAN:HNAM "scpi' + "x" * 10 + '"')
    check("SYST:COMM:LAN:HNAM takes 14", host_name(inst) == "scpi" + "x" * 10 and error_texts(inst) == [])


if __name__ == "__main__":
    sys.exit(CASES.main(lambda program, options: Bench(program, ports=(RAW, HTTP), files={}, pace=PACE)))
