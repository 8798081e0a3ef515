#!/usr/bin/python3
"""The web interface as curl, a raw HTTP client and xmllint see it.

    web_pages_e2e.py DUOFW

Starts DUOFW on a state folder and port offset of its own with a kesto head
on A; HTTP on port 80 plus the offset, SCPI over PyVISA on the raw socket.

  - the URL table: the 14 URLs answer a GET; a POST to the three remote
    endpoints is answered 405 with "Allow: GET, HEAD"; /style.css is text/css with its file's length,
    /image/lxi.jpg image/jpeg, /get_data.html.mkelem empty; a POST to
    /status.html is answered as a GET; HEAD gives the head only; the help
    page is the same with or without arguments; /lxi/identification is
    valid against /LXIIdentification.xsd (xmllint);
  - /display.bmp: 77878 bytes, "BM", image/bmp, the pixels of DIAG:DISP:BMP?;
    persistent=1 streams whole images until the client sends a byte (its
    HEAD gives the head and ends); a client that stops reading leaves two
    others served;
  - /get_data: count 50 gives 20 readings in dBm, count 0 none, textOnly
    plain lines, window 7 none and a log line;
  - /virtual_front_panel: without a token, with a made-up one, or a code
    that is no hard key (300), nothing is queued (a log line); with the
    password window's token the System key (68) changes the screen;
  - the welcome page's identify button posts the switch: LXI:IDEN? goes to 1
    and back to 0; a GET (with a foreign Referer, say) asking it changes
    nothing and is logged, a post of another origin is 403;
  - the password: a wrong entry is answered after 2 s (of the instrument's
    clock); 12 concurrent posts, half wrong, each get their own verdict; no
    page carries the password;
  - the actions: Reboot with no, a wrong or a case-changed "EnterPass", or
    the right one in a GET's query, reboots nothing; the right one in a POST
    shows the rebooting notice and duofw restarts and answers *IDN?;
  - configuration: FriendlyName, hostName, keep-alive saved with the
    password show on view_config.html and, after a reboot, in
    SYST:COMM:LAN:HNAM?; a bad host name is left unapplied; an emptied
    FriendlyName stores "Corvane <model> (<serial>)"; a script in it shows
    as text; " Renew LAN Settings " gives the applying notice once; a
    password change survives the restart and the old one is refused.
"""
import http.client
import os
import re
import socket
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from duo_e2e.bench import Bench  # noqa: E402
from duo_e2e.cases import Cases, check  # noqa: E402
from duo_e2e.instrument import RAW, RESTARTED, RESTARTING, STARTED, TEST_CLOCK_PACE  # noqa: E402
from duo_e2e.scpi import block, pillow_or_skip, until, visa_closed, visa_or_skip  # noqa: E402

pyvisa = visa_or_skip()
Image = pillow_or_skip()

CASES = Cases()
HTTP = 80
SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
FILES = os.path.join(SOURCE, "src", "web", "data", "files")
PASSWORD = "lorimex"   # the factory web password (src/lan/data/lan_factory.conf)
BMP_BYTES = 77878
KESTO = "[A]\nhead = kesto\npower = -10\nfrequency = 50e6\n[B]\nhead = none\n"
URLS = ["/home.html", "/index.html", "/modify_config.html", "/navigation.html", "/password.html", "/status.html",
        "/top.html", "/view_config.html", "/help/help.html", "/lxi/identification", "/LXIIdentification.xsd",
        "/virtual_front_panel", "/display.bmp", "/get_data?window=0&count=1"]


def base(bench):
    return f"http://127.0.0.1:{bench.port(HTTP)}"


def request(bench, method, path, body=None, headers=None, timeout=60):
    """(status, headers as a dict of lower-case names, body) of one request."""
    c = http.client.HTTPConnection("127.0.0.1", bench.port(HTTP), timeout=timeout)
    try:
        if body is not None and not isinstance(body, bytes):
            body = urllib.parse.urlencode(body).encode()
        c.request(method, path, body=body, headers=headers or {})
        r = c.getresponse()
        return r.status, {k.lower(): v for k, v in r.getheaders()}, r.read()
    finally:
        c.close()


def post(bench, path, fields):
    """A form posted as the instrument's own page posts it (its Origin names the instrument)."""
    return request(bench, "POST", path, fields, {"Content-Type": "application/x-www-form-urlencoded",
                                                 "Origin": base(bench)})


def raw(bench, data, timeout=60):
    """Everything the server answers to `data` until it closes."""
    with socket.create_connection(("127.0.0.1", bench.port(HTTP)), timeout=timeout) as s:
        s.sendall(data)
        out = b""
        while True:
            chunk = s.recv(65536)
            if not chunk:
                return out
            out += chunk


def curl(*args):
    r = subprocess.run(["curl", "-sS", "--max-time", "60", *args], capture_output=True, timeout=90)
    return r.returncode, r.stdout


def pixels(data):
    image = Image.open(__import__("io").BytesIO(data))
    image.load()
    return list(image.convert("RGB").getdata())


def same_as_scpi(bench, inst, tries=5):
    """True once /display.bmp and DIAG:DISP:BMP? taken one after the other show one screen."""
    for _ in range(tries):
        web = request(bench, "GET", "/display.bmp")[2]
        if pixels(web) == pixels(block(inst, "DIAG:DISP:BMP?")):
            return True
    return False


def token(bench):
    """The token the password page hands its opener with "pwok"."""
    body = post(bench, "/password.html", {"EnterPass": PASSWORD})[2].decode("latin-1")
    found = re.search(r'passWordOKed\("pwok", "([0-9a-f]{32})"\)', body)
    return found.group(1) if found else ""


def verdict(body):
    text = body.decode("latin-1")
    loaded = text[text.find("function Loaded()"):]
    return "ok" if "PasswordOK();" in loaded else "wrong" if "invalidPass();" in loaded else "none"


def closed(inst):
    """True once the instrument has closed the connection (it restarts) rather than answer *OPC?."""
    try:
        inst.write("*OPC?")
    except (pyvisa.errors.VisaIOError, ConnectionError, OSError):
        return True
    return visa_closed(inst, inst.timeout / 1000)


def restarted(fw, since):
    if not fw.wait_for_line(STARTED, 120, since):
        return False
    if RESTARTING in fw.text()[since:]:
        return fw.wait_for_line(RESTARTED, 90, since)
    return True


@CASES.case("the URL table and the file set, through curl")
def url_table(bench):
    bench.visa()
    for url in URLS:
        code, out = curl("-o", "/dev/null", "-w", "%{http_code}", base(bench) + url)
        check(f"GET {url} answers 200", out == b"200", (code, out))
    for url in ("/virtual_front_panel?key=68", "/display.bmp", "/get_data?window=0&count=2"):
        reply = raw(bench, b"POST %s HTTP/1.0\r\nContent-length: 3\r\n\r\nx=1" % url.encode())
        head = reply.partition(b"\r\n\r\n")[0].split(b"\r\n")
        check(f"POST {url} is answered 405 with the methods it takes",
              head[0] == b"HTTP/1.0 405 Method Not Allowed" and b"Allow: GET, HEAD" in head[1:], reply[:200])
    status, head, body = request(bench, "GET", "/style.css")
    size = os.path.getsize(os.path.join(FILES, "style.css"))
    check("/style.css is text/css", head.get("content-type") == "text/css", head)
    check("with its file's length", head.get("content-length") == str(size) and len(body) == size, (head, len(body)))
    status, head, body = request(bench, "GET", "/image/lxi.jpg")
    check("/image/lxi.jpg is image/jpeg", head.get("content-type") == "image/jpeg" and body[:2] == b"\xff\xd8", head)
    status, head, body = request(bench, "GET", "/get_data.html.mkelem")
    check("/get_data.html.mkelem is empty", status == 200 and body == b"", (status, body[:40]))
    get = request(bench, "GET", "/status.html")[2]
    check("a POST to /status.html is answered as a GET", post(bench, "/status.html", {"Refresh": "Refresh"})[2] == get)
    reply = raw(bench, b"HEAD /home.html HTTP/1.0\r\n\r\n")
    check("HEAD gives the head only", reply.startswith(b"HTTP/1.0 200 OK\r\n") and reply.endswith(b"\r\n\r\n"), reply[-60:])
    plain = request(bench, "GET", "/help/help.html")[2]
    check("the help page is the same with arguments", request(bench, "GET", "/help/help.html?topic=x&y=1")[2] == plain)
    check("and says the guide is not served here", b"User&#39;s Guide is not available through this interface" in plain,
          plain[-400:])
    folder = tempfile.mkdtemp(prefix="web-e2e-")
    document, schema = os.path.join(folder, "identification.xml"), os.path.join(folder, "LXIIdentification.xsd")
    with open(document, "wb") as f:
        f.write(request(bench, "GET", "/lxi/identification")[2])
    with open(schema, "wb") as f:
        f.write(request(bench, "GET", "/LXIIdentification.xsd")[2])
    r = subprocess.run(["xmllint", "--noout", "--schema", schema, document], capture_output=True, text=True)
    check("/lxi/identification validates against /LXIIdentification.xsd", r.returncode == 0, r.stderr[-800:])
    # Values from a request never run as directives, nor do unknown words pass for methods.
    check("GETX is 501", raw(bench, b"GETX /home.html HTTP/1.0\r\n\r\n").startswith(b"HTTP/1.0 501 "))


@CASES.case("/display.bmp: one image, a stream, a client that stops reading")
def display_bmp(bench):
    inst = bench.visa()
    status, head, body = request(bench, "GET", "/display.bmp")
    check("77878 bytes of image/bmp", head.get("content-type") == "image/bmp" and
          head.get("content-length") == str(BMP_BYTES) and len(body) == BMP_BYTES, (head, len(body)))
    check("a BMP file", body[:2] == b"BM", body[:2])
    check("the pixels DIAG:DISP:BMP? shows", same_as_scpi(bench, inst))
    with socket.create_connection(("127.0.0.1", bench.port(HTTP)), timeout=60) as s:
        s.sendall(b"GET /display.bmp?persistent=1 HTTP/1.0\r\n\r\n")
        data = b""
        while b"\r\n\r\n" not in data or len(data.partition(b"\r\n\r\n")[2]) < 3 * BMP_BYTES:
            chunk = s.recv(65536)
            if not chunk:
                break
            data += chunk
        head, _, stream = data.partition(b"\r\n\r\n")
        check("the stream has no length", b"Content-length" not in head, head)
        check("three whole images, back to back", len(stream) >= 3 * BMP_BYTES and
              all(stream[k * BMP_BYTES:k * BMP_BYTES + 2] == b"BM" for k in range(3)), len(stream))
        s.sendall(b"x")
        ended = True
        try:
            while s.recv(65536):
                pass
        except socket.timeout:
            ended = False
        check("a byte from the client ends it", ended)
    try:
        reply = raw(bench, b"HEAD /display.bmp?persistent=1 HTTP/1.0\r\n\r\n", timeout=10)
    except socket.timeout:
        reply = b"(no end)"
    check("HEAD of the stream gives the head only, and ends", reply.startswith(b"HTTP/1.0 200 OK\r\n") and
          reply.endswith(b"\r\n\r\n"), reply[-60:])
    idle = socket.create_connection(("127.0.0.1", bench.port(HTTP)), timeout=60)
    idle.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    idle.sendall(b"GET /display.bmp?persistent=1 HTTP/1.0\r\n\r\n")
    try:
        for k in range(2):
            status, head, body = request(bench, "GET", "/display.bmp", timeout=30)
            check(f"client {k + 1} is served beside one that stops reading", len(body) == BMP_BYTES, len(body))
    finally:
        idle.close()


@CASES.case("/get_data: counts, plain text, a window out of range")
def get_data(bench):
    bench.visa()
    lines = request(bench, "GET", "/get_data?window=0&count=50&textOnly=1")[2].decode().splitlines()
    check("count 50 gives 20 readings", len(lines) == 20, lines)
    check("each in dBm", all(re.fullmatch(r"-?\d+\.\d+dBm", line) for line in lines), lines[:3])
    status, head, body = request(bench, "GET", "/get_data?window=0&count=0&textOnly=1")
    check("count 0 gives none", status == 200 and body == b"" and head.get("content-type") == "text/plain", body)
    html = request(bench, "GET", "/get_data?window=1&count=2")[2].decode()
    check("the page form: a textarea of two lines", re.search(r'<textarea id="getData"[^>]*>(?:[^\n<]+\n){2}</textarea>',
                                                              html) is not None, html[-300:])
    since = len(bench.fw.text())
    body = request(bench, "GET", "/get_data?window=7&count=5&textOnly=1")[2]
    check("window 7 gives none", body == b"", body)
    check("and a log line", bench.fw.wait_for_line("get_data_get: window 7 is none of 0 to 3", 30, since))


@CASES.case("/virtual_front_panel queues a key only with a token")
def keys(bench):
    inst = bench.visa()
    refusals = [("/virtual_front_panel?key=68", "without a live token"),
                ("/virtual_front_panel?key=68&token=" + "0" * 32, "without a live token")]
    live = token(bench)
    check("the password page hands over a token", live != "")
    refusals.append((f"/virtual_front_panel?key=300&token={live}", "is no front-panel key"))
    for url, why in refusals:
        since = len(bench.fw.text())
        status, _, body = request(bench, "GET", url)
        check(f"{url[:40]}: the same reply", status == 200 and b"ReloadBitmap" in body, body[:80])
        check(f"{url[:40]}: refused ({why})", bench.fw.wait_for_line(why, 30, since), bench.fw.text()[since:][-400:])
    # A remote client (the PyVISA session) locks the panel: back to local first.
    bench.fw.type_line("SocketsRemoteGoToLocal")
    before = pixels(request(bench, "GET", "/display.bmp")[2])
    request(bench, "GET", f"/virtual_front_panel?key=68&token={live}")
    check("the System key changes the screen", until(lambda: pixels(request(bench, "GET", "/display.bmp")[2]) != before, 30))
    check("as DIAG:DISP:BMP? shows it", same_as_scpi(bench, inst))
    request(bench, "GET", f"/virtual_front_panel?key=98&token={live}")   # Preset: back to the measurement screen


def identify_offer(body):
    """The identify button's value and word ("1", "On"), or None."""
    found = re.search(r'id="identify" name="IdentifyOn" value="(\d)">Turn (On|Off) Front Panel', body.decode("latin-1"))
    return found.groups() if found else None


@CASES.case("the welcome page's identify button")
def identify(bench):
    inst = bench.visa()
    since = len(bench.fw.text())
    foreign = {"Referer": "http://evil.example/attack.html"}
    body = request(bench, "GET", "/home.html")[2]
    check("the button offers On", identify_offer(body) == ("1", "On"), body[-1500:])
    for name, method, headers in (("a GET with a foreign Referer", "GET", foreign), ("a plain GET", "GET", {}),
                                  ("a HEAD", "HEAD", foreign)):
        status, _, body = request(bench, method, "/home.html?IdentifyOn=1", headers=headers)
        check(f"{name} asking IdentifyOn=1 changes nothing", status == 200 and inst.query("LXI:IDEN?").strip() == "0")
    check("and is logged", bench.fw.wait_for_line("web: IdentifyOn in the address of /home.html, not taken", 30, since))
    status = request(bench, "POST", "/home.html", {"IdentifyOn": "1"},
                     {"Content-Type": "application/x-www-form-urlencoded", "Origin": "http://evil.example"})[0]
    check("a post from another page's origin is refused with 403", status == 403, status)
    check("and changes nothing", inst.query("LXI:IDEN?").strip() == "0")
    status, _, body = post(bench, "/home.html", {"IdentifyOn": "1"})
    check("the page's own post turns it on: LXI:IDEN? answers 1", status == 200 and inst.query("LXI:IDEN?").strip() == "1")
    check("and the button then offers Off", identify_offer(body) == ("0", "Off"), body[-1500:])
    post(bench, "/home.html", {"IdentifyOn": "0"})
    check("its post of 0 turns it off again: LXI:IDEN? answers 0", inst.query("LXI:IDEN?").strip() == "0")


@CASES.case("the password page: its delay, concurrent verdicts, no password in a page")
def password(bench):
    bench.visa()
    start = time.monotonic()
    status, _, body = post(bench, "/password.html", {"EnterPass": "wrong"})
    took = (time.monotonic() - start) * float(TEST_CLOCK_PACE)
    check("a wrong entry is answered after 2 s of the instrument's clock", took >= 1.9 and verdict(body) == "wrong", took)
    check("an entry differing in case is wrong", verdict(post(bench, "/password.html", {"EnterPass": "Lorimex"})[2]) == "wrong")
    check("a GET with the right entry is a plain request",
          verdict(request(bench, "GET", "/password.html?EnterPass=" + PASSWORD)[2]) == "none")
    results = {}

    def one(k):
        entry = PASSWORD if k % 2 == 0 else PASSWORD + "X"
        results[k] = verdict(post(bench, "/password.html", {"EnterPass": entry})[2])

    # Fewer than the server's 16 request slots: beyond them a new connection
    # takes the place of one still sending its request, or is answered busy,
    # which a loaded host's slow client threads would meet.
    posts = 12
    threads = [threading.Thread(target=one, args=(k,)) for k in range(posts)]
    for t in threads:
        t.start()
    for t in threads:
        t.join(120)
    check(f"{posts} concurrent posts, each its own verdict",
          all(results.get(k) == ("ok" if k % 2 == 0 else "wrong") for k in range(posts)), results)
    for url in ("/password.html", "/status.html", "/modify_config.html", "/view_config.html", "/home.html"):
        check(f"{url} carries no password", PASSWORD.encode() not in post(bench, url, {"Dummy": "1"})[2])


@CASES.case("configuration: save, a bad host name, the default name, escaping, renew")
def configuration(bench):
    inst = bench.visa()
    save = {"EnterPass": PASSWORD, "Save": " Save ", "FriendlyName": "Bench 3", "hostName": "bench3",
            "KeepAliveSetting": "1", "KeepAliveTime": "600"}
    status, _, body = post(bench, "/modify_config.html", save)
    check("Save answers the form", b'name="conf"' in body, body[-300:])
    view = request(bench, "GET", "/view_config.html")[2].decode("latin-1")
    for shown in ("Bench 3", "TCP Keep Alive Time:", "600"):
        check(f"view_config shows {shown}", shown in view, view[-1500:])
    for bad in ("bad--name", "1abc", "averyveryverylonghostname", "10.0.0.1"):
        post(bench, "/modify_config.html", {"EnterPass": PASSWORD, "Save": " Save ", "hostName": bad})
        check(f"host name {bad!r} is not applied", "bad" not in inst.query("SYST:COMM:LAN:HNAM?") and
              bad not in request(bench, "GET", "/modify_config.html?Dummy=1")[2].decode("latin-1").split("DNS Hostname")[1][:200])
    post(bench, "/modify_config.html", {"EnterPass": "nope", "Save": " Save ", "FriendlyName": "Unsaved"})
    check("a wrong EnterPass saves nothing", "Unsaved" not in request(bench, "GET", "/view_config.html")[2].decode("latin-1"))
    script = '"><script>alert(1)</script>'
    post(bench, "/modify_config.html", {"EnterPass": PASSWORD, "Save": " Save ", "FriendlyName": script})
    home = request(bench, "GET", "/home.html")[2].decode("latin-1")
    check("a script in the name shows as text", "<script>alert(1)" not in home and
          "&quot;&gt;&lt;script&gt;alert(1)&lt;/script&gt;" in home, home[-2000:])
    post(bench, "/modify_config.html", {"EnterPass": PASSWORD, "Save": " Save ", "FriendlyName": ""})
    serial = inst.query("*IDN?").split(",")[2].strip()
    view = request(bench, "GET", "/view_config.html")[2].decode("latin-1")
    check("an emptied name stores the default", f"Corvane K2204A ({serial})" in view, view[-1200:])
    both = post(bench, "/modify_config.html", {"EnterPass": PASSWORD, "Save": " Save ", "Reboot": "Reboot",
                                               "FriendlyName": "Bench 3"})[2]
    check("Save with Reboot saves", "Bench 3" in request(bench, "GET", "/view_config.html")[2].decode("latin-1"))
    check("and does not reboot", b"Rebooting your" not in both and inst.query("*OPC?").strip().lstrip("+") == "1")
    since = len(bench.fw.text())
    renew = post(bench, "/modify_config.html", {"EnterPass": PASSWORD, "Apply": " Renew LAN Settings "})[2]
    check("Renew gives the applying notice", b"Applying LAN settings to the" in renew, renew[:300])
    check("and the network restarts", bench.fw.wait_for_line(RESTARTED, 120, since))
    bench.recover()   # the restart ends the SCPI sessions
    again = post(bench, "/modify_config.html", {"Dummy": "1"})[2]
    check("once", b"Applying LAN settings" not in again and b'name="conf"' in again)


@CASES.case("reboot: refused without the password, done with it, settings and a new password kept")
def reboot(bench):
    inst = bench.visa()
    for what, method, path, fields in (
            ("no EnterPass", "POST", "/status.html", {"Reboot": "Reboot"}),
            ("a wrong EnterPass", "POST", "/status.html", {"Reboot": "Reboot", "EnterPass": "wrong"}),
            ("a case-changed EnterPass", "POST", "/status.html", {"Reboot": "Reboot", "EnterPass": PASSWORD.upper()}),
            ("the right one in a GET", "GET", f"/status.html?Reboot=Reboot&EnterPass={PASSWORD}", None),
            ("Reboot on the modify page in a GET", "GET", f"/modify_config.html?Reboot=x&EnterPass={PASSWORD}", None)):
        body = (post(bench, path, fields) if method == "POST" else request(bench, "GET", path))[2]
        check(f"{what}: no rebooting notice", b"Rebooting your" not in body, body[:200])
        check(f"{what}: the instrument answers", inst.query("*OPC?").strip().lstrip("+") == "1")
    change = {"EnterPass": PASSWORD, "Save": " Save ", "passOld": PASSWORD, "pass1": "newpass", "pass2": "newpass"}
    body = post(bench, "/modify_config.html", change)[2]
    check("the password change raises no alert", b"alert(\"The" not in body, body[-600:])
    since = len(bench.fw.text())
    body = post(bench, "/status.html", {"Reboot": "Reboot", "EnterPass": "newpass"})[2]
    check("the right password: the rebooting notice", b"Rebooting your" in body, body[:300])
    closed(inst)   # the reboot ends the session, at once or at its next query
    bench.recover()
    check("duofw restarts", restarted(bench.fw, since), bench.fw.text()[since:][-2000:])
    inst = bench.visa()
    check("and answers *IDN?", "K2204A" in inst.query("*IDN?"))
    check("SYST:COMM:LAN:HNAM? answers bench3", inst.query("SYST:COMM:LAN:HNAM?").strip().strip('"') == "bench3")
    check("the new password is taken", verdict(post(bench, "/password.html", {"EnterPass": "newpass"})[2]) == "ok")
    check("the old one is refused", verdict(post(bench, "/password.html", {"EnterPass": PASSWORD})[2]) == "wrong")


if __name__ == "__main__":
    sys.exit(CASES.main(lambda program, options: Bench(program, ports=(RAW, HTTP), shell=True,
                                                       files={"sensors.conf": KESTO}, heads="A")))
