#!/usr/bin/python3
"""Client side of the HTTP server test (http_server_test.cpp): curl and raw
sockets against the server on 127.0.0.1:PORT.

    http_client_checks.py PORT requests|hostile

Prints each failed check and exits 1 when any failed.  Every wait is a
guard well above need, never a timing, but for the one bound the server
promises: a plain GET is answered within 2 s while hostile clients hold it.
"""
import re
import resource
import selectors
import socket
import subprocess
import sys
import time

PORT = int(sys.argv[1])
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAILED:", what, flush=True)


def raw(data, guard=30.0):
    """Sends `data` and returns everything the server answers until it closes."""
    with socket.create_connection(("127.0.0.1", PORT), timeout=guard) as s:
        s.sendall(data)
        out = b""
        while True:
            chunk = s.recv(65536)
            if not chunk:
                return out
            out += chunk


def curl(*args):
    r = subprocess.run(["curl", "-sS", "-i", "--max-time", "30", *args], capture_output=True, timeout=60)
    return r.stdout


def head_and_body(reply):
    head, _, body = reply.partition(b"\r\n\r\n")
    return head.decode("latin-1"), body


def requests():
    # "/" and "/help/" take the default page (curl as the client).
    check(curl(f"http://127.0.0.1:{PORT}/").endswith(b"index page\n"), "/ serves /index.html")
    check(curl(f"http://127.0.0.1:{PORT}/help/").endswith(b"help page\n"), "/help/ serves /help/index.html")
    head, body = head_and_body(curl(f"http://127.0.0.1:{PORT}/"))
    check(head.startswith("HTTP/1.0 200 OK\r\n"), "200 status line: " + head)
    check(re.search(r"\r\nDate: (Mon|Tue|Wed|Thu|Fri|Sat|Sun), \d\d (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
                    r"\d{4} \d\d:\d\d:\d\d GMT\r\n", head) is not None, "Date format: " + head)
    check("\r\nContent-type: text/html" in head, "default type HTML")

    # A directory with a default page: 302, its Location line ends in one LF.
    reply = raw(b"GET /dir HTTP/1.0\r\n\r\n")
    check(reply.startswith(b"HTTP/1.0 302 Moved Temporarily\r\nLocation: /dir/\nDate: "), "302 head: %r" % reply[:80])
    check(b'<a HREF="/dir/">here</a>' in reply, "302 body")
    check(raw(b"GET /dir/ HTTP/1.0\r\n\r\n").endswith(b"dir page\n"), "file-set default page")

    reply = raw(b"GET /nothing HTTP/1.0\r\n\r\n")
    check(reply.startswith(b"HTTP/1.0 404 Not Found\r\n"), "404: %r" % reply[:40])
    check(b"The requested URL was not found on this server." in reply, "404 body")

    # No version: the body alone.  One word: the bare 400 body.
    check(raw(b"GET /index.html\r\n") == b"index page\n", "0.9 request gets the body alone")
    check(raw(b"HELLO\r\n\r\n") == b"<HEAD><TITLE>400 Bad Request</TITLE></HEAD>\n<BODY><H1>400 Bad Request</H1>\n"
          b"Your client sent a query that this server could not\nunderstand.<P>\nReason: Invalid or unsupported "
          b"method.\n\n</BODY>\n", "one word gets the bare 400 body")
    reply = raw(b"DELETE /index.html HTTP/1.0\r\n\r\n")
    check(reply.startswith(b"HTTP/1.0 501 Not Implemented\r\n") and
          b"The requested method is not recognized by this server." in reply, "DELETE 501")
    # The method is the whole word (case-blind); any other word is 501.
    for method, known in ((b"get", True), (b"GET", True), (b"GETX", False), (b"POSTMAN", False), (b"HEADS", False)):
        reply = raw(method + b" /index.html HTTP/1.0\r\n\r\n")
        if known:
            check(reply.startswith(b"HTTP/1.0 200 OK\r\n") and reply.endswith(b"index page\n"), "%r is GET" % method)
        else:
            check(reply.startswith(b"HTTP/1.0 501 Not Implemented\r\n") and b"index page" not in reply,
                  "%r is 501: %r" % (method, reply[:40]))

    # Two Content-length lines: the same count is one length, two counts a 400.
    for lengths, status in (((b"3", b"3"), b"200 OK"), ((b"3", b"5"), b"400 Bad Request"),
                            ((b"5", b"3"), b"400 Bad Request"), ((b"3", b"03"), b"200 OK")):
        reply = raw(b"POST /echo HTTP/1.0\r\nContent-length: %s\r\nContent-Length: %s\r\n\r\nabcde" % lengths)
        check(reply.startswith(b"HTTP/1.0 " + status + b"\r\n"), "lengths %r: %r" % (lengths, reply[:40]))
        check((b"args=[abc]" in reply) == (status == b"200 OK"), "lengths %r body: %r" % (lengths, reply[-60:]))

    # Values from the request inserted through a page's format are text,
    # never a directive; the format's own directive runs.
    directive = b"<!--#httpVersion-->"
    include = b'<!--#include virtual="/index.html"-->'
    for request in (b"GET /raw?v=%3C%21--%23httpVersion--%3E HTTP/1.0\r\n\r\n",
                    b"GET /raw?v=" + directive + b" HTTP/1.0\r\n\r\n",
                    b"POST /raw HTTP/1.0\r\nContent-length: %d\r\n\r\nv=" % (len(include) + 2) + include):
        reply = raw(request)
        shown = include if include in request else directive
        check(b"v=[" + shown + b"]" in reply and reply.endswith(b"] 2.03\n") and b"index page" not in reply,
              "value inserted as text: %r" % reply[-120:])

    # Bodies: no space after the colon leaves the length unknown (nothing read).
    reply = raw(b"POST /echo?q=1 HTTP/1.0\r\nContent-length:5\r\n\r\nhello")
    check(b"length=-1 args=[q=1]" in reply, "Content-length:5 unread: %r" % reply[-80:])
    for n in (8191, 8192, 60000):
        body = bytes((i * 7) % 251 + 1 for i in range(n))
        reply = raw(b"POST /sum HTTP/1.0\r\nContent-length: %d\r\n\r\n" % n + body)
        check(reply.endswith(b"length=%d sum=%d\n" % (n, sum(body))), "body of %d bytes: %r" % (n, reply[-40:]))
    reply = curl("-d", "a=1&b=two", f"http://127.0.0.1:{PORT}/echo?query=lost")
    check(b"method=1 length=9 args=[a=1&amp;b=two]" in reply, "POST body replaces the query: %r" % reply[-80:])

    # HEAD: the head only.
    reply = raw(b"HEAD /index.html HTTP/1.0\r\n\r\n")
    check(reply.startswith(b"HTTP/1.0 200 OK\r\n") and reply.endswith(b"\r\n\r\n"), "HEAD: %r" % reply[-40:])

    # Authorization: another scheme ends the head; Basic without a colon.
    reply = raw(b"POST /echo HTTP/1.0\r\nAuthorization: Digest x=1\r\nContent-length: 3\r\n\r\nabc")
    check(b"length=-1" in reply, "Digest ends the head: %r" % reply[-80:])
    reply = raw(b"GET /echo HTTP/1.0\r\nAuthorization: Basic dXNlcm9ubHk=\r\n\r\n")
    check(b"user=[useronly] password=[(none)]" in reply, "Basic without colon: %r" % reply[-80:])
    reply = raw(b"GET /echo HTTP/1.0\r\nAuthorization: basic dTpwKy8/\r\n\r\n")
    check(b"user=[u] password=[p+/?]" in reply, "Basic with colon: %r" % reply[-80:])

    # File-set types.
    head, body = head_and_body(raw(b"GET /data.bin HTTP/1.0\r\n\r\n"))
    check("Content-type: application/octet-stream" in head and "Content-length: 5\r\n" in head and
          body == b"\x00\x01\x02\x03\xff", "/data.bin: " + head)
    head, body = head_and_body(raw(b"GET /x.xsd HTTP/1.0\r\n\r\n"))
    check("Content-type: text/plain" in head and "Content-length" not in head and body == b"<schema/>\n",
          "/x.xsd: " + head)

    # The catalogue names URLs, never addresses, and takes no trace level.
    reply = raw(b"GET /catalog?debug=3 HTTP/1.0\r\n\r\n")
    check(b"VrqHttp version: 2.03" in reply and b'<a href="/echo">' in reply, "catalogue lists the pages")
    check(re.search(rb"0x[0-9a-f]{6,}", reply) is None, "catalogue shows no address")


def plain_get_answers(what):
    start = time.monotonic()
    try:
        reply = raw(b"GET /index.html HTTP/1.0\r\n\r\n", guard=30)
    except OSError as e:
        reply = repr(e).encode()
    took = time.monotonic() - start
    check(reply.endswith(b"index page\n") and took < 2.0, "%s: plain GET answered in %.2f s" % (what, took))


def hostile():
    for length in (b"2147483648", b"-5", b"99999999999", b"65537", b"12x"):
        reply = raw(b"POST /echo HTTP/1.0\r\nContent-length: " + length + b"\r\n\r\nabc")
        check(reply.startswith(b"HTTP/1.0 413 Request Entity Too Large\r\n"), "length %r: %r" % (length, reply[:50]))

    # A 10 MB header line is read in pieces and the request still answered.
    reply = raw(b"GET /index.html HTTP/1.0\r\nX-Long: " + b"a" * (10 << 20) + b"\r\n\r\n")
    check(reply.endswith(b"index page\n"), "10 MB header line")

    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (min(hard, 4096), hard))

    # 1000 silent connections: they hold no place, 128 of them wait for
    # their request, and each new one beyond closes the one that came
    # first.  The next is opened once the server has closed as many as it
    # must have.
    held = 128
    watcher = selectors.DefaultSelector()
    silent, closed = [], 0
    for k in range(1000):
        s = socket.create_connection(("127.0.0.1", PORT), timeout=30)
        silent.append(s)
        watcher.register(s, selectors.EVENT_READ, k)
        while closed < k + 1 - held:
            events = watcher.select(timeout=30)
            check(events, "connection %d closes the one that came first" % k)
            if not events:
                break
            for key, _ in events:
                if key.fileobj.recv(1) == b"":
                    watcher.unregister(key.fileobj)
                    closed += 1
        if failures:
            break
    check(closed == 1000 - held, "%d silent connections closed by the server" % closed)
    open_ones = sorted(key.data for key in watcher.get_map().values())
    check(open_ones == list(range(1000 - held, 1000)), "the ones still open are the last %d: %s" % (held, open_ones[:5]))
    plain_get_answers("1000 silent connections")
    for s in silent:
        s.close()

    # Rounds of 16 connections whose body never comes whole, all kept open:
    # a promised 64 KB of which 8 KiB came is served, and a new client takes
    # the place of the one that has waited longest, so the slow ones never
    # pile up to hold every slot; 100 bytes of which none came hold none.
    for first in (b"x" * 8192, b""):
        length = 65536 if first else 100
        slow = []
        for k in range(4):
            for _ in range(16):
                s = socket.create_connection(("127.0.0.1", PORT), timeout=30)
                s.sendall(b"POST /sum HTTP/1.0\r\nContent-length: %d\r\n\r\n" % length + first)
                slow.append(s)
            plain_get_answers("%d rounds of 16 slow bodies of %d bytes" % (k + 1, length))
        for s in slow:
            s.close()

    # A client slow between its connect and its head, and again between
    # its head and its body (a busy PC, say), keeps its connection while
    # newcomers come after it for more than a second, each taking the place
    # of a connection whose large body stopped coming after its first 8 KiB:
    # its request is answered once sent.
    late = socket.create_connection(("127.0.0.1", PORT), timeout=30)
    stalled = selectors.DefaultSelector()

    def newcomers(seconds):
        began = time.monotonic()
        while time.monotonic() - began < seconds and not failures:
            s = socket.create_connection(("127.0.0.1", PORT), timeout=30)
            s.sendall(b"POST /sum HTTP/1.0\r\nContent-length: 65536\r\n\r\n" + b"x" * 8192)
            stalled.register(s, selectors.EVENT_READ)
            if len(stalled.get_map()) <= 16:
                continue
            events = stalled.select(timeout=30)   # the server gives one up for the newcomer
            check(events, "a newcomer takes the place of a stalled body")
            for key, _ in events:
                stalled.unregister(key.fileobj)
                key.fileobj.close()

    newcomers(1.0)
    late.sendall(b"POST /sum HTTP/1.0\r\nContent-length: 3\r\n\r\n")
    newcomers(1.0)
    late.sendall(b"abc")
    reply = b""
    try:
        while chunk := late.recv(65536):
            reply += chunk
    except OSError as e:
        reply += repr(e).encode()
    check(reply.endswith(b"length=3 sum=294\n"), "a request sent slowly beside newcomers: %r" % reply[-60:])
    late.close()
    for key in list(stalled.get_map().values()):
        key.fileobj.close()

    # 16 connections trickling their head one byte at a time.
    trickling = [socket.create_connection(("127.0.0.1", PORT), timeout=30) for _ in range(16)]
    for s in trickling:
        s.sendall(b"G")
    plain_get_answers("16 trickling connections")
    for s in trickling:
        s.close()


{"requests": requests, "hostile": hostile}[sys.argv[2]]()
sys.exit(1 if failures else 0)
