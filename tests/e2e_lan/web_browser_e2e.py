#!/usr/bin/python3
"""The web pages in headless Chromium at 1024 x 768, over its DevTools
protocol (tests/support/chromium.py).

    web_browser_e2e.py DUOFW

Starts DUOFW with its target shell and a kesto head on A; SCPI over PyVISA.
  - /index.html: the frames "top", "navigation", "content" on top.html,
    navigation.html and home.html, and the frame set's title;
  - the welcome page shows the serial number and the address SCPI reports;
  - status.html opened on its own loads index.html;
  - the navigation bar marks the tab of the page in the content frame;
  - the password window, from the configuration page: a wrong entry
    alerts, the right one leads to the modify page, whose CheckFields
    alerts on 0.0.0.0 and 300.1.1.1 and sends nothing; the window's text
    never carries the password;
  - the modify form's answer alerts on a wrong old password, a missing new
    one and two that differ;
  - the virtual front panel: after the password window the System key
    changes the page's screen image as DIAG:DISP:BMP? shows it;
  - the panel of a meter an SCPI client made remote: the page says so; its
    System key is refused at once, twice over, and leaves the screen; keys
    clicked in one go (a double click, a run of keys) each reach the meter
    in order and are refused; its
    Local key makes the meter local (the shell's SocketsRemoteIsRemote), the
    page's note goes, and the Display key is taken again;
  - a page of another origin (a server of the test's own on 127.0.0.2)
    posting the configuration form with the factory password, or the
    reboot form, is answered 403 and changes nothing; the same form posted
    from the instrument's own page saves the description;
  - the identification indicator: another origin's page loading
    home.html?IdentifyOn=1 as an image, or posting the welcome form, leaves
    it off; the welcome page's button turns it on (LXI:IDEN? 1, the page
    then offering Off) and off again;
  - descriptions that would end a script or a quoted script value show on
    the configuration pages as text and run nothing, and the modify form's
    script still runs;
Each page and the password window is kept as a screenshot (in
DUO_SCREENSHOTS, by default web_screenshots/ beside DUOFW, in the build
folder).
Exit 77 without Chromium, unless CI=true.
"""
import html
import http.server
import io
import os
import re
import sys
import threading
import urllib.parse
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from chromium import Chromium  # noqa: E402
from duo_e2e.bench import Bench  # noqa: E402
from duo_e2e.cases import Cases, check  # noqa: E402
from duo_e2e.instrument import RAW, STARTED  # noqa: E402
from duo_e2e.scpi import block, pillow_or_skip, visa_or_skip  # noqa: E402

visa_or_skip()
Image = pillow_or_skip()

CASES = Cases()
HTTP = 80
PASSWORD = "lorimex"   # the factory web password (src/lan/data/lan_factory.conf)
KESTO = "[A]\nhead = kesto\npower = -10\nfrequency = 50e6\n[B]\nhead = none\n"
state = {}


def browser():
    if "browser" not in state:
        state["browser"] = Chromium.start_or_skip()
        state["page"] = state["browser"].new_page(1024, 768)
    return state["browser"], state["page"]


def url(bench, path):
    return f"http://127.0.0.1:{bench.port(HTTP)}/{path}"


def shots_folder():
    """DUO_SCREENSHOTS, else web_screenshots/ beside the built duofw (the
    script's first argument): the build folder's, wherever it is run from."""
    return os.environ.get("DUO_SCREENSHOTS") or os.path.join(os.path.dirname(os.path.abspath(sys.argv[1])),
                                                             "web_screenshots")


def shot(page, name):
    folder = shots_folder()
    os.makedirs(folder, exist_ok=True)
    return page.screenshot(os.path.join(folder, name + ".png"))


def content(expression):
    return f"(function () {{ var d = frames['content'].document; return {expression}; }})()"


def content_loaded(page, name):
    return page.until(content(f"d.readyState == 'complete' && d.location.pathname == '/{name}'"))


def rgb(data):
    image = Image.open(io.BytesIO(data))
    image.load()
    return list(image.convert("RGB").getdata())


# A checksum of the pixels of the remote panel's screen image, as the page
# draws it (RGBA), and the same over an image's RGB pixels.
SCREEN_SUM = ("(function () { var i = frames['content'].document.getElementById('screen'); "
              "if (!i.complete || i.naturalWidth != 320) return -1; var c = document.createElement('canvas'); "
              "c.width = 320; c.height = 240; var g = c.getContext('2d'); g.drawImage(i, 0, 0); "
              "var d = g.getImageData(0, 0, 320, 240).data, s = 0; "
              "for (var k = 0; k < d.length; k++) s = (s * 31 + d[k]) | 0; return s; })()")


def checksum(pixels):
    s = 0
    for p in pixels:
        for v in (p[0], p[1], p[2], 255):
            s = (s * 31 + v) & 0xFFFFFFFF
    return s - (1 << 32) if s >= 1 << 31 else s


@CASES.case("the frame set, the welcome page, CheckFrames and the tabs")
def frames(bench):
    inst = bench.visa()
    _, page = browser()
    page.go(url(bench, "index.html"))
    title = page.eval("document.querySelector('title').textContent")
    check("the title", title == "LXI - Corvane Technologies - K2204A -  Jvk Series Power Meter", title)
    found = page.eval("Array.prototype.map.call(document.getElementsByTagName('frame'), "
                      "function (f) { return f.name + '=' + f.getAttribute('src'); }).join(' ')")
    check("frames top, navigation, content", found == "top=top.html navigation=navigation.html content=home.html", found)
    check("the welcome page loads", content_loaded(page, "home.html"))
    shot(page, "index")
    text = page.eval(content("d.getElementById('info').innerText"))
    serial = inst.query("*IDN?").split(",")[2].strip()
    address = inst.query("SYST:COMM:LAN:CURR:ADDR?").strip().strip('"')
    check("the welcome page shows the serial SCPI reports", serial in text, (serial, text))
    check("and the address", f"TCPIP::{address}::inst0::INSTR" in text, (address, text))
    page.go(url(bench, "status.html"))
    check("status.html on its own loads index.html", page.until("location.pathname == '/index.html'"),
          page.eval("location.href"))
    check("with its frames", content_loaded(page, "home.html"))
    page.eval("frames['content'].location = 'status.html'")
    check("the status page in the content frame", content_loaded(page, "status.html"))
    nav = "document.getElementsByName('navigation')[0].contentDocument"
    page.eval("document.getElementsByName('navigation')[0].src = 'navigation.html', 1")
    check("the navigation bar marks the status tab, and the welcome tab no more",
          page.until(f"{nav}.readyState == 'complete' && /status-down.gif$/.test({nav}.images['status'].src) && "
                     f"/welcome.gif$/.test({nav}.images['welcome'].src)"))
    shot(page, "status")
    for name in ("view_config.html", "get_data.html", "help/help.html"):
        page.eval(f"frames['content'].location = '{name}', 1")
        check(f"{name} in the content frame", content_loaded(page, name))
        shot(page, name.replace("/", "_").replace(".html", ""))
    page.go(url(bench, "index.html"))


def password_window(browser_, page, opener_expression, entry, name):
    """Opens the password window from the content page and submits `entry`;
    the window's page."""
    browser_.forget_events()
    page.eval(content(opener_expression))
    window = browser_.wait_page(lambda u: u.endswith("/password.html"))
    window.until("document.readyState == 'complete' && document.passForm != null")
    check(f"{name}: the window's text carries no password", PASSWORD not in window.eval("document.documentElement.outerHTML"))
    shot(window, name)
    window.eval(f"document.passForm.EnterPass.value = '{entry}'; document.passForm.Submit.click(); 1")
    return window


@CASES.case("the password window and the modify page's checks")
def password(bench):
    browser_, page = browser()
    page.go(url(bench, "index.html"))
    page.eval("frames['content'].location = 'view_config.html'")
    check("the configuration page", content_loaded(page, "view_config.html"))
    shot(page, "view_config")
    window = password_window(browser_, page, "d.curconf.Conf.click()", "wrong", "password_window")
    message = window.dialog()
    check("a wrong entry alerts", message == "Password not correct. Please re-submit or Cancel", message)
    shot(window, "password_wrong")
    window.until("document.readyState == 'complete'")
    window.eval(f"document.passForm.EnterPass.value = '{PASSWORD}'; document.passForm.Submit.click(); 1")
    check("the right one closes the window", browser_.page_closed(window.target_id))
    check("and leads to the modify page's form", page.until(content("d.location.pathname == '/modify_config.html' "
                                                                    "&& d.conf && d.conf.ipAddress != null"), 60))
    shot(page, "modify_config")
    check("the frame set keeps the entry in memory", page.eval("webEntry") == PASSWORD)
    for address in ("0.0.0.0", "300.1.1.1"):
        page.eval(content(f"(d.conf.ipAddress.value = '{address}', 1)"))
        page.later("frames['content'].document.conf.Save.click()")
        message = page.dialog()
        check(f"CheckFields alerts on {address}", message.startswith("IP Address: " + address), message)
    check("and sends nothing", page.eval(content("d.conf.ContinueOn.value")) == "False")


# Old, new and confirmed password typed into the modify form, and the alert
# the answer raises; none of them changes the password.
PASSWORD_ALERTS = (
    ("wrong", "nw1", "nw1", "The entered Old Password was incorrect.  The password has not been changed."),
    (PASSWORD, "", "nw2", "You must enter and confirm the new password.  The password has not been changed."),
    (PASSWORD, "nw3", "nw4", "The given new passwords do not match.  The password has not been changed."),
)


@CASES.case("the modify form's password alerts")
def password_alerts(bench):
    # The form shows the name in use, which is the address until one is
    # known: it is saved back as the setting holds it.
    host = bench.visa().query("SYST:COMM:LAN:HNAM?").strip().strip('"')
    _, page = browser()
    page.go(url(bench, "index.html"))
    page.eval(f"webEntry = '{PASSWORD}', 1")   # as the password window leaves it
    form_ready = content("!d.seen && d.location.pathname == '/modify_config.html' && d.readyState == 'complete' && "
                         "d.conf.ContinueOn.value == 'False'")
    for old, new, confirmed, alert in PASSWORD_ALERTS:
        page.eval("frames['content'].document.seen = true, frames['content'].location = 'modify_config.html', 1")
        check("the modify form", page.until(form_ready, 60))
        page.eval(content(f"(d.conf.passOld.value = '{old}', d.conf.pass1.value = '{new}', "
                          f"d.conf.pass2.value = '{confirmed}', d.conf.hostName.value = '{host}', 1)"))
        page.later("frames['content'].document.conf.Save.click()")
        question = page.dialog()
        check(f"{old}/{new}/{confirmed}: Save asks first", question.startswith("Do you wish to save"), question)
        message = page.dialog(60)
        check(f"{old}/{new}/{confirmed}: the answer alerts", message == alert, message)
        check(f"{old}/{new}/{confirmed}: and the form is back", page.until(form_ready, 60))
        page.eval(content("(d.seen = true, 1)"))
    check("the password is kept", page.eval("webEntry") == PASSWORD)
    check("and the host name", bench.visa().query("SYST:COMM:LAN:HNAM?").strip().strip('"') == host)


@CASES.case("the virtual front panel's System key")
def front_panel(bench):
    inst = bench.visa()
    browser_, page = browser()
    page.go(url(bench, "index.html"))
    page.eval("frames['content'].location = 'main.html'")
    check("the remote panel page", content_loaded(page, "main.html"))
    check("with the screen", page.until(content("d.getElementById('screen').complete && "
                                                "d.getElementById('screen').naturalWidth == 320")))
    shot(page, "main")
    window = password_window(browser_, page, "(d.getElementById('key68').click(), 1)", PASSWORD, "panel_password")
    check("the window closes with the token", browser_.page_closed(window.target_id))
    check("the panel holds a token", page.until(content("frames['content'].token.length == 32")))
    bench.fw.type_line("SocketsRemoteGoToLocal")   # the PyVISA session keeps the panel remote
    old = rgb(urllib.request.urlopen(url(bench, "display.bmp"), timeout=30).read())
    page.eval(content("(d.getElementById('key68').click(), 1)"))
    changed = page.until(f"{SCREEN_SUM} != {checksum(old)}", 2)
    check("the page's screen changes within 2 s", changed)
    same = False
    for _ in range(5):
        shown = page.eval(SCREEN_SUM)
        if shown == checksum(rgb(block(inst, "DIAG:DISP:BMP?"))):
            same = True
            break
        page.until(f"{SCREEN_SUM} != {shown}", 2)
    check("as DIAG:DISP:BMP? shows it", same)
    shot(page, "main_system")


def sockets_remote(bench):
    """What the shell's SocketsRemoteIsRemote prints now: 1 remote, 0 local."""
    since = len(bench.fw.text())
    bench.fw.type_line("SocketsRemoteIsRemote")
    if not bench.fw.wait_for_line("SocketsRemoteIsRemote(): remote=", 30, since):
        return None
    found = re.search(r"SocketsRemoteIsRemote\(\): remote=(\d)", bench.fw.text()[since:])
    return int(found.group(1)) if found else None


def note_shown(page, shown):
    state = "''" if shown else "'none'"
    return page.until(content(f"d.getElementById('remoteNote') != null && "
                              f"d.getElementById('remoteNote').style.display == {state}"))


# Keys clicked faster than their answers come: the same key twice (a
# double click) and a run of different keys.
BURSTS = ((68, 68), (72, 68, 72, 68))


def keys_refused(bench, codes, since):
    """True once duofw has logged each key of `codes` refused, in that order, after `since`."""
    for code in codes:
        line = f"key {code} refused"
        if not bench.fw.wait_for_line(line, 30, since):
            return False
        since = bench.fw.text().find(line, since) + len(line)
    return True


@CASES.case("the virtual front panel of a meter made remote")
def remote_panel(bench):
    inst = bench.visa()
    browser_, page = browser()
    page.go(url(bench, "index.html"))
    page.eval("frames['content'].location = 'main.html'")
    check("the remote panel page", content_loaded(page, "main.html"))
    window = password_window(browser_, page, "(d.getElementById('key68').click(), 1)", PASSWORD, "remote_password")
    check("the window closes with the token", browser_.page_closed(window.target_id))
    check("the panel holds a token", page.until(content("frames['content'].token.length == 32")))
    inst.query("*IDN?")
    check("an SCPI client has made the meter remote", sockets_remote(bench) == 1)
    check("the page says the meter is remote", note_shown(page, True))
    shot(page, "main_remote")
    before = checksum(rgb(block(inst, "DIAG:DISP:BMP?")))
    since = len(bench.fw.text())
    for n in (1, 2):
        page.eval(content("(d.getElementById('key68').click(), 1)"))
        check(f"System, press {n}: refused at once",
              bench.fw.wait_for_line("key 68 refused", 30, since), bench.fw.text()[since:][-800:])
        since = bench.fw.text().find("key 68 refused", since) + 1 or len(bench.fw.text())
    for burst in BURSTS:
        since = len(bench.fw.text())
        page.eval(content("(" + ", ".join(f"d.getElementById('key{k}').click()" for k in burst) + ", 1)"))
        check(f"keys {burst} clicked in one go: each reaches the meter, in order, and is refused",
              keys_refused(bench, burst, since), bench.fw.text()[since:][-800:])
    check("no key waits in the fifo to block the next", "keycode_fifo full" not in bench.fw.text())
    check("the screen is left as it was", checksum(rgb(block(inst, "DIAG:DISP:BMP?"))) == before)
    page.eval(content("(d.getElementById('key65').click(), 1)"))
    local = False
    for _ in range(30):
        local = sockets_remote(bench) == 0
        if local:
            break
    check("the page's Local makes the meter local", local)
    check("and the page's note goes", note_shown(page, False))
    shot(page, "main_local")
    # The screen read over HTTP: an SCPI query would make the meter remote again.
    local_screen = checksum(rgb(urllib.request.urlopen(url(bench, "display.bmp"), timeout=30).read()))
    check("the page shows the local screen", page.until(f"{SCREEN_SUM} == {local_screen}", 10))
    page.eval(content("(d.getElementById('key72').click(), 1)"))
    check("Display is taken again: the page's screen changes", page.until(f"{SCREEN_SUM} != {local_screen}", 10))
    check("and the meter stays local", sockets_remote(bench) == 0)
    shot(page, "main_local_display")
    inst.query("*IDN?")   # the session's next message makes the meter remote again


class AttackerPage(http.server.BaseHTTPRequestHandler):
    """A page of another origin: one form, posted on load to the instrument,
    or a page of its own."""
    form = b""

    def do_GET(self):
        self.send_response(200)
        self.send_header("Content-Type", "text/html")
        self.end_headers()
        self.wfile.write(self.form)

    def log_message(self, *args):
        pass


def attacker(action, fields):
    inputs = "".join(f'<input type="hidden" name="{k}" value="{html.escape(v)}">' for k, v in fields.items())
    return attacker_page(f'<html><body><form id="f" method="post" action="{action}">{inputs}</form>'
                         '<script>document.getElementById("f").submit()</script></body></html>')


def attacker_page(text):
    AttackerPage.form = text.encode()
    server = http.server.ThreadingHTTPServer(("127.0.0.2", 0), AttackerPage)
    # A connection the browser opens ahead and leaves idle holds neither the
    # server's shutdown nor its close.
    server.daemon_threads, server.block_on_close = True, False
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def description(bench):
    view = urllib.request.urlopen(url(bench, "view_config.html"), timeout=30).read().decode("latin-1")
    found = re.search(r"Description:</td><td class=\"data\d\" width=\"50%\">(.*?)</td>", view)
    return html.unescape(found.group(1)) if found else None


@CASES.case("forms posted from a page of another origin")
def other_origin(bench):
    browser_, page = browser()
    kept = description(bench)
    check("the description is shown", kept is not None)
    since = len(bench.fw.text())
    for name, path, fields in (
            ("the configuration form", "modify_config.html",
             {"EnterPass": PASSWORD, "Save": " Save ", "FriendlyName": "Taken over"}),
            ("the reboot form", "status.html", {"Reboot": "Reboot", "EnterPass": PASSWORD})):
        server = attacker(url(bench, path), fields)
        try:
            browser_.forget_events()   # the load a navigation waits for is its own
            page.go(f"http://127.0.0.2:{server.server_address[1]}/attack.html")
            check(f"{name}: the other origin's post is answered 403",
                  page.until(f"location.href == '{url(bench, path)}' && document.body && "
                             "document.body.innerText.indexOf('403 Forbidden') >= 0"),
                  page.eval("location.href + ' ' + (document.body ? document.body.innerText : '')"))
            shot(page, "other_origin_" + path.replace(".html", ""))
        finally:
            server.shutdown()
            server.server_close()
    check("the description is unchanged", description(bench) == kept, description(bench))
    check("nothing reboots", "status page: Reboot" not in bench.fw.text()[since:] and
          "Reboot : " not in bench.fw.text()[since:])
    own = kept + " (own)"
    for text in (own, kept):
        browser_.forget_events()
        page.go(url(bench, "view_config.html"))
        browser_.forget_events()
        page.later("(function () { var f = document.createElement('form'); f.method = 'post'; "
                   "f.action = 'modify_config.html'; "
                   f"var v = {{EnterPass: '{PASSWORD}', Save: ' Save ', FriendlyName: {text!r}}}; "
                   "for (var k in v) { var i = document.createElement('input'); i.type = 'hidden'; i.name = k; "
                   "i.value = v[k]; f.appendChild(i); } document.body.appendChild(f); f.submit(); })()")
        page.wait_loaded()   # the form's answer (which then loads the frame set, being outside it)
        check(f"the instrument's own page saves {text!r}, as view_config shows", description(bench) == text,
              description(bench))
    page.go(url(bench, "index.html"))


def identify_button(page):
    """The welcome page's identify button in the content frame: (value, text), or None."""
    return page.eval(content("d.getElementById('identify') ? d.getElementById('identify').value + ' ' + "
                             "d.getElementById('identify').textContent : ''"))


@CASES.case("identification: the welcome page's button, not another origin's image")
def identification(bench):
    inst = bench.visa()
    browser_, page = browser()
    # Another origin's page that loads the switch's old address as an image,
    # and one that posts the welcome page's form.
    server = attacker_page(f'<html><body><img id="i" src="{url(bench, "home.html?IdentifyOn=1")}" '
                           'onload="done = 1" onerror="done = 1"></body></html>')
    try:
        browser_.forget_events()
        page.go(f"http://127.0.0.2:{server.server_address[1]}/attack.html")
        check("another origin's image of home.html?IdentifyOn=1 is loaded", page.until("window.done == 1"))
        shot(page, "other_origin_identify_image")
    finally:
        server.shutdown()
        server.server_close()
    check("and leaves the indicator off: LXI:IDEN? answers 0", inst.query("LXI:IDEN?").strip() == "0")
    server = attacker(url(bench, "home.html"), {"IdentifyOn": "1"})
    try:
        browser_.forget_events()
        page.go(f"http://127.0.0.2:{server.server_address[1]}/attack.html")
        check("another origin's post of the welcome form is answered 403",
              page.until(f"location.href == '{url(bench, 'home.html')}' && document.body && "
                         "document.body.innerText.indexOf('403 Forbidden') >= 0"))
    finally:
        server.shutdown()
        server.server_close()
    check("and leaves it off", inst.query("LXI:IDEN?").strip() == "0")
    page.go(url(bench, "index.html"))
    check("the welcome page", content_loaded(page, "home.html"))
    check("offers to turn it on", identify_button(page) == "1 Turn On Front Panel Identification Indicator",
          identify_button(page))
    for value, word, state in (("0", "Off", "1"), ("1", "On", "0")):
        page.eval(content("(d.seen = true, d.getElementById('identify').click(), 1)"))
        check(f"the button posts the page, which comes back offering {word}",
              page.until(content("!d.seen && d.readyState == 'complete' && d.getElementById('identify') != null && "
                                 f"d.getElementById('identify').value == '{value}'")), identify_button(page))
        check(f"LXI:IDEN? answers {state}", inst.query("LXI:IDEN?").strip() == state)
        if state == "1":
            shot(page, "home_identifying")
    shot(page, "home")


def save_description(bench, text):
    """Saves the description as the instrument's own page would post it."""
    body = urllib.parse.urlencode({"EnterPass": PASSWORD, "Save": " Save ", "FriendlyName": text}).encode()
    request = urllib.request.Request(url(bench, "modify_config.html"), data=body,
                                     headers={"Origin": url(bench, "")[:-1]})
    urllib.request.urlopen(request, timeout=30).read()


# Descriptions that would end a page's script, or a quoted value in it,
# were they written unescaped; each sets `broken` if it ran.
HOSTILE = ("</script><script>broken=1</script>", "\";broken=2;//'+(broken=3)+'", "\\\";broken=4;//-->")


@CASES.case("a hostile description on the configuration pages")
def hostile_description(bench):
    browser_, page = browser()
    kept = description(bench)
    for text in HOSTILE:
        save_description(bench, text)
        check(f"{text!r} is saved", description(bench) == text, description(bench))
        page.go(url(bench, "index.html"))
        page.eval("frames['content'].location = 'view_config.html', 1")
        check(f"{text!r}: view_config loads", content_loaded(page, "view_config.html"))
        shown = page.eval(content("d.getElementById('current').innerText"))
        check(f"{text!r}: view_config shows it as text, and runs nothing of it",
              text in shown and page.eval(content("typeof frames['content'].broken")) == "undefined", shown)
        page.eval("frames['content'].location = 'modify_config.html', 1")
        check(f"{text!r}: the modify form loads and its script runs",
              page.until(content("d.location.pathname == '/modify_config.html' && d.conf != null && "
                                 "d.readyState == 'complete' && d.conf.ContinueOn.value == 'False'"), 60))
        check(f"{text!r}: the form holds it as its value, and runs nothing of it",
              page.eval(content("d.conf.FriendlyName.value")) == text and
              page.eval(content("typeof frames['content'].broken")) == "undefined",
              page.eval(content("d.conf.FriendlyName.value")))
    shot(page, "modify_config_hostile")
    save_description(bench, kept)
    check("the description is put back", description(bench) == kept, description(bench))
    page.go(url(bench, "index.html"))


@CASES.case("a reboot from the status page through the password window")
def reboot(bench):
    inst = bench.visa()
    browser_, page = browser()
    page.go(url(bench, "index.html"))
    page.eval("frames['content'].location = 'status.html', 1")
    check("the status page", content_loaded(page, "status.html"))
    window = password_window(browser_, page, "(d.PwdReboot.PwdCheck.click(), 1)", "wrong", "reboot_password")
    message = window.dialog()
    check("a wrong entry alerts", message == "Password not correct. Please re-submit or Cancel", message)
    window.until("document.readyState == 'complete'")
    since = len(bench.fw.text())
    window.eval(f"document.passForm.EnterPass.value = '{PASSWORD}'; document.passForm.Submit.click(); 1")
    check("the right one closes the window", browser_.page_closed(window.target_id))
    check("the rebooting notice", page.until(content("d.title.indexOf('Rebooting the') == 0"), 60))
    shot(page, "rebooting")
    check("duofw restarts", bench.fw.wait_for_line(STARTED, 120, since), bench.fw.text()[since:][-2000:])
    try:
        inst.close()
    except Exception:  # noqa: BLE001  (the session the reboot cut)
        pass
    bench.recover()
    answer = ""
    for _ in range(3):
        try:
            answer = bench.visa().query("*IDN?")
            break
        except Exception as e:  # noqa: BLE001  (a session opened while the network restarts)
            answer = repr(e)
            bench.recover()
    check("and answers *IDN?", "K2204A" in answer, answer)


if __name__ == "__main__":
    code = CASES.main(lambda program, options: Bench(program, ports=(RAW, HTTP), shell=True,
                                                     files={"sensors.conf": KESTO}, heads="A"))
    if "browser" in state:
        state["browser"].close()
    sys.exit(code)
