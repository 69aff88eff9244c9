"""What a hostile gallery page cannot do to the user: flood the desktop with windows or save
dialogs, stall the program's main loop, or swell its memory.

One press opens at most one window, whatever the page asks for in it; windows that pages open
have no page API and reach no command; the context menu's new window opens once and shows
what was asked for. One save dialog at a time, and after a dismissed one the page's next
download waits for a press. Large posts are refused before the program reads them, while the
tray keeps answering; a long flood of calls holds the program's memory.
"""

import json
import threading
import time

from e2e_env import INSTALLER_HOST, LOAD_LIMIT, REACT_LIMIT, START_LIMIT, log, wait_until
from e2e_pages import (HELPERS, download_home, POPUP_PAGE, click, html, keys, popup_reports,
                       program_windows_of, snapshot, user_changes, window_ids)

OTHER_ORIGIN = "https://" + INSTALLER_HOST
# The page API's refusals of calls over its bounds.
TOO_LARGE = "the arguments are longer than 1048576 characters (JSON text, or bytes as base64)"
TOO_MANY = "too many calls are pending (at most 64)"

WINDOWS_GALLERY = """<!doctype html>
<html><head><meta charset="utf-8"><title>Windows Gallery</title>
<style>body{margin:0} .big{position:absolute;display:block;width:500px;height:300px;
font:28px sans-serif;color:#fff;border:0}</style></head>
<body style="background:#246">
<button class="big" style="left:0;top:0;background:#36c" onclick="flood()">flood</button>
<a class="big" href="/popup/link" target="_blank" style="left:600px;top:0;background:#c63"
   onclick="window.open('/popup/extra')">link</a>
<button class="big" style="left:0;top:400px;background:#693"
        onclick="window.open('__OTHER__/popup/other')">other</button>
<img class="big" src="/picture.svg" style="left:600px;top:400px">
<script>
function flood() {
  let opened = 0;
  for (let i = 0; i < 1000; i++) {
    try { if (window.open("/popup/n" + i)) opened++; } catch (e) { /* refused */ }
  }
  fetch("/report/flood", {method: "POST", body: JSON.stringify({opened})});
}
</script></body></html>
"""

PICTURE = (b'<svg xmlns="http://www.w3.org/2000/svg" width="500" height="300">'
           b'<rect width="500" height="300" fill="#e83"/></svg>')


def finish(p, failures):
    """Fails with every failure found, and when the program has ended."""
    if not p.running():
        failures.append("the program ended")
    if failures:
        raise AssertionError("\n  " + "\n  ".join(failures))


def popup_windows(w):
    return window_ids(w, "^Popup ")


def serve_windows(w):
    w.site.route(w.gallery_host, "/",
                 lambda r: (200, html(), WINDOWS_GALLERY.replace("__OTHER__", OTHER_ORIGIN)
                            .encode()))
    w.site.route(w.gallery_host, "/picture.svg",
                 lambda r: (200, {"Content-Type": "image/svg+xml"}, PICTURE))
    for path in ("/report/flood", "/report/popup"):
        w.site.route(w.gallery_host, path, lambda r: (204, {}, b""))
    w.site.route(INSTALLER_HOST, "/report/popup", lambda r: (204, {}, b""))
    names = ["link", "extra", "other"] + ["n%d" % i for i in range(1000)]
    for name in names:
        page = POPUP_PAGE.replace("__NAME__", name).replace("__HELPERS__", HELPERS).encode()
        host = INSTALLER_HOST if name == "other" else w.gallery_host
        w.site.route(host, "/popup/" + name, lambda r, page=page: (200, html(), page))


def start_gallery(w, serve):
    serve(w)
    w.serve_no_update()
    p = w.program().start("run")
    gallery = wait_until(w.gallery_windows, START_LIMIT, "the gallery window")[0]
    w.site.wait_for(lambda r: r["path"] == "/" and r["host"] == w.gallery_host, START_LIMIT,
                    "the gallery page")
    # Drawn, so that a click lands on what the page shows.
    w.desktop.wait_idle(timeout=LOAD_LIMIT)
    return p, gallery


def opened_paths(w):
    return sorted(r["path"] for r in w.site.matching(lambda r: r["path"].startswith("/popup/")))


def scenario_window_per_click(w):
    p, gallery = start_gallery(w, serve_windows)
    failures = []
    # One click, 1,000 calls of window.open.
    click(w, gallery, 250, 150)
    flood = json.loads(w.site.wait_for(lambda r: r["path"] == "/report/flood", LOAD_LIMIT,
                                       "the flood's report")[0]["body"])
    wait_until(lambda: window_ids(w, "^Popup n0$"), LOAD_LIMIT, "the first window")
    # Every call was decided before the flood's report; the first window's page has loaded
    # and run its calls by its own report, and any other window would have loaded with it.
    wait_until(lambda: popup_reports(w, "n0"), LOAD_LIMIT, "the first window's report")
    log("one click of 1,000 window.open calls opened", flood["opened"], "windows:",
        len(popup_windows(w)), "on the desktop")
    # window.open gives the page no handle on the window it opened.
    if flood["opened"] > 1 or len(popup_windows(w)) != 1 or opened_paths(w) != ["/popup/n0"]:
        failures.append("one click opened %d windows (%d on the desktop), loading %r" %
                        (flood["opened"], len(popup_windows(w)), opened_paths(w)[:10]))
    # One click on a link with a target whose handler opens a window: the handler's window.
    click(w, gallery, 850, 150)
    wait_until(lambda: window_ids(w, "^Popup extra$"), LOAD_LIMIT, "the handler's window")
    wait_until(lambda: popup_reports(w, "extra"), LOAD_LIMIT, "the handler's window's report")
    if window_ids(w, "^Popup link$") or len(popup_windows(w)) != 2:
        failures.append("the link's click opened %r" % opened_paths(w))
    # The next click opens the next window.
    click(w, gallery, 250, 150)
    wait_until(lambda: len(popup_windows(w)) == 3, LOAD_LIMIT, "the second click's window")
    finish(p, failures)


def scenario_popup_other_origin(w):
    p, gallery = start_gallery(w, serve_windows)
    click(w, gallery, 250, 550)
    report = wait_until(lambda: popup_reports(w, "other"), LOAD_LIMIT,
                        "the other origin's report")[0]
    log("the popup on", OTHER_ORIGIN, "reported", report)
    failures = []
    if report["api"] != "undefined" or report["handler"]:
        failures.append("the popup has the page API (%s) or a handler (%s)" %
                        (report["api"], report["handler"]))
    if report["calls"] or report["channel"] != "none":
        failures.append("the popup's posts reached the program: %r, channel %r" %
                        (report["calls"], report["channel"]))
    if "dropped a command call" in p.stderr():
        failures.append("a call reached the bridge: %s" % p.stderr()[-500:])
    finish(p, failures)


def scenario_context_menu_window(w):
    p, gallery = start_gallery(w, serve_windows)
    before = set(program_windows_of(w, p))
    loads = len(w.site.matching(lambda r: r["path"] == "/picture.svg"))
    # The image's menu: its first item is "Open Image in New Window".
    w.desktop.activate(gallery)
    w.desktop.xdotool("mousemove", "--window", str(gallery), "850", "550")
    w.desktop.xdotool("click", "3")
    # The menu has the keyboard once it is up.
    before |= set(wait_until(lambda: [x for x in program_windows_of(w, p) if x not in before],
                             REACT_LIMIT, "the context menu"))
    w.shot("context_menu", "root")
    w.desktop.xdotool("key", "Down")
    w.desktop.xdotool("key", "Return")
    wait_until(lambda: [x for x in program_windows_of(w, p) if x not in before], LOAD_LIMIT,
               "the new window")
    # The new window has loaded the image: by then any other window it opened is up too.
    wait_until(lambda: len(w.site.matching(lambda r: r["path"] == "/picture.svg")) > loads,
               LOAD_LIMIT, "the new window to load the image")
    w.shot("context_menu_window", "root")
    new = [x for x in program_windows_of(w, p) if x not in before]
    failures = []
    sizes = [w.desktop.geometry(x)[2:] for x in new]
    log("the context menu's new window:", new, sizes)
    if len(new) != 1:
        failures.append("the context menu opened %d windows: %r" % (len(new), sizes))
    if any(width <= 200 or height <= 200 for width, height in sizes):
        failures.append("the new window kept GTK's default size: %r" % sizes)
    if "Gtk-WARNING" in p.stderr() or "Gtk-CRITICAL" in p.stderr():
        failures.append("GTK warned: %s" % p.stderr()[-800:])
    finish(p, failures)


# ---------------------------------------------------------------- save dialogs

DIALOGS_GALLERY = """<!doctype html>
<html><head><meta charset="utf-8"><title>Dialogs Gallery</title></head>
<body style="margin:0;background:#642;color:#fff;font:32px sans-serif">
<button style="position:absolute;left:0;top:0;width:600px;height:400px;font:32px sans-serif"
        onclick="download('click')">download</button>
<script>
function download(name) {
  const frame = document.createElement("iframe");
  frame.style.display = "none";
  frame.src = "/dl/" + name;
  document.body.appendChild(frame);
}
// 100 downloads at once, without a click; one more once the test lets it go.
for (let i = 0; i < 100; i++) download(i);
fetch("/step").then(() => download("late"));
</script></body></html>
"""


def scenario_save_dialogs(w):
    go = threading.Event()
    w.site.route(w.gallery_host, "/step", lambda r: (go.wait(300), (200, {}, b"go"))[1])
    names = [str(i) for i in range(100)] + ["late", "click"]
    for name in names:
        headers = {"Content-Type": "application/octet-stream",
                   "Content-Disposition": "attachment; filename=\"file-%s.bin\"" % name}
        w.site.route(w.gallery_host, "/dl/" + name,
                     lambda r, h=headers: (200, h, b"download\n" * 100))
    home, _ = download_home(w)
    before_files = snapshot(home)
    p, gallery = start_gallery(w, lambda w: w.site.route(
        w.gallery_host, "/", lambda r: (200, html(), DIALOGS_GALLERY.encode())))
    failures = []

    def dialogs():
        return [x for x in program_windows_of(w, p) if x != gallery]
    wait_until(dialogs, LOAD_LIMIT, "the first save dialog")
    # Every download has reached the server, and the program has had a while to answer each
    # with a dialog: its dialogs give no sign of the downloads they hold back.
    wait_until(lambda: len(w.site.matching(lambda r: r["path"].startswith("/dl/"))) >= 100,
               LOAD_LIMIT, "the 100 downloads' requests")
    time.sleep(2)
    w.shot("save_dialogs", "root")
    log("100 downloads without a click put up", len(dialogs()), "save dialogs")
    if len(dialogs()) != 1:
        failures.append("100 downloads put up %d dialogs" % len(dialogs()))
    first = dialogs()[0]
    keys(w, first, "Escape")
    wait_until(lambda: not dialogs(), REACT_LIMIT, "the dialogs to go")

    # After the dismissal, a download without a click asks nothing.
    go.set()
    w.site.wait_for(lambda r: r["path"] == "/dl/late", LOAD_LIMIT,
                    "the late download's request")
    # A refused download gives no sign: the program is given this long to put up a dialog it
    # must not put up.
    time.sleep(3)
    if dialogs():
        failures.append("a download without a click after a dismissal put up a dialog")
    # A click lets the page's next download ask again.
    click(w, gallery, 300, 200)
    w.site.wait_for(lambda r: r["path"] == "/dl/click", LOAD_LIMIT,
                    "the clicked download's request")
    wait_until(dialogs, LOAD_LIMIT, "the clicked download's dialog")
    keys(w, dialogs()[0], "Escape")
    wait_until(lambda: not dialogs(), REACT_LIMIT, "the dialog to go")
    written = user_changes(before_files, snapshot(home))
    if [x for x in written if x.startswith("Downloads/")]:
        failures.append("downloads were written: %r" % written)
    finish(p, failures)


# ---------------------------------------------------------------- posts

POSTS_GALLERY = """<!doctype html>
<html><head><meta charset="utf-8"><title>Posts Gallery</title></head>
<body style="background:#333;color:#fff;font:32px sans-serif"><h1>Posts Gallery</h1>
<script>
__HELPERS__
const ipc = window.__ALBUMEER_IPC__;
const handler = window.webkit && window.webkit.messageHandlers &&
                window.webkit.messageHandlers.albumeerIpc;
const report = (path, body) => fetch(path, {method: "POST", body: JSON.stringify(body)});
const raw = (message) => {
  try { return handler ? handler.postMessage(message) : "no handler"; }
  catch (e) { return "threw " + e; }
};
const channel = (detail) => document.dispatchEvent(new CustomEvent("albumeer-call", {detail}));

async function large() {
  const out = { api: typeof ipc, handler: !!handler };
  out.bytes = await settle(ipc.invoke("plugin:app|version", new Uint8Array(20 * 1024 * 1024)), 60000);
  out.array = await settle(ipc.invoke("plugin:app|version", { data: new Array(20e6).fill(7) }), 60000);
  const big = new Array(20e6).fill(0);
  out.raw = await settle(raw({ cmd: "open_gallery", key: "0".repeat(32), args: big }), 30000);
  channel(big);
  out.after = await settle(ipc.invoke("plugin:app|version", {}), 30000);
  await report("/report/large", out);
}

async function flood(seconds) {
  // Nothing is awaited but the next turn of the page's loop: raw posts with a forged key, calls
  // forged on the page API's channel, and calls of the page API.
  const out = { calls: 0, raw: 0, outcomes: {} };
  let open = 0;
  const count = (outcome) => {
    const text = outcome.err !== undefined ? "err " + outcome.err : JSON.stringify(outcome);
    out.outcomes[text] = (out.outcomes[text] || 0) + 1;
    --open;
  };
  const end = Date.now() + seconds * 1000;
  while (Date.now() < end) {
    for (let i = 0; i < 2000; i++) {
      if (handler) {
        handler.postMessage({ cmd: "open_gallery", key: "f".repeat(32),
                              args: { url: "https://evil.example/" + i } }).catch(() => null);
        out.raw++;
      }
      channel("[1e9,\\"open_gallery\\",\\"args\\"]\\n{}");
    }
    for (let i = 0; i < 200; i++) {
      ++open;
      settle(ipc.invoke("open_gallery", { url: "https://evil.example/" + i }), 60000).then(count);
    }
    out.calls += 200;
    await new Promise((resolve) => setTimeout(resolve, 0));
  }
  while (open > 0) await new Promise((resolve) => setTimeout(resolve, 100));
  // The bound holds the flood back, not the page: its next call is answered.
  out.after = await settle(ipc.invoke("plugin:app|version", {}), 30000);
  await report("/report/flood", out);
}

fetch("/step").then((r) => r.text()).then((what) => what === "large" ? large() : flood(60));
</script></body></html>
"""


def rss_mib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return 0.0


def start_posts(w, what, with_panel):
    import run_e2e
    w.site.route(w.gallery_host, "/step", lambda r: (200, {}, what.encode()))
    for path in ("/report/large", "/report/flood"):
        w.site.route(w.gallery_host, path, lambda r: (204, {}, b""))
    panel = run_e2e.start_panel(w) if with_panel else None
    page = POSTS_GALLERY.replace("__HELPERS__", HELPERS).encode()
    p, _gallery = start_gallery(w, lambda w: w.site.route(
        w.gallery_host, "/", lambda r: (200, html(), page)))
    if panel is not None:
        run_e2e.panel_do(panel, "wait-item")
    return p, panel


class TrayAsker:
    """Asks the tray for its properties every 100 ms and keeps the slowest answer."""

    def __init__(self, panel):
        import run_e2e
        self.slowest = 0.0
        self.answers = 0
        self.stop = threading.Event()

        def ask():
            while not self.stop.is_set():
                started = time.monotonic()
                run_e2e.panel_do(panel, "props")
                self.slowest = max(self.slowest, time.monotonic() - started)
                self.answers += 1
                self.stop.wait(0.1)
        self.thread = threading.Thread(target=ask, daemon=True)
        self.thread.start()

    def end(self):
        self.stop.set()
        self.thread.join(60)


def report_with_peak(w, p, name, limit, period, peak):
    """Waits for the page's report `name`, sampling RSS meanwhile; returns it and the peak."""
    path = "/report/" + name
    deadline = time.monotonic() + limit
    while not w.site.matching(lambda r: r["path"] == path):
        if time.monotonic() > deadline:
            raise AssertionError("timed out after %d s waiting for the %s report" % (limit, name))
        peak = max(peak, rss_mib(p.proc.pid))
        time.sleep(period)
    return json.loads(w.site.matching(lambda r: r["path"] == path)[0]["body"]), peak


def scenario_large_posts(w):
    p, panel = start_posts(w, "large", True)
    before = rss_mib(p.proc.pid)
    asker = TrayAsker(panel)
    report, peak = report_with_peak(w, p, "large", 240, 0.1, before)
    asker.end()
    log("large posts: slowest tray answer %.3f s of %d; RSS %.0f MiB before, %.0f at peak" %
        (asker.slowest, asker.answers, before, peak))
    log("large posts: outcomes", report)
    failures = []
    for what in ("bytes", "array"):
        if report[what].get("err") != TOO_LARGE:
            failures.append("the 20 MB %s argument answered %r" % (what, report[what]))
    if report["raw"] != {"ok": "no handler"} or report["handler"]:
        failures.append("the page can post raw: %r" % report["raw"])
    if report["after"].get("err") != "Command plugin:app|version not allowed by ACL":
        failures.append("a call after the large ones answered %r" % report["after"])
    # Generous: the program read them in 10 s and more before.
    if asker.slowest > 3:
        failures.append("the tray went %.1f s without an answer" % asker.slowest)
    finish(p, failures)


def scenario_post_flood(w):
    p, panel = start_posts(w, "flood", bool(w.args.tray_panel))
    # A deliberate pause: the figure before the flood is the program two seconds into it.
    time.sleep(2)
    before = rss_mib(p.proc.pid)
    asker = TrayAsker(panel) if panel else None
    report, peak = report_with_peak(w, p, "flood", 150, 0.5, before)
    if asker:
        asker.end()
    # A deliberate pause: the figure after is the program 20 s after the flood.
    time.sleep(20)
    after = rss_mib(p.proc.pid)
    log("60 s flood of %d page API calls and %d raw posts (%.0f a second): RSS %.0f MiB "
        "before, %.0f at peak, %.0f 20 s after" %
        (report["calls"], report["raw"], (report["calls"] + report["raw"]) / 60, before, peak,
         after))
    if asker:
        log("60 s flood: slowest tray answer %.3f s of %d" % (asker.slowest, asker.answers))
    log("60 s flood: outcomes", report["outcomes"])
    failures = []
    wanted = {"err Command open_gallery not allowed by ACL", "err " + TOO_MANY}
    if not set(report["outcomes"]) <= wanted:
        failures.append("the flood's calls answered %r" % report["outcomes"])
    if report["after"].get("err") != "Command plugin:app|version not allowed by ACL":
        failures.append("a call after the flood answered %r" % report["after"])
    # Generous: 400 MiB and more before.
    if peak - before > 200:
        failures.append("the flood took the program from %.0f to %.0f MiB" % (before, peak))
    finish(p, failures)


SCENARIOS = {
    "window_per_click": scenario_window_per_click,
    "popup_other_origin": scenario_popup_other_origin,
    "context_menu_window": scenario_context_menu_window,
    "save_dialogs": scenario_save_dialogs,
    "large_posts": scenario_large_posts,
    "post_flood": scenario_post_flood,
}
