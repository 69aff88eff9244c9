#!/usr/bin/env python3
"""Integration tests of the program under Xvfb and openbox, one test per process.

Run inside dbus-run-session: python3 shell_integration_test.py <test name>. Every test has
its own virtual display (-displayfd), its own XDG folders and its own loopback HTTP server.
"""

import http.server
import json
import os
import select
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

GALLERY_USER_AGENT = (
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/130.0.0.0 Safari/537.36 Edg/130.0.0.0 AlbumeerApp/1.0")
WAIT = 90.0
# A test whose name ends with "_under_" and one of these runs under that window manager.
WINDOW_MANAGERS = {"openbox": ["openbox", "--sm-disable"],
                   "metacity": ["metacity", "--no-composite"]}


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def wait_for(predicate, what, timeout=WAIT, interval=0.1):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure("timed out waiting for " + what)
        time.sleep(interval)


class Recorder(http.server.ThreadingHTTPServer):
    """Loopback server: records every request; /gallery* answers a small page."""

    daemon_threads = True

    def __init__(self):
        super().__init__(("127.0.0.1", 0), RecorderHandler)
        self.lock = threading.Lock()
        self.requests = []
        self.base = "http://127.0.0.1:%d" % self.server_address[1]
        threading.Thread(target=self.serve_forever, daemon=True).start()

    def record(self, entry):
        with self.lock:
            self.requests.append(entry)

    def gets(self, prefix):
        with self.lock:
            return [r for r in self.requests if r["method"] == "GET" and r["path"].startswith(prefix)]

    def report(self, name):
        with self.lock:
            for r in self.requests:
                if r["method"] == "POST" and r["path"] == "/report/" + name:
                    return json.loads(r["body"] or "null")
        return None

    def has_report(self, name):
        with self.lock:
            return any(r["method"] == "POST" and r["path"] == "/report/" + name for r in self.requests)


class RecorderHandler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def answer(self, body, content_type, cookie=None):
        data = body.encode()
        self.send_response(200)
        if cookie:
            self.send_header("Set-Cookie", cookie)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(data)))
        self.send_header("Access-Control-Allow-Origin", "*")
        self.end_headers()
        self.wfile.write(data)

    def do_GET(self):
        self.server.record({"method": "GET", "path": self.path, "headers": dict(self.headers), "body": ""})
        cookie = None
        if self.path.startswith("/redirect-local"):
            self.send_response(302)
            self.send_header("Location", "app://localhost/index.html")
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if self.path.startswith("/login"):
            cookie = "session=kept; Max-Age=86400; Path=/"
        self.answer("<!doctype html><title>gallery</title><p>gallery</p>", "text/html", cookie)

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length).decode() if length else ""
        self.server.record({"method": "POST", "path": self.path, "headers": dict(self.headers), "body": body})
        self.answer("", "text/plain")


class Session:
    """A display with a window manager, the loopback server and, once started, the program."""

    def __init__(self, display=True, wm="openbox"):
        self.folder = tempfile.mkdtemp(prefix="albumeer-shell-")
        self.server = Recorder()
        self.processes = []
        self.program = None
        self.stdout_lines = []
        self.pongs = 0
        self.stderr_lines = []
        self.env = dict(os.environ)
        for name in ("home", "data", "cache", "config", "runtime"):
            os.makedirs(os.path.join(self.folder, name), mode=0o700)
        self.env.update({
            "HOME": os.path.join(self.folder, "home"),
            "XDG_DATA_HOME": os.path.join(self.folder, "data"),
            "XDG_CACHE_HOME": os.path.join(self.folder, "cache"),
            "XDG_CONFIG_HOME": os.path.join(self.folder, "config"),
            "XDG_RUNTIME_DIR": os.path.join(self.folder, "runtime"),
            "NO_AT_BRIDGE": "1",
        })
        self.env.pop("WAYLAND_DISPLAY", None)
        self.env.pop("DISPLAY", None)
        if display:
            self.start_display(WINDOW_MANAGERS[wm])

    def start_display(self, wm_command):
        read_end, write_end = os.pipe()
        xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1600x1000x24", "-nolisten", "tcp"],
            pass_fds=[write_end], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        self.processes.append(xvfb)
        number = b""
        deadline = time.monotonic() + WAIT
        while not number.endswith(b"\n"):
            ready, _, _ = select.select([read_end], [], [], max(0.0, deadline - time.monotonic()))
            check(ready, "Xvfb did not report its display")
            chunk = os.read(read_end, 16)
            check(chunk, "Xvfb ended before reporting its display")
            number += chunk
        os.close(read_end)
        self.env["DISPLAY"] = ":" + number.decode().strip()
        self.wm_log = os.path.join(self.folder, "wm.log")
        self.wm = None

        def wm_running():
            if "window id" in self.x(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"]):
                return True
            if self.wm is None or self.wm.poll() is not None:
                # Not started yet, or it gave up: start it (again).
                with open(self.wm_log, "a") as log:
                    self.wm = subprocess.Popen(wm_command, env=self.env, stdout=log, stderr=log)
                self.processes.append(self.wm)
            return False
        try:
            wait_for(wm_running, "the window manager", interval=0.2)
        except Failure:
            with open(self.wm_log) as log:
                raise Failure("the window manager did not start: " + log.read())

    def x(self, command):
        try:
            result = subprocess.run(command, env=self.env, capture_output=True, text=True, timeout=60)
        except subprocess.TimeoutExpired:
            return ""
        return result.stdout

    # The program.

    def start(self, program=None, extra_env=None):
        env = dict(self.env)
        env.update(extra_env or {})
        if program is None:
            program = os.environ["ALBUMEER_SHELL_TEST_PROGRAM"]
        self.program = subprocess.Popen(
            program if isinstance(program, list) else [program], env=env,
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        threading.Thread(target=self._read_stdout, daemon=True).start()
        threading.Thread(target=self._read_stderr, daemon=True).start()

    def _read_stdout(self):
        for line in self.program.stdout:
            self.stdout_lines.append(line.rstrip("\n"))
            if line.startswith("pong "):
                self.pongs += 1

    def _read_stderr(self):
        for line in self.program.stderr:
            self.stderr_lines.append(line)

    @property
    def stderr_text(self):
        # Kept as lines: appending to one growing text costs a copy per line.
        return "".join(self.stderr_lines)

    def wait_ready(self):
        wait_for(lambda: "ready" in self.stdout_lines or self.program.poll() is not None, "start-up")
        check("ready" in self.stdout_lines, "the program ended: " + self.stderr_text)
        self.wait_page("main")

    def send(self, line):
        self.program.stdin.write(line + "\n")
        self.program.stdin.flush()

    def eval(self, label, script):
        self.send("eval " + label + " " + script.replace("\n", " "))

    def wait_page(self, label):
        """Waits until the window shows its own page, fully loaded (not the blank page that
        comes before it)."""
        name = "loaded-" + label + "-" + str(time.monotonic_ns())
        prefix = "app://localhost/" if label == "main" else self.server.base + "/"
        script = ("if (location.href.startsWith(%s) && document.readyState === 'complete') "
                  "fetch(%s, {method: 'POST', mode: 'no-cors', body: 'null'})"
                  % (json.dumps(prefix), json.dumps(self.server.base + "/report/" + name)))

        def loaded():
            if self.server.has_report(name):
                return True
            self.eval(label, script)
            return False
        wait_for(loaded, "the page of window " + label, interval=0.5)

    def call(self, name, command, args_js="{}"):
        """Invokes a command from the main window's page; gives {ok: value} or {err, type}."""
        self.eval("main", "call(%s, %s, %s, %s)" % (
            json.dumps(self.server.base), json.dumps(name), json.dumps(command), args_js))
        return wait_for(lambda: self.server.has_report(name) and [self.server.report(name)],
                        "the reply to " + name)[0]

    def wait_exit(self, timeout=WAIT):
        try:
            return self.program.wait(timeout)
        except subprocess.TimeoutExpired:
            raise Failure("the program did not end")

    def alive(self):
        return self.program.poll() is None

    # Windows, by the role that carries their label.

    def windows(self, label, visible_only=True):
        command = ["xdotool", "search"] + (["--onlyvisible"] if visible_only else []) + ["--name", "^Albumeer$"]
        found = []
        for wid in self.x(command).split():
            if ('"%s"' % label) in self.x(["xprop", "-id", wid, "WM_WINDOW_ROLE"]):
                found.append(wid)
        return found

    def geometry(self, wid):
        info = {}
        for line in self.x(["xwininfo", "-id", wid]).splitlines():
            key, _, value = line.strip().partition(":")
            info[key] = value.strip()
        return (int(info["Absolute upper-left X"]), int(info["Absolute upper-left Y"]),
                int(info["Width"]), int(info["Height"]))

    def close_window(self, wid, label):
        """Asks the window manager to close the window (Alt+F4, as the title bar's button
        does) until it is no longer shown: the key reaches it only once it has the focus."""
        def closed():
            if wid not in self.windows(label):
                return True
            self.x(["xdotool", "windowactivate", "--sync", wid])
            self.x(["xdotool", "key", "--clearmodifiers", "alt+F4"])
            try:
                wait_for(lambda: wid not in self.windows(label), "the close", timeout=3)
                return True
            except Failure:
                return False
        wait_for(closed, "window %s to close" % label)

    def finish(self):
        if self.program and self.program.poll() is None:
            self.program.kill()
            self.program.wait()
        for process in reversed(self.processes):
            process.terminate()
            try:
                process.wait(10)
            except subprocess.TimeoutExpired:
                process.kill()
        self.server.shutdown()
        shutil.rmtree(self.folder, ignore_errors=True)


def open_gallery(s, path="/gallery"):
    reply = s.call("open" + str(time.monotonic_ns()), "open_gallery",
                   json.dumps({"url": s.server.base + path}))
    check(reply == {"ok": None}, "open_gallery replied %r" % (reply,))
    # The fragment stays in the browser.
    wait_for(lambda: s.server.gets(path.partition("#")[0]), "the gallery request")
    return wait_for(lambda: s.windows("gallery"), "the gallery window")[0]


def quit_with_zero(s):
    s.send("tray quit")
    code = s.wait_exit()
    check(code == 0, "exit code %r, stderr %s" % (code, s.stderr_text))


# The tests.

def starts_hidden_and_quits_with_zero(s):
    s.start()
    s.wait_ready()
    check(s.windows("main") == [], "the main window is visible at start")
    check(s.windows("gallery", visible_only=False) == [], "a gallery window exists at start")
    quit_with_zero(s)


def gallery_window_at_the_page_address_with_the_user_agent(s):
    s.start()
    s.wait_ready()
    wid = open_gallery(s, "/gallery?album=1#top")
    request = s.server.gets("/gallery?album=1")[0]
    check(request["headers"].get("User-Agent") == GALLERY_USER_AGENT,
          "user agent %r" % request["headers"].get("User-Agent"))
    width, height = s.geometry(wid)[2:]
    check((width, height) == (1280, 820), "gallery inner size %dx%d" % (width, height))
    check(s.windows("main") == [], "the main window became visible")
    # The gallery's page is the first entry of its history: nothing was loaded before it.
    s.wait_page("gallery")
    s.eval("gallery", "fetch(%s, {method: 'POST', mode: 'no-cors', body: String(history.length)})"
           % json.dumps(s.server.base + "/report/history"))
    length = wait_for(lambda: s.server.has_report("history") and [s.server.report("history")],
                      "the gallery's history length")[0]
    check(length == 1, "the gallery's history holds %r entries" % (length,))
    # Open again: the window is sent to the address (reloaded), not built again.
    reply = s.call("again", "open_gallery", json.dumps({"url": s.server.base + "/gallery2"}))
    check(reply == {"ok": None}, "second open_gallery replied %r" % (reply,))
    wait_for(lambda: s.server.gets("/gallery2"), "the navigation")
    check(len(s.windows("gallery", visible_only=False)) == 1, "more than one gallery window")
    quit_with_zero(s)


def gallery_close_and_tray_rebuild(s):
    s.start()
    s.wait_ready()
    wid = open_gallery(s)
    # Minimized, the tray's item brings it back without loading it again.
    s.x(["xdotool", "windowminimize", "--sync", wid])
    wait_for(lambda: s.windows("gallery") == [], "the minimized gallery")
    s.send("tray gallery")
    wait_for(lambda: s.windows("gallery"), "the restored gallery")
    check(len(s.server.gets("/gallery")) == 1, "the tray reloaded the gallery")
    # Closed, it is destroyed; the program runs on; the tray builds it again.
    s.close_window(wid, "gallery")
    wait_for(lambda: s.windows("gallery", visible_only=False) == [], "the closed gallery to go")
    check(s.alive(), "the program ended when the gallery closed")
    s.send("tray gallery")
    wait_for(lambda: len(s.server.gets("/gallery")) == 2, "the rebuilt gallery's request")
    check(s.server.gets("/gallery")[1]["headers"].get("User-Agent") == GALLERY_USER_AGENT,
          "the rebuilt gallery's user agent")
    new_wid = wait_for(lambda: s.windows("gallery"), "the rebuilt gallery window")[0]
    check(s.geometry(new_wid)[2:] == (1280, 820), "rebuilt gallery size")
    quit_with_zero(s)


def tray_brings_a_minimised_gallery_to_the_front(s):
    s.start()
    s.wait_ready()
    wid = open_gallery(s)
    s.wait_page("gallery")
    # The user minimises the gallery and works in another program's window.
    s.x(["xdotool", "windowminimize", "--sync", wid])
    wait_for(lambda: s.windows("gallery") == [], "the minimised gallery")
    other = subprocess.Popen(["xmessage", "-name", "other", "another program"], env=s.env,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    s.processes.append(other)
    other_wid = wait_for(
        lambda: s.x(["xdotool", "search", "--onlyvisible", "--classname", "other"]).split(),
        "the other program's window")[0]

    def other_active():
        if s.x(["xdotool", "getactivewindow"]).strip() == other_wid:
            return True
        s.x(["xdotool", "mousemove", "--window", other_wid, "5", "5", "click", "1"])
        return False
    wait_for(other_active, "the other program's window to be active", interval=0.5)
    s.send("tray gallery")
    wait_for(lambda: s.windows("gallery"), "the restored gallery")
    # In front with the focus: the active window, whatever the window manager.
    wait_for(lambda: s.x(["xdotool", "getactivewindow"]).strip() == wid,
             "the gallery to be the active window")
    check(len(s.server.gets("/gallery")) == 1, "the tray reloaded the gallery")
    quit_with_zero(s)


def a_window_shown_as_the_gallery_opens_stays_in_front(s):
    # The launcher's way with an update: the gallery asked for, then its own window shown and
    # focused as soon as that call returns, mostly before the gallery's navigation has started.
    s.start()
    s.wait_ready()
    s.eval("main", "{ const ipc = __ALBUMEER_IPC__; ipc.invoke('open_gallery', {url: %s}).then(() => {"
                   " ipc.invoke('plugin:window|show', {label: 'main'});"
                   " ipc.invoke('plugin:window|set_focus', {label: 'main'}); }); }"
           % json.dumps(s.server.base + "/gallery"))
    gallery = wait_for(lambda: s.windows("gallery"), "the gallery window")[0]
    main_wid = wait_for(lambda: s.windows("main"), "the main window")[0]
    s.wait_page("gallery")

    def in_front():
        stacking = s.x(["xprop", "-root", "_NET_CLIENT_LIST_STACKING"]).partition("#")[2]
        order = [int(w, 16) for w in stacking.replace(",", " ").split()]
        return (s.x(["xdotool", "getactivewindow"]).strip() == main_wid and
                order.index(int(main_wid)) > order.index(int(gallery)))
    wait_for(in_front, "the main window in front of the gallery")
    time.sleep(0.5)
    check(in_front(), "the gallery came up over the main window")
    quit_with_zero(s)


def main_window_close_hides_it(s):
    s.start()
    s.wait_ready()
    s.eval("main", "window.marker = 42")
    for command in ("center", "show", "set_focus"):
        reply = s.call(command, "plugin:window|" + command, json.dumps({"label": "main"}))
        check(reply == {"ok": None}, "%s replied %r" % (command, reply))
    wid = wait_for(lambda: s.windows("main"), "the shown main window")[0]
    x, y, width, height = s.geometry(wid)
    check((width, height) == (420, 360), "main window size %dx%d" % (width, height))
    check(abs(x + width / 2 - 800) < 40 and abs(y + height / 2 - 500) < 60,
          "main window not centred: %r" % ((x, y),))
    s.close_window(wid, "main")
    wait_for(lambda: s.windows("main") == [], "the main window to hide")
    check(s.alive(), "the program ended when the main window closed")
    reply = s.call("show-again", "plugin:window|show", json.dumps({"label": "main"}))
    check(reply == {"ok": None}, "show again replied %r" % (reply,))
    wait_for(lambda: s.windows("main"), "the main window shown again")
    s.eval("main", "report(%s, 'marker', window.marker)" % json.dumps(s.server.base))
    check(wait_for(lambda: s.server.has_report("marker"), "the marker") and
          s.server.report("marker") == 42, "the main window's page was reloaded")
    reply = s.call("hide", "plugin:window|hide", json.dumps({"label": "main"}))
    check(reply == {"ok": None}, "hide replied %r" % (reply,))
    wait_for(lambda: s.windows("main") == [], "the main window hidden by command")
    quit_with_zero(s)


def bridge_refusals_and_payloads(s):
    s.start()
    s.wait_ready()
    cases = [
        ("foo", "{}", "Command foo not found"),
        ("Open_gallery", "{}", "Command Open_gallery not found"),
        ("plugin:window|close", '{"label": "main"}', "Command plugin:window|close not allowed by ACL"),
        ("plugin:window", "{}", "Command plugin:window not allowed by ACL"),
        ("open_gallery", "new Uint8Array([1, 2, 3])",
         "invalid args `url` for command `open_gallery`: command open_gallery expected a value for key "
         "url but the IPC call used a bytes payload"),
        ("open_gallery", "new Uint8Array([1, 2]).buffer",
         "invalid args `url` for command `open_gallery`: command open_gallery expected a value for key "
         "url but the IPC call used a bytes payload"),
        ("open_gallery", '{"url": 5}',
         "invalid args `url` for command `open_gallery`: invalid type: integer `5`, expected a string"),
        ("open_gallery", "{}",
         "invalid args `url` for command `open_gallery`: command open_gallery missing required key url"),
        ("open_gallery", '{"url": "ftp://files.example/"}', "unsupported server scheme"),
        ("open_gallery", '{"url": "gallery.example"}', "invalid server url"),
    ]
    for index, (command, args, error) in enumerate(cases):
        reply = s.call("case%d" % index, command, args)
        check(reply == {"err": error, "type": "string"}, "%s %s replied %r" % (command, args, reply))

    # The page's own scripts have no channel to post on: only the page API's world has it.
    base = json.dumps(s.server.base)
    s.eval("main", """report(%s, 'channel', typeof (window.webkit && window.webkit.messageHandlers &&
        window.webkit.messageHandlers.albumeerIpc))""" % base)
    channel = wait_for(lambda: s.server.report("channel"), "the page's channel")
    check(channel == "undefined", "the page can post on its own: %r" % (channel,))

    # The local origin serves the page files with their headers.
    s.eval("main", """fetch('app://localhost/index.html').then(r => r.text().then(t =>
        report(%s, 'local', {status: r.status, type: r.headers.get('Content-Type'),
                             html: t.toLowerCase().includes('<html')})))""" % base)
    local = wait_for(lambda: s.server.report("local"), "the local page file")
    check(local == {"status": 200, "type": "text/html", "html": True}, "local answer %r" % (local,))
    quit_with_zero(s)


def remote_page_is_refused(s):
    s.start()
    s.wait_ready()
    open_gallery(s)
    s.wait_page("gallery")
    base = json.dumps(s.server.base)
    s.eval("gallery", """const ipc = window.__ALBUMEER_IPC__;
        const send = (name, value) => fetch('/report/' + name, {method: 'POST', body: JSON.stringify(value)});
        send('label', ipc.metadata.currentWindow.label);
        ipc.invoke('open_gallery', {url: %s + '/from-remote'}).then(
          (v) => send('remote-open', {ok: v}), (e) => send('remote-open', {err: e}));
        ipc.invoke('plugin:window|show', {label: 'main'}).then(
          (v) => send('remote-show', {ok: v}), (e) => send('remote-show', {err: e}));
        fetch('app://localhost/index.html').then(
          () => send('remote-local', 'loaded'), () => send('remote-local', 'refused'));""" % base)
    check(wait_for(lambda: s.server.report("label"), "the label") == "gallery", "gallery label")
    check(wait_for(lambda: s.server.report("remote-open"), "the remote open_gallery") ==
          {"err": "Command open_gallery not allowed by ACL"}, "remote open_gallery")
    check(wait_for(lambda: s.server.report("remote-show"), "the remote show") ==
          {"err": "Command plugin:window|show not allowed by ACL"}, "remote show")
    check(wait_for(lambda: s.server.report("remote-local"), "the remote fetch") == "refused",
          "a remote page read the local origin")
    check(s.server.gets("/from-remote") == [], "the remote page navigated the gallery")
    check(s.windows("main") == [], "the remote page showed the main window")
    local_requests_are_refused(s)
    quit_with_zero(s)


def served(s):
    return [line for line in s.stdout_lines if line.startswith("served ")]


def local_requests_are_refused(s):
    """Every way the gallery page can ask for app://localhost: none reaches the page files."""
    before = len(served(s))
    check(before > 0, "the main window's own page was not announced as served")
    s.eval("gallery", """const L = 'app://localhost';
        const done = (name, value) => fetch('/report/' + name, {method: 'POST', body: JSON.stringify(value)});
        const tries = [];
        const xhr = (url, async) => new Promise((resolve) => {
          const x = new XMLHttpRequest();
          try {
            x.open('GET', url, async);
            x.onload = () => resolve('loaded ' + x.responseText.length);
            x.onerror = () => resolve('error');
            x.send();
            if (!async) resolve(x.status ? 'loaded ' + x.responseText.length : 'error');
          } catch (e) { resolve('error'); }
        });
        const element = (tag, props) => new Promise((resolve) => {
          const el = Object.assign(document.createElement(tag), props);
          el.onload = () => resolve('loaded'); el.onerror = () => resolve('error');
          document.body.appendChild(el); setTimeout(() => resolve('quiet'), 3000);
        });
        for (const url of [L + '/index.html', L + '/logo.svg', '/redirect-local']) {
          tries.push(xhr(url, false), xhr(url, true));
          for (const mode of ['cors', 'no-cors', 'same-origin']) {
            tries.push(fetch(url, {mode}).then((r) => 'loaded ' + r.type, () => 'error'));
          }
        }
        tries.push(element('script', {src: L + '/assets/index-BuxHl4Ui.js'}),
                   element('link', {rel: 'stylesheet', href: L + '/assets/index-gCbHpFBT.css'}),
                   element('img', {src: L + '/logo.svg'}),
                   element('iframe', {src: L + '/index.html'}),
                   element('iframe', {src: '/redirect-local'}),
                   element('object', {data: L + '/logo.svg', type: 'image/svg+xml'}),
                   new Promise((resolve) => {
                     try { const w = new Worker(L + '/assets/index-BuxHl4Ui.js');
                           w.onerror = () => resolve('error'); setTimeout(() => resolve('quiet'), 3000);
                     } catch (e) { resolve('error'); }
                   }));
        Promise.all(tries).then((outcomes) => done('local-tries', outcomes));""")
    outcomes = wait_for(lambda: s.server.report("local-tries"), "the local-origin attempts")
    # Requests and scripts, styles, images say whether they loaded; frames, objects and workers
    # are judged by what was served alone.
    check(not any(o.startswith("loaded") for o in outcomes[:18]),
          "the gallery page read the local origin: %r" % (outcomes,))
    # Navigations, directly and through a remote redirect, replace the page: they come last.
    s.eval("gallery", "location.href = 'app://localhost/index.html'")
    time.sleep(3)
    redirects = len(s.server.gets("/redirect-local"))
    s.eval("gallery", "location.href = %s" % json.dumps(s.server.base + "/redirect-local"))
    wait_for(lambda: len(s.server.gets("/redirect-local")) > redirects, "the redirected navigation")
    time.sleep(3)
    # The main window's own page is served; nothing the gallery asked for is.
    s.call("after-local", "nosuch")
    check(served(s)[before:] == [], "the local origin answered the gallery: %r" % served(s)[before:])


def pong_count(s):
    return s.pongs


def bridge_flood_keeps_the_loop_answering(s):
    """100 MB payloads from the gallery page: the page API refuses them before they are
    posted, the page has no channel of its own, and the main loop keeps answering pings."""
    s.start()
    s.wait_ready()
    open_gallery(s)
    s.wait_page("gallery")
    rounds = 3
    s.eval("gallery", """(async () => {
        const big = 'x'.repeat(100 * 1024 * 1024);
        const outcomes = [typeof window.webkit];
        for (let i = 0; i < %d; i++) {
          outcomes.push(await window.__ALBUMEER_IPC__.invoke('open_gallery', {url: big})
                              .then(() => 'answered', (e) => e));
          outcomes.push(await window.__ALBUMEER_IPC__.invoke('open_gallery', new Uint8Array(2e6))
                              .then(() => 'answered', (e) => e));
        }
        fetch('/report/flood', {method: 'POST', body: JSON.stringify(outcomes)});
      })()""" % rounds)
    pings = 0
    longest = 0.0
    deadline = time.monotonic() + 300
    while not s.server.has_report("flood"):
        check(time.monotonic() < deadline, "the flood did not end")
        pings += 1
        sent = time.monotonic()
        s.send("ping %d" % pings)
        wait_for(lambda: pong_count(s) >= pings, "pong %d" % pings, interval=0.005)
        longest = max(longest, time.monotonic() - sent)
    outcomes = s.server.report("flood")
    too_large = ("the arguments are longer than 1048576 characters (JSON text, or bytes as "
                 "base64)")
    check(outcomes == ["undefined"] + [too_large] * (2 * rounds), "flood outcomes %r" % (outcomes,))
    # A figure, not a limit: the longest wait for one answer.
    print("%d pings answered during %d calls with 100 MB payloads, the slowest in %.3f s" %
          (pings, 2 * rounds, longest))
    check(s.alive(), "the program ended")
    quit_with_zero(s)


def rss_kib(s):
    with open("/proc/%d/status" % s.program.pid) as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise Failure("no VmRSS")


def dropped_calls_are_released(s):
    """Refused calls hold nothing once answered: memory after a flood is where it was."""
    s.start()
    s.wait_ready()
    open_gallery(s)
    s.wait_page("gallery")
    # Calls are taken in order: the refusal of the call after each batch comes after it.
    s.eval("gallery", """window.flood = async (name, calls) => {
        const ipc = window.__ALBUMEER_IPC__;
        for (let done = 0; done < calls; done += 5000) {
          for (let i = 0; i < 5000; i++) {
            ipc.invoke('open_gallery', {url: 'https://evil.example/' + i}).catch(() => null);
          }
          await window.__ALBUMEER_IPC__.invoke('plugin:app|version').catch(() => null);
        }
        fetch('/report/' + name, {method: 'POST', body: 'null'});
      }""")
    # A first flood brings the allocators to their working size.
    s.eval("gallery", "flood('warm', 50000)")
    wait_for(lambda: s.server.has_report("warm"), "the first flood", timeout=300)
    time.sleep(2)
    before = rss_kib(s)
    s.eval("gallery", "flood('flood', 200000)")
    wait_for(lambda: s.server.has_report("flood"), "the flood", timeout=300)
    time.sleep(2)
    after = rss_kib(s)
    print("RSS before %d KiB, after 200000 refused calls %d KiB (%+d KiB)" %
          (before, after, after - before))
    check(after - before < 20 * 1024, "RSS grew by %d KiB" % (after - before))
    quit_with_zero(s)


def no_window_without_a_press(s):
    # The scripts run with a user's gesture, but no button or key was pressed on the views: no
    # page opens a window, and none gets a handle on one.
    s.start()
    s.wait_ready()
    open_gallery(s)
    s.wait_page("gallery")
    s.wait_page("main")
    s.eval("main", "report(%s, 'opened-main', window.open(%s + '/from-main') !== null)"
           % (json.dumps(s.server.base), json.dumps(s.server.base)))
    s.eval("gallery", "fetch('/report/opened-gallery', {method: 'POST', "
           "body: JSON.stringify(window.open('/from-gallery') !== null)})")
    check(wait_for(lambda: s.server.has_report("opened-gallery"), "the gallery's window.open")
          and s.server.report("opened-gallery") is False, "the gallery got a window")
    check(wait_for(lambda: s.server.has_report("opened-main"), "the main page's window.open")
          and s.server.report("opened-main") is False, "the main page got a window")
    time.sleep(2)
    check(s.server.gets("/from-gallery") == [] and s.server.gets("/from-main") == [],
          "a window opened without a press")
    quit_with_zero(s)


class Panel:
    """The panel stand-in of the tray's tests: a status notifier watcher on the session bus."""

    def __init__(self, env):
        self.process = subprocess.Popen([os.environ["ALBUMEER_TRAY_PANEL"]], env=env, text=True,
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL)
        check(self.process.stdout.readline().strip() == "ready", "the panel did not start")

    def run(self, command):
        """The command's result lines; fails on its error line."""
        self.process.stdin.write(command + "\n")
        self.process.stdin.flush()
        lines = []
        while True:
            line = self.process.stdout.readline()
            check(line, "the panel ended during " + command)
            line = line.rstrip("\n")
            if line == "ok " + command:
                return lines
            check(not line.startswith("error " + command), line)
            lines.append(line)

    def finish(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


def tray_menu_through_the_panel(s):
    panel = Panel(s.env)
    try:
        s.start()
        s.wait_ready()
        panel.run("wait-item")
        labels = [line.split(" ", 2)[2] for line in panel.run("layout") if line.startswith("menu-item ")]
        check(labels == ["打开相册", "退出"], "menu %r" % (labels,))
        pixmap = [line for line in panel.run("props") if line.startswith("IconPixmap ")]
        check(pixmap and pixmap[0] != "IconPixmap none", "the icon has no image: %r" % (pixmap,))
        # A left click opens nothing.
        panel.run("activate 10 10")
        check(s.windows("gallery", visible_only=False) == [], "a left click opened the gallery")
        wid = open_gallery(s)
        s.close_window(wid, "gallery")
        wait_for(lambda: s.windows("gallery", visible_only=False) == [], "the closed gallery to go")
        panel.run("click 打开相册")
        wait_for(lambda: len(s.server.gets("/gallery")) == 2, "the gallery rebuilt from the tray")
        wait_for(lambda: s.windows("gallery"), "the rebuilt gallery window")
        panel.run("click 退出")
        code = s.wait_exit()
        check(code == 0, "exit code %r, stderr %s" % (code, s.stderr_text))
        panel.run("wait-gone")
    finally:
        panel.finish()


def quiet_unless_a_developer_asks(s):
    # No session bus (the tray falls back to XEmbed): the program's own notes go to a log that
    # prints only for a developer.
    no_bus = {"DBUS_SESSION_BUS_ADDRESS": "unix:path=" + os.path.join(s.folder, "no-bus")}
    for developer in (None, "albumeer"):
        env = dict(no_bus)
        s.env.pop("G_MESSAGES_DEBUG", None)
        if developer:
            env["G_MESSAGES_DEBUG"] = developer
        s.stdout_lines = []
        s.stderr_lines = []
        s.start(extra_env=env)
        s.wait_ready()
        quit_with_zero(s)
        time.sleep(0.1)  # let the reader thread take the last output
        if developer:
            for note in ("tray: no session bus",):
                check(note in s.stderr_text, "the developer's log lacks %r: %r" % (note, s.stderr_text))
        else:
            check(s.stderr_text == "", "stderr %r" % s.stderr_text)


def cookies_survive_a_restart(s):
    s.start()
    s.wait_ready()
    open_gallery(s, "/login")
    quit_with_zero(s)
    s.stdout_lines = []
    s.start()
    s.wait_ready()
    open_gallery(s, "/gallery")
    cookie = s.server.gets("/gallery")[0]["headers"].get("Cookie")
    check(cookie == "session=kept", "cookie after the restart: %r" % (cookie,))
    quit_with_zero(s)


def expect_start_failure(s, program=None, extra_env=None, message=""):
    s.start(program, extra_env)
    code = s.wait_exit()
    time.sleep(0.1)  # let the reader threads take the last output
    check(code == 101, "exit code %r, stderr %r" % (code, s.stderr_text))
    check(message in s.stderr_text, "stderr %r lacks %r" % (s.stderr_text, message))
    check("ready" not in s.stdout_lines, "the setup ran")
    return s.stderr_text


def start_failure_context(s):
    text = expect_start_failure(s, os.environ["ALBUMEER_BROKEN_CONTEXT_PROGRAM"],
                                message="context-builder")
    check(text.endswith("failed to create the generated application context\n"),
          "last line of %r" % text)
    check(s.windows("main", visible_only=False) == [], "a window was created")


def start_failure_display(s):
    # The shipped program, with arguments that must change nothing.
    s.env.pop("DISPLAY", None)
    text = expect_start_failure(s, [os.environ["ALBUMEER_REAL_PROGRAM"], "--help", "--version",
                                    "--display=:0", "https://elsewhere.example/"],
                                message="error while running Albumeer: ")
    check(text.startswith("error while running Albumeer: "), "stderr %r" % text)


def start_failure_main_window(s):
    expect_start_failure(s, extra_env={"ALBUMEER_TEST_FAIL": "window"},
                         message="Failed to setup app: a window with the label `main` already exists")


def start_failure_setup(s):
    expect_start_failure(s, extra_env={"ALBUMEER_TEST_FAIL": "setup"},
                         message="Failed to setup app: error encountered during setup hook: "
                                 "test setup failure")




def main():
    name = sys.argv[1]
    test_name, _, wm = name.partition("_under_")
    test = globals().get(test_name)
    if not callable(test) or (wm and wm not in WINDOW_MANAGERS):
        print("unknown test " + name)
        return 2
    session = Session(display=name != "start_failure_display", wm=wm or "openbox")
    try:
        test(session)
    except Exception as failure:  # noqa: BLE001 - every failure is reported the same way
        import traceback
        traceback.print_exc(file=sys.stdout)
        print("FAIL " + name + ": " + str(failure))
        print("program stderr:\n" + session.stderr_text)
        return 1
    finally:
        session.finish()
    print("PASS " + name)
    return 0


if __name__ == "__main__":
    sys.exit(main())
