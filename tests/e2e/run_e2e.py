#!/usr/bin/env python3
"""End-to-end scenarios of the shipped program.

  run_e2e.py --binary PROGRAM --work DIR --artifacts DIR --gallery-origin URL
             --update-host HOST --running-version VERSION [--tray-panel PANEL] SCENARIO

Runs as root only (private namespaces); exits 77 (skipped) otherwise.
"""

import argparse
import hashlib
import json
import os
import re
import subprocess
import sys
import time
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_env as env  # noqa: E402
from e2e_env import log, wait_until  # noqa: E402

IDENTIFIER = "com.lumaret.desktop.beta"
INSTALLER_PATH = "/releases/lumaret-setup-0.3.5.exe"
FEED_PATH = "/m/albumeer/windows"
MAX_INSTALLER_BYTES = 200 * 1024 * 1024

GALLERY_PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>E2E Gallery</title></head>
<body style="background:#2a6;color:#fff;font:32px sans-serif">
<h1>E2E Gallery</h1>
<script>
fetch("/report/loaded", {method: "POST", body: JSON.stringify({
  ua: navigator.userAgent, href: location.href,
  ipc: typeof window.__ALBUMEER_IPC__})});
</script></body></html>
"""


def installer_bytes():
    return installer_of_size(None)


def installer_of_size(size):
    # A shell script stands in for the installer: it records when it started, its session, its
    # pid and its arguments, and stops before the filler that gives it its size.
    head = (b"#!/bin/sh\nsid=$(sed 's/.*) //' /proc/$$/stat | cut -d' ' -f4)\n"
            b"echo \"$(date +%s.%N) $sid $$ $*\" >> \"$(dirname \"$0\")/installer-started.log\"\n"
            b"exit 0\n")
    filler = bytes(range(32, 127)) + b"\n"
    if size is None:
        return head + filler * 4096
    return (head + filler * (size // len(filler) + 1))[:size]


class World:
    def __init__(self, args):
        self.args = args
        self.work = args.work
        self.artifacts = args.artifacts
        self.gallery_host = urllib.parse.urlsplit(args.gallery_origin).hostname
        self.update_host = args.update_host
        self.site = env.Site()
        self.desktop = None
        self.programs = []
        self.helpers = []
        self.installer = installer_bytes()

    # ------------------------------------------------------------ setup
    def setup_namespace(self):
        hosts = [self.gallery_host, self.update_host, env.INSTALLER_HOST]
        self.cert, self.key = env.set_up_namespace(self.work, hosts)

    def start(self):
        env.serve_https(self.site, self.cert, self.key)
        self.site.route(self.gallery_host, "/", lambda r: (200, html(), GALLERY_PAGE.encode()))
        self.site.route(self.gallery_host, "/report/loaded", lambda r: (204, {}, b""))
        self.desktop = env.Desktop(self.work)
        self.desktop.start()

    def stop(self):
        for p in self.programs:
            p.stop()
        for h in self.helpers:
            if h.poll() is None:
                h.kill()
                h.wait()
        if self.desktop:
            self.desktop.stop()

    # ------------------------------------------------------------ helpers
    def home(self, name="home"):
        return os.path.join(self.work, name)

    def program(self, language="en_US", home=None):
        locales = env.compile_locale(os.path.join(self.work, "locale"), language)
        p = env.Program(self.args.binary, home or self.home(), self.desktop, language,
                        locale_dir=locales)
        self.programs.append(p)
        return p

    def offer(self, sha256=None, version="0.3.5", notes="Faster uploads and fixes"):
        feed = {"version": version, "notes": notes,
                "url": "https://" + env.INSTALLER_HOST + INSTALLER_PATH,
                "sha256": sha256 or hashlib.sha256(self.installer).hexdigest().upper()}
        self.serve_feed(feed)

    def serve_no_update(self):
        """A feed that offers the version the program runs as."""
        self.serve_feed({"version": self.args.running_version, "url": "https://x.example/",
                         "sha256": "0" * 64})

    def serve_feed(self, feed):
        body = json.dumps(feed).encode()
        self.site.route(self.update_host, FEED_PATH,
                        lambda r: (200, {"Content-Type": "application/json"}, body))

    def serve_installer(self, answer=None):
        self.site.route(env.INSTALLER_HOST, INSTALLER_PATH, answer or (
            lambda r: (200, {"Content-Type": "application/octet-stream"}, self.installer)))

    def wait_gallery_loaded(self, count=1, timeout=env.START_LIMIT):
        return self.site.wait_for(lambda r: r["path"] == "/report/loaded", timeout,
                                  "the gallery page to load")[:count]

    def wait_feed_request(self, timeout=env.START_LIMIT):
        return self.site.wait_for(lambda r: r["path"].startswith(FEED_PATH), timeout,
                                  "the feed request")[0]

    def main_windows(self):
        return self.desktop.main_windows()

    def gallery_windows(self):
        return self.desktop.gallery_windows()

    def wait_card(self, timeout=env.START_LIMIT):
        return self.desktop.wait_card(timeout)

    def wait_card_drawn(self, window):
        self.desktop.wait_card_drawn(window)

    def shot(self, name, window="root"):
        path = os.path.join(self.artifacts, name + ".png")
        self.desktop.screenshot(path, window)
        log("screenshot", path)
        return path

    def click_card_button(self, window, which):
        # The card's two buttons sit side by side at the bottom of the page; Tab reaches
        # "Update now" first and "Later" next, and space presses the focused one. The keys
        # reach the page in the order sent.
        self.desktop.activate(window)
        presses = {"update": 1, "later": 2}[which]
        for _ in range(presses):
            self.desktop.xdotool("key", "--window", str(window), "Tab")
        self.desktop.xdotool("key", "--window", str(window), "space")

    def close_window(self, window):
        # Through the window manager's close, as the title bar button does.
        self.desktop.activate(window)
        self.desktop.xdotool("key", "alt+F4")

    def cache_folder(self, program):
        return os.path.join(program.data_home, IDENTIFIER)


def html():
    return {"Content-Type": "text/html; charset=utf-8"}


ERROR_TEXT_COLOUR = "#fca5a5"


def colour_share(png, colour):
    # The share of the picture's pixels within a few percent of `colour`.
    r = subprocess.run(["convert", png, "-alpha", "off", "-fuzz", "6%", "-fill", "#00ff00",
                        "-opaque", colour, "-fill", "black", "+opaque", "#00ff00", "-format",
                        "%[fx:mean.g]", "info:"], capture_output=True, text=True, check=True)
    return float(r.stdout)


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def header_names(request):
    return sorted(k.lower() for k, _ in request["headers"])


# ---------------------------------------------------------------- scenarios

def scenario_no_update(w):
    w.serve_feed({"version": w.args.running_version, "notes": "", "url": "https://x.example/a",
                  "sha256": "0" * 64})
    p = w.program().start("run")
    before = int(time.time())
    loaded = w.wait_gallery_loaded()[0]
    report = json.loads(loaded["body"])
    check(report["ua"] == "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 "
          "(KHTML, like Gecko) Chrome/130.0.0.0 Safari/537.36 Edg/130.0.0.0 AlbumeerApp/1.0",
          "gallery user agent: " + report["ua"])
    check(report["href"] == w.args.gallery_origin.rstrip("/") + "/", "gallery address: " +
          report["href"])
    check(report["ipc"] == "undefined" or report["ipc"] == "object", "page API kind")
    feed = w.wait_feed_request()
    m = re.fullmatch(re.escape(FEED_PATH) + r"\?channel=beta&t=(\d+)", feed["path"])
    check(m is not None, "feed request line: " + feed["path"])
    check(before - 5 <= int(m.group(1)) <= int(time.time()) + 5, "cache-buster seconds")
    check(header_names(feed) == ["accept", "host"], "feed headers: " + str(feed["headers"]))
    check(feed["host"] == w.update_host and feed["method"] == "GET", "feed host/method")
    gallery = wait_until(w.gallery_windows, env.START_LIMIT, "the gallery window")
    # The launcher page tells nothing once it has found no update: the program is given
    # this long to show a window it must not show.
    time.sleep(2)
    check(w.main_windows() == [], "the main window became visible without an update")
    check(p.running(), "the program stopped")
    w.shot("no_update_gallery", str(gallery[0]))


def scenario_update_offered(w):
    w.offer()
    p = w.program("en_US").start("en")
    window = w.wait_card()
    w.wait_card_drawn(window)
    x, y, width, height = w.desktop.geometry(window)
    cx, cy = x + width / 2, y + height / 2
    check(abs(cx - env.SCREEN[0] / 2) <= 40 and abs(cy - env.SCREEN[1] / 2) <= 60,
          "main window not centred: %r" % ((x, y, width, height),))
    english = w.shot("update_card_en", str(window))
    w.click_card_button(window, "later")
    wait_until(lambda: w.main_windows() == [], env.REACT_LIMIT,
               "the main window to hide after Later")
    check(p.running(), "the program stopped after Later")
    p.stop()

    # The next start offers the update again; the card follows the web view's language.
    p2 = w.program("zh_CN").start("zh")
    window = w.wait_card()
    w.wait_card_drawn(window)
    chinese = w.shot("update_card_zh", str(window))
    check(open(english, "rb").read() != open(chinese, "rb").read(), "cards look the same")
    check(p2.running(), "the second run stopped")


def session_commands(sid):
    # The argv[0] of every process in session `sid`.
    names = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open("/proc/%s/stat" % pid) as f:
                fields = f.read().rsplit(") ", 1)[1].split()
            with open("/proc/%s/cmdline" % pid, "rb") as f:
                argv0 = f.read().split(b"\0")[0].decode(errors="replace")
        except (OSError, IndexError):
            continue
        if int(fields[3]) == sid:
            names.append(argv0)
    return names


def installer_starts(folder):
    log_path = os.path.join(folder, "installer-started.log")
    return open(log_path).read() if os.path.exists(log_path) else ""


def scenario_update_now(w):
    # The hand-over finds the project's own command interpreter in the program's real folder.
    stand_in = os.path.join(os.path.dirname(os.path.realpath(w.args.binary)), "cmd")
    check(os.access(stand_in, os.X_OK), "no cmd beside the program: " + stand_in)
    w.offer()
    w.serve_installer()
    p = w.program().start("run")
    window = w.wait_card()
    w.wait_card_drawn(window)
    w.click_card_button(window, "update")
    # The download of the installer, its check and the hand-over.
    code = p.wait_exit(env.LOAD_LIMIT)
    check(code == 0, "exit code %r; stderr: %s" % (code, p.stderr()))
    folder = w.cache_folder(p)
    installer = os.path.join(folder, "lumaret-update-setup.exe")
    script = os.path.join(folder, "lumaret-update.cmd")
    check(open(installer, "rb").read() == w.installer, "installer bytes differ")
    expected_script = ('@echo off\r\ntimeout /t 2 /nobreak >nul\r\nstart "" "' + installer +
                       '" /S\r\n').encode()
    check(open(script, "rb").read() == expected_script,
          "script: %r" % open(script, "rb").read())
    entry = wait_until(lambda: installer_starts(folder), env.LOAD_LIMIT,
                       "the installer to start")
    check(entry.count("\n") == 1, "installer started more than once: %r" % entry)
    at, sid, pid, installer_args = (entry.strip().split(" ", 3) + ["", "", ""])[:4]
    check(installer_args == "/S", "installer arguments: %r" % installer_args)
    check(sid == pid, "the installer is not in a session of its own")
    # The script was written just before the interpreter started, which waits two seconds.
    check(float(at) - os.stat(script).st_mtime >= 2.0, "installer started too early")


def failing_install(w, answer, writes_nothing=True):
    w.offer()
    w.serve_installer(answer)
    p = w.program().start("run")
    window = w.wait_card()
    w.wait_card_drawn(window)
    before = w.shot("install_failure_" + w.args.scenario + "_before", str(window))
    w.click_card_button(window, "update")
    w.site.wait_for(lambda r: r["path"] == INSTALLER_PATH, env.LOAD_LIMIT,
                    "the installer download")
    # The failure line is the card's only text in the error colour: once it shows, the
    # install has failed, and what must not follow a failure is looked for.
    check(colour_share(before, ERROR_TEXT_COLOUR) < 0.0005,
          "the card shows the error colour before the press: %.4f" %
          colour_share(before, ERROR_TEXT_COLOUR))
    after = w.shot("install_failure_" + w.args.scenario, str(window))

    def failure_shown():
        check(p.running(), "the program ended after a failed install: " + p.stderr())
        w.desktop.screenshot(after, str(window))
        return colour_share(after, ERROR_TEXT_COLOUR) > 0.001
    wait_until(failure_shown, env.LOAD_LIMIT, "the failure line on the card", interval=0.3)
    check(w.main_windows() != [], "the card went away")
    folder = w.cache_folder(p)
    if writes_nothing:
        # The folder is the web views' data folder too: only the hand-over files count.
        left = [n for n in ("lumaret-update-setup.exe", "lumaret-update.cmd")
                if os.path.exists(os.path.join(folder, n))]
        check(left == [], "files written: %r" % left)
    check("cmd" not in session_commands(p.proc.pid), "cmd was started")
    check(installer_starts(folder) == "", "the installer was started")


def scenario_checksum_mismatch(w):
    bad = bytearray(w.installer)
    bad[-2] ^= 1
    failing_install(w, lambda r: (200, {"Content-Type": "application/octet-stream"},
                                  bytes(bad)))


def scenario_installer_404(w):
    failing_install(w, lambda r: (404, {"Content-Type": "text/plain"}, b"gone"))


def scenario_installer_oversize(w):
    failing_install(w, lambda r: (200, {"Content-Type": "application/octet-stream",
                                        "Content-Length": str(MAX_INSTALLER_BYTES + 1)},
                                  w.installer))


def scenario_main_close_hides(w):
    w.offer()
    p = w.program().start("run")
    window = w.wait_card()
    w.wait_card_drawn(window)
    w.close_window(window)
    wait_until(lambda: w.main_windows() == [], env.REACT_LIMIT, "the main window to hide")
    # The program shows no sign once it has handled the close: it is given this long to end
    # or to destroy the window, which it must not do.
    time.sleep(1)
    check(p.running(), "the program ended when its main window was closed")
    check(w.desktop.program_windows("main", visible=False), "the main window was destroyed")


def scenario_tray(w):
    w.serve_no_update()
    panel = start_panel(w)
    p = w.program().start("run")
    w.wait_gallery_loaded()
    gallery = wait_until(w.gallery_windows, env.START_LIMIT, "the gallery window")[0]
    panel_do(panel, "wait-item")
    items = panel_do(panel, "layout")
    check(any("打开相册" in line for line in items) and any("退出" in line for line in items),
          "tray menu: %r" % items)
    w.close_window(gallery)
    wait_until(lambda: w.gallery_windows() == [], env.REACT_LIMIT,
               "the gallery window to close")
    check(p.running(), "the program ended with the gallery window")
    panel_do(panel, "click 打开相册")
    wait_until(lambda: len(w.site.matching(lambda r: r["path"] == "/report/loaded")) >= 2,
               env.LOAD_LIMIT, "the gallery to load again")
    wait_until(w.gallery_windows, env.REACT_LIMIT, "the rebuilt gallery window")
    panel_do(panel, "click 退出")
    code = p.wait_exit(env.REACT_LIMIT)
    check(code == 0, "exit code after quit: %r" % code)
    panel.stdin.close()


def start_panel(w):
    # The panel stand-in owns the status notifier watcher before the program starts.
    panel = subprocess.Popen([w.args.tray_panel, "--timeout", "30"], env=w.desktop.env(),
                             stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    w.helpers.append(panel)
    check(panel.stdout.readline().strip() == "ready", "panel stand-in not ready")
    return panel


def panel_do(panel, command):
    panel.stdin.write(command + "\n")
    panel.stdin.flush()
    lines = []
    name = command.split()[0]
    while True:
        line = panel.stdout.readline()
        if not line:
            raise AssertionError("panel stand-in ended during " + command)
        line = line.rstrip("\n")
        if line.startswith("ok " + name):
            return lines
        if line.startswith("error " + name):
            raise AssertionError("panel: " + line)
        lines.append(line)


SCENARIOS = {
    "no_update": scenario_no_update,
    "update_offered": scenario_update_offered,
    "update_now": scenario_update_now,
    "checksum_mismatch": scenario_checksum_mismatch,
    "installer_404": scenario_installer_404,
    "installer_oversize": scenario_installer_oversize,
    "main_close_hides": scenario_main_close_hides,
    "tray": scenario_tray,
}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--artifacts", required=True)
    parser.add_argument("--gallery-origin", required=True)
    parser.add_argument("--update-host", required=True)
    parser.add_argument("--running-version", required=True, help="the version the build runs as")
    parser.add_argument("--tray-panel")
    import e2e_limits
    import e2e_pages
    parser.add_argument("scenario",
                        choices=sorted(SCENARIOS) + sorted(e2e_pages.SCENARIOS) +
                        sorted(e2e_limits.SCENARIOS) + ["hostile"])
    args = parser.parse_args()
    args.work = os.path.join(os.path.abspath(args.work), args.scenario)
    args.artifacts = os.path.abspath(args.artifacts)
    args.binary = os.path.abspath(args.binary)

    env.enter_namespaces_or_skip()
    world = World(args)
    if os.environ.get("ALBUMEER_E2E_STAGE") != "bus":
        world.setup_namespace()
        os.environ["ALBUMEER_E2E_STAGE"] = "bus"
        sys.exit(subprocess.run(["dbus-run-session", "--", sys.executable] + sys.argv)
                 .returncode)
    world.cert = os.path.join(args.work, "pki", "server.pem")
    world.key = os.path.join(args.work, "pki", "server.key")
    if args.scenario == "hostile":
        import e2e_hostile
        run = e2e_hostile.scenario_hostile
    elif args.scenario in e2e_pages.SCENARIOS:
        run = e2e_pages.SCENARIOS[args.scenario]
    elif args.scenario in e2e_limits.SCENARIOS:
        run = e2e_limits.SCENARIOS[args.scenario]
    else:
        run = SCENARIOS[args.scenario]
    world.start()
    try:
        run(world)
        log(args.scenario, "passed")
        code = 0
    except Exception as e:  # noqa: BLE001
        log(args.scenario, "FAILED:", e)
        log("requests:", [(r["host"], r["method"], r["path"]) for r in world.site.requests])
        for p in world.programs:
            if p.stderr_path and os.path.exists(p.stderr_path):
                log("program stderr:", p.stderr()[-3000:])
        try:
            world.shot(args.scenario + "_failure")
        except Exception:  # noqa: BLE001
            pass
        code = 1
    finally:
        world.stop()
    sys.exit(code)


if __name__ == "__main__":
    main()
