"""Headless Chromium driven over its DevTools protocol on a pipe
(--remote-debugging-pipe), with the standard library only.

    browser = Chromium.start_or_skip()      # exit 77 without chromium (fails under CI=true)
    page = browser.new_page(1024, 768)
    page.go("http://127.0.0.1:8080/index.html")
    page.eval("document.title")
    page.screenshot("/tmp/index.png")
    popup = browser.wait_page(lambda url: "password.html" in url)
    browser.close()

Commands and events are NUL-ended JSON messages; a page is a target
attached with its own session (flat mode).  Every wait has a guard and
returns on the event it waits for.
"""
import base64
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

CHROMIUM = "/usr/bin/chromium"


class Chromium:
    @staticmethod
    def start_or_skip():
        if not os.path.exists(CHROMIUM):
            print("chromium is not installed (scripts/deps.sh installs it)")
            sys.exit(1 if os.environ.get("CI") == "true" else 77)
        return Chromium()

    def __init__(self):
        self.profile = tempfile.mkdtemp(prefix="duo-chromium-")
        to_browser_r, self.to_browser = os.pipe()
        self.from_browser, from_browser_w = os.pipe()
        args = [CHROMIUM, "--headless=new", "--remote-debugging-pipe", "--disable-gpu", "--no-first-run",
                "--no-default-browser-check", "--disable-extensions", "--disable-popup-blocking",
                "--user-data-dir=" + self.profile, "about:blank"]
        if os.geteuid() == 0:
            args.insert(1, "--no-sandbox")   # the sandbox refuses to run as root

        def child_fds():
            # The browser reads commands on fd 3 and writes answers on fd 4.
            read_end, write_end = os.dup(to_browser_r), os.dup(from_browser_w)
            os.dup2(read_end, 3)
            os.dup2(write_end, 4)

        self.proc = subprocess.Popen(args, preexec_fn=child_fds, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL, close_fds=False)
        os.close(to_browser_r)
        os.close(from_browser_w)
        self.next_id = 0
        self.lock = threading.Lock()
        self.cond = threading.Condition(self.lock)
        self.replies = {}
        self.events = []
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        self.send("Target.setDiscoverTargets", {"discover": True})

    def _read(self):
        buffer = b""
        while True:
            chunk = os.read(self.from_browser, 65536)
            if not chunk:
                break
            buffer += chunk
            while b"\0" in buffer:
                message, buffer = buffer.split(b"\0", 1)
                data = json.loads(message)
                with self.cond:
                    if "id" in data:
                        self.replies[data["id"]] = data
                    else:
                        self.events.append(data)
                    self.cond.notify_all()

    def send(self, method, params=None, session=None, guard=60):
        with self.cond:
            self.next_id += 1
            ident = self.next_id
        message = {"id": ident, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        os.write(self.to_browser, json.dumps(message).encode() + b"\0")
        deadline = time.monotonic() + guard
        with self.cond:
            while ident not in self.replies:
                left = deadline - time.monotonic()
                if left <= 0:
                    raise TimeoutError(method)
                self.cond.wait(left)
            reply = self.replies.pop(ident)
        if "error" in reply:
            raise RuntimeError(f"{method}: {reply['error']}")
        return reply.get("result", {})

    def wait_event(self, match, guard=60):
        """The first event (past or coming) for which match(event) holds; it is consumed."""
        deadline = time.monotonic() + guard
        with self.cond:
            while True:
                for i, e in enumerate(self.events):
                    if match(e):
                        return self.events.pop(i)
                left = deadline - time.monotonic()
                if left <= 0:
                    raise TimeoutError("event")
                self.cond.wait(left)

    def forget_events(self):
        """Drops the events received so far (a wait then sees only later ones)."""
        with self.cond:
            self.events.clear()

    def new_page(self, width, height):
        target = self.send("Target.createTarget", {"url": "about:blank"})
        return self.attach(target["targetId"], width, height)

    def attach(self, target_id, width=None, height=None):
        session = self.send("Target.attachToTarget", {"targetId": target_id, "flatten": True})["sessionId"]
        page = Page(self, session, target_id)
        page.send("Page.enable")
        page.send("Runtime.enable")
        if width:
            page.send("Emulation.setDeviceMetricsOverride",
                      {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": False})
        return page

    def wait_page(self, url_match, guard=60):
        """A page target (a window a page opened) whose address matches, attached."""
        event = self.wait_event(lambda e: e.get("method") in ("Target.targetCreated", "Target.targetInfoChanged")
                                and e["params"]["targetInfo"]["type"] == "page"
                                and url_match(e["params"]["targetInfo"]["url"]), guard)
        return self.attach(event["params"]["targetInfo"]["targetId"])

    def page_closed(self, target_id, guard=60):
        try:
            self.wait_event(lambda e: e.get("method") == "Target.targetDestroyed"
                            and e["params"]["targetId"] == target_id, guard)
            return True
        except TimeoutError:
            return False

    def close(self):
        try:
            self.send("Browser.close", guard=10)
        except (TimeoutError, RuntimeError, OSError):
            pass
        try:
            self.proc.wait(20)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        shutil.rmtree(self.profile, ignore_errors=True)


class Page:
    def __init__(self, browser, session, target_id):
        self.browser, self.session, self.target_id = browser, session, target_id
        self.dialogs = []

    def send(self, method, params=None, guard=60):
        return self.browser.send(method, params, self.session, guard)

    def go(self, url, guard=60):
        self.send("Page.navigate", {"url": url})
        self.wait_loaded(guard)

    def wait_loaded(self, guard=60):
        self.browser.wait_event(lambda e: e.get("sessionId") == self.session
                                and e.get("method") == "Page.loadEventFired", guard)

    def eval(self, expression):
        """The value of a script expression in the page (its top frame)."""
        result = self.send("Runtime.evaluate", {"expression": expression, "returnByValue": True,
                                                "awaitPromise": True})
        if "exceptionDetails" in result:
            raise RuntimeError(f"{expression}: {result['exceptionDetails'].get('text')}")
        return result["result"].get("value")

    def later(self, expression):
        """Runs the expression after the evaluation has returned (for one
        that raises a dialog, which holds the page until it is answered)."""
        self.eval("setTimeout(function () { %s; }, 0), 1" % expression)

    def until(self, expression, guard=30):
        """True once the expression is truthy in the page (checked on each of the page's animation frames)."""
        script = ("new Promise(function (done) { var end = Date.now() + %d;"
                  " (function again() { var v; try { v = (%s); } catch (e) { v = false; }"
                  " if (v || Date.now() > end) done(!!v); else requestAnimationFrame(again); })(); })"
                  % (guard * 1000, expression))
        return bool(self.eval(script))

    def dialog(self, guard=30):
        """The message of the next alert or confirm the page raises, answered with OK."""
        event = self.browser.wait_event(lambda e: e.get("sessionId") == self.session
                                        and e.get("method") == "Page.javascriptDialogOpening", guard)
        self.send("Page.handleJavaScriptDialog", {"accept": True})
        return event["params"]["message"]

    def screenshot(self, path):
        data = self.send("Page.captureScreenshot", {"format": "png"})["data"]
        with open(path, "wb") as f:
            f.write(base64.b64decode(data))
        return path
