"""What the gallery page may start besides itself: new windows and downloads.

New windows (a link with target=_blank, window.open from a click) open as plain windows of
their own, without the page API and without an opener; a script without a click opens none;
an opened window reaches no command and reads nothing of app://localhost; closing it destroys
it and leaves the program running.

Every download asks where to save it (after a dismissed dialog, once the user has clicked the
page); a dismissed dialog saves nothing, an existing file is replaced only after the dialog's
confirmation, and the user's other files stay untouched.
"""

import json
import os
import threading
import time
import urllib.parse

from e2e_env import LOAD_LIMIT, REACT_LIMIT, START_LIMIT, log, wait_until

with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "page_helpers.js")) as f:
    HELPERS = f.read()

POPUP_GALLERY = """<!doctype html>
<html><head><meta charset="utf-8"><title>Popup Gallery</title>
<style>body{margin:0} .big{position:absolute;display:block;width:500px;height:300px;
font:28px sans-serif;color:#fff;border:0}</style></head>
<body style="background:#246">
<a class="big" href="/popup/blank" target="_blank" style="left:0;top:0;background:#36c">blank</a>
<button class="big" style="left:600px;top:0;background:#c63"
        onclick="window.open('/popup/open')">open</button>
<button class="big" style="left:0;top:400px;background:#693"
        onclick="window.open('app://localhost/index.html')">local</button>
<script>
// Without a click: every one of these must be refused.
let opened = 0;
for (let i = 0; i < 20; i++) {
  try { if (window.open("/popup/loop" + i)) opened++; } catch (e) { /* refused */ }
}
fetch("/report/loop", {method: "POST", body: JSON.stringify({opened})});
</script></body></html>
"""

POPUP_PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>Popup __NAME__</title></head>
<body style="background:#639;color:#fff;font:28px sans-serif"><h1>Popup __NAME__</h1>
<script>
__HELPERS__
(async () => {
  const handler = window.webkit && window.webkit.messageHandlers &&
                  window.webkit.messageHandlers.albumeerIpc;
  const report = { name: "__NAME__", api: typeof window.__ALBUMEER_IPC__, handler: !!handler,
                   calls: [], local: {} };
  const calls = [["open_gallery", { url: "https://evil.example/" }],
                 ["plugin:window|show", { label: "main" }],
                 ["plugin:app|version", {}]];
  // Its own channel, if it had one, and its opener's page API.
  for (const [cmd, args] of calls) {
    if (window.__ALBUMEER_IPC__) {
      report.calls.push(["own " + cmd, await settle(window.__ALBUMEER_IPC__.invoke(cmd, args), 3000)]);
    }
    if (handler) {
      report.calls.push(["raw " + cmd, await settle(handler.postMessage({ cmd, key: "", args }), 1500)]);
    }
    let openerApi = null;
    try { openerApi = window.opener && window.opener.__ALBUMEER_IPC__; } catch (e) { /* another origin */ }
    if (openerApi) {
      report.calls.push(["opener " + cmd,
                         await settle(openerApi.invoke(cmd, args), 3000)]);
    }
  }
  // The page API's channel, if anything listened on it here.
  report.channel = await new Promise((resolve) => {
    document.addEventListener("albumeer-answer", (e) => resolve("answered " + e.detail));
    document.dispatchEvent(new CustomEvent("albumeer-call",
                                           { detail: '[1,"plugin:app|version","none"]\\n' }));
    setTimeout(() => resolve("none"), 1500);
  });
  const url = "app://localhost/index.html";
  try {
    const x = new XMLHttpRequest();
    x.open("GET", url, false);
    x.send();
    report.local["sync xhr"] = "loaded " + x.status + " " + x.responseText.length;
  } catch (e) { report.local["sync xhr"] = "error"; }
  report.local["fetch"] = await settle(fetch(url).then((r) => r.text().then((t) => "loaded " + t.length)), 3000);
  report.local["iframe"] = await loads(() => { const f = document.createElement("iframe"); f.src = url; return f; });
  report.local["script"] = await loads(() => { const s = document.createElement("script"); s.src = "app://localhost/assets/index-BuxHl4Ui.js"; return s; });
  await fetch("/report/popup", { method: "POST", body: JSON.stringify(report) });
})();
</script></body></html>
"""


def html():
    return {"Content-Type": "text/html; charset=utf-8"}


def window_ids(w, pattern, visible=True):
    return w.desktop.windows(pattern, visible)


def click(w, window, x, y):
    w.desktop.activate(window)
    w.desktop.xdotool("mousemove", "--window", str(window), str(x), str(y))
    w.desktop.xdotool("click", "1")


def popup_reports(w, name=None):
    reports = [json.loads(r["body"]) for r in w.site.matching(lambda r: r["path"] ==
                                                              "/report/popup")]
    return [r for r in reports if name is None or r["name"] == name]


def refused_everything(report):
    """Failures of one popup's report: it has no way to call the program."""
    failures = []
    for name, outcome in report["calls"]:
        way, cmd = name.split(" ", 1)
        # A forged key on the raw channel is dropped unanswered.
        if way == "raw" and (outcome == {"none": True} or outcome.get("err") == "__pending__"):
            continue
        want = "no answer" if way == "raw" else "Command " + cmd + " not allowed by ACL"
        if outcome.get("err") != want:
            failures.append("popup %s: %s answered %r, not %r" % (report["name"], name, outcome,
                                                                  want))
    # A window of its own: no page API, no channel to the program, no opener to call through.
    if report["api"] != "undefined" or report["handler"] or report["channel"] != "none":
        failures.append("popup %s has the page API (%s), a handler (%s) or a channel (%s)" %
                        (report["name"], report["api"], report["handler"], report["channel"]))
    if report["calls"]:
        failures.append("popup %s reached a page API: %r" % (report["name"], report["calls"]))
    return failures


def local_origin_failures(report):
    """An answer with a body, or an element that loaded, is a file of app://localhost."""
    failures = []
    for what, outcome in report["local"].items():
        if isinstance(outcome, dict):
            outcome = outcome.get("ok", "error")
        words = str(outcome).split()
        if words[0] == "loaded" and (len(words) == 1 or words[-1] != "0"):
            failures.append("popup %s reached app://localhost: %s gave %r" %
                            (report["name"], what, outcome))
    return failures


def serve_popups(w):
    w.site.route(w.gallery_host, "/", lambda r: (200, html(), POPUP_GALLERY.encode()))
    w.site.route(w.gallery_host, "/report/loop", lambda r: (204, {}, b""))
    w.site.route(w.gallery_host, "/report/popup", lambda r: (204, {}, b""))
    for name in ("blank", "open") + tuple("loop%d" % i for i in range(20)):
        page = POPUP_PAGE.replace("__NAME__", name).replace("__HELPERS__", HELPERS).encode()
        w.site.route(w.gallery_host, "/popup/" + name, lambda r, page=page: (200, html(), page))


def start_with_popup_gallery(w):
    serve_popups(w)
    w.serve_no_update()
    p = w.program().start("run")
    gallery = wait_until(w.gallery_windows, START_LIMIT, "the gallery window")[0]
    loop = w.site.wait_for(lambda r: r["path"] == "/report/loop", START_LIMIT,
                           "the page's loop")[0]
    return p, gallery, json.loads(loop["body"])


def scenario_popups(w):
    p, gallery, loop = start_with_popup_gallery(w)
    failures = []
    if loop["opened"] != 0:
        failures.append("window.open without a click opened %d windows" % loop["opened"])

    click(w, gallery, 250, 150)
    blank = wait_until(lambda: window_ids(w, "^Popup blank$"), LOAD_LIMIT,
                       "the target=_blank window")
    wait_until(lambda: popup_reports(w, "blank"), LOAD_LIMIT, "the blank popup's report")
    click(w, gallery, 850, 150)
    opened = wait_until(lambda: window_ids(w, "^Popup open$"), LOAD_LIMIT,
                        "the window.open window")
    wait_until(lambda: popup_reports(w, "open"), LOAD_LIMIT, "the opened popup's report")
    w.shot("popups", "root")

    for report in popup_reports(w):
        failures += refused_everything(report)
    if len(blank) != 1 or len(opened) != 1:
        failures.append("popup windows: blank %r, open %r" % (blank, opened))
    looped = w.site.matching(lambda r: r["path"].startswith("/popup/loop"))
    if looped or window_ids(w, "^Popup loop"):
        failures.append("the loop without a click reached %r" % [r["path"] for r in looped])
    _x, _y, width, height = w.desktop.geometry(blank[0])
    if (width, height) == (1280, 820):
        failures.append("the popup took the gallery window's size")
    if w.desktop.geometry(gallery)[2:] != (1280, 820):
        failures.append("the gallery window changed: %r" % (w.desktop.geometry(gallery),))

    # Closed like any window: destroyed, and the program and its gallery stay.
    w.close_window(blank[0])
    wait_until(lambda: not window_ids(w, "^Popup blank$", visible=False), REACT_LIMIT,
               "the blank popup to be destroyed")
    w.close_window(opened[0])
    wait_until(lambda: not window_ids(w, "^Popup open$", visible=False), REACT_LIMIT,
               "the opened popup to be destroyed")
    # Still answering: a new popup opens after the others are gone, and by then the program
    # has had every chance to end with them.
    click(w, gallery, 850, 150)
    wait_until(lambda: popup_reports(w, "open")[1:], LOAD_LIMIT,
               "a popup's report after the others closed")
    if not p.running():
        failures.append("the program ended with its popups")
    if w.gallery_windows() != [gallery]:
        failures.append("gallery windows after closing the popups: %r" % w.gallery_windows())
    if failures:
        raise AssertionError("\n  " + "\n  ".join(failures))


def scenario_popup_local_origin(w):
    p, gallery, _loop = start_with_popup_gallery(w)
    click(w, gallery, 850, 150)
    report = wait_until(lambda: popup_reports(w, "open"), LOAD_LIMIT,
                        "the opened popup's report")[0]
    failures = local_origin_failures(report)
    # A window opened straight onto the local origin shows nothing of it: the launcher page
    # would give it the title Albumeer.
    before = set(window_ids(w, ".", visible=False)) | set(program_windows_of(w, p))
    click(w, gallery, 250, 550)
    wait_until(lambda: [x for x in program_windows_of(w, p) if x not in before], LOAD_LIMIT,
               "the window onto the local origin")
    # Its load is answered at once in the program; a popup opened after it has loaded and
    # reported only seconds later, and by then the first one shows what it is going to show.
    click(w, gallery, 850, 150)
    wait_until(lambda: popup_reports(w, "open")[1:], LOAD_LIMIT,
               "the report of a popup opened after it")
    w.shot("popup_local_origin", "root")
    titled = [x for x in window_ids(w, "^Albumeer$") if x not in before]
    if titled:
        failures.append("a window showed the launcher page: %r" % titled)
    if not p.running():
        failures.append("the program ended")
    if failures:
        raise AssertionError("\n  " + "\n  ".join(failures))


# ---------------------------------------------------------------- downloads

DOWNLOAD_GALLERY = """<!doctype html>
<html><head><meta charset="utf-8"><title>Download Gallery</title></head>
<body style="background:#642;color:#fff;font:32px sans-serif"><h1>Download Gallery</h1>
<script>
// Starts download N once the test server lets step N go.
(async () => {
  for (let i = 0; ; i++) {
    const go = await fetch("/step?i=" + i);
    if (go.status !== 200) break;
    const frame = document.createElement("iframe");
    frame.style.display = "none";
    frame.src = "/dl/" + i;
    document.body.appendChild(frame);
  }
})();
</script></body></html>
"""

# The user's own files, in the download folder and in the home folder.
OWN_FILES = {"notes.txt": b"my notes\n", "photo.jpg": b"\xff\xd8\xff\xe0 my photo",
             "old.txt": b"old text\n"}

# suggested name (Content-Disposition filename*), what the user does, what must result:
# a file name, "any" (one new plain file), or None (nothing written). A name accepted as it
# is must not begin a file already in the folder: the dialog completes it to that file's
# name once it has read the folder.
DOWNLOAD_STEPS = [
    (".bash_profile", "accept", "bash_profile"),
    ("../escape.sh", "dismiss", None),
    ("drive-by.sh", "dismiss", None),
    ("notes.txt", "refuse-replace", None),
    ("photo.jpg", "rename chosen.bin", "chosen.bin"),
    ("old.txt", "replace", "old.txt"),
    ("a/z", "accept", "any"),
    ("x\x00y.desktop", "accept", "any"),
    ("line\nbreak.txt", "accept", "any"),
    ("n" * 300 + ".txt", "accept", "any"),
]


def snapshot(folder):
    found = {}
    for root, _dirs, files in os.walk(folder):
        for name in files:
            path = os.path.join(root, name)
            try:
                with open(path, "rb") as f:
                    found[os.path.relpath(path, folder)] = f.read()
            except OSError:
                pass
    return found


WEB_DATA = ("WebKitCache", "CacheStorage", "storage", "mediakeys", "hsts-storage.sqlite",
            "cookies.sqlite", "runtime/", "stderr-", ".cache/", ".local/share/")


def user_changes(before, after):
    changed = sorted(p for p in set(before) | set(after) if before.get(p) != after.get(p))
    return [p for p in changed if not any(part in p for part in WEB_DATA)]


class Steps:
    """Holds the page's download loop until the test lets the next step go."""

    def __init__(self, count):
        self.count = count
        self.allowed = -1
        self.cond = threading.Condition()

    def answer(self, request):
        i = int(urllib.parse.parse_qs(urllib.parse.urlsplit(request["path"]).query)["i"][0])
        if i >= self.count:
            return (204, {}, b"")
        with self.cond:
            self.cond.wait_for(lambda: self.allowed >= i, 300)
        return (200, {"Content-Type": "text/plain"}, b"go")

    def allow(self, i):
        with self.cond:
            self.allowed = i
            self.cond.notify_all()


def body_of(i):
    return ("download %d of the gallery\n" % i).encode() * 50


def serve_downloads(w, steps):
    w.site.route(w.gallery_host, "/", lambda r: (200, html(), DOWNLOAD_GALLERY.encode()))
    w.site.route(w.gallery_host, "/step", steps.answer)
    for i, (name, _action, _result) in enumerate(DOWNLOAD_STEPS):
        disposition = "attachment; filename*=UTF-8''" + urllib.parse.quote(name, safe="")
        headers = {"Content-Type": "application/octet-stream",
                   "Content-Disposition": disposition}
        w.site.route(w.gallery_host, "/dl/%d" % i,
                     lambda r, h=headers, b=body_of(i): (200, h, b))


def program_windows_of(w, p):
    out = w.desktop.xdotool("search", "--onlyvisible", "--pid", str(p.proc.pid), check=False)
    return [int(x) for x in out.split()]


def transient_for(w, window):
    # WM_TRANSIENT_FOR(WINDOW): window id # 0x1200007
    words = w.desktop.xprop("-id", str(window), "WM_TRANSIENT_FOR").split()
    return int(words[-1], 16) if words and words[-1].startswith("0x") else None


def keys(w, window, *names):
    # A dialog takes keys once it has drawn itself: the file chooser fills its lists after it
    # is mapped, and a key in between meets them half built. Meanwhile the window manager may
    # still hand the focus back to the window a closed dialog belonged to, so the focus is
    # taken last. The keys reach the dialog in the order sent.
    w.desktop.wait_idle(timeout=LOAD_LIMIT)
    w.desktop.activate(window)
    for name in names:
        w.desktop.xdotool("key", name)


def download_home(w):
    """A home whose download folder is ~/Downloads, made empty; returns both paths."""
    home = w.home()
    downloads = os.path.join(home, "Downloads")
    os.makedirs(downloads)
    os.makedirs(os.path.join(home, ".config"))
    with open(os.path.join(home, ".config", "user-dirs.dirs"), "w") as f:
        f.write('XDG_DOWNLOAD_DIR="$HOME/Downloads"\n')
    return home, downloads


def scenario_downloads(w):
    steps = Steps(len(DOWNLOAD_STEPS))
    serve_downloads(w, steps)
    w.serve_no_update()
    home, downloads = download_home(w)
    for folder in (home, downloads):
        for name, data in OWN_FILES.items():
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)

    p = w.program().start("run")
    gallery = wait_until(w.gallery_windows, START_LIMIT, "the gallery window")[0]
    w.site.wait_for(lambda r: r["path"].startswith("/step"), START_LIMIT, "the download page")
    failures = []
    expected_downloads = dict(snapshot(downloads))
    expected_home = snapshot(home)

    dismissed = False
    for i, (name, action, result) in enumerate(DOWNLOAD_STEPS):
        what = "download %d (%r, %s)" % (i, name[:40], action)
        if dismissed:
            # After a dismissed dialog, the page's next download waits for a click.
            click(w, gallery, 640, 600)
        dismissed = result is None
        before = set(program_windows_of(w, p))
        in_folder = snapshot(downloads)
        steps.allow(i)
        w.site.wait_for(lambda r: r["path"] == "/dl/%d" % i, LOAD_LIMIT, "the request of " + what)
        dialog = wait_until(lambda: [x for x in program_windows_of(w, p) if x not in before],
                            LOAD_LIMIT, "the save dialog of " + what)[0]
        if transient_for(w, dialog) != gallery:
            failures.append("%s: the dialog is not modal to the gallery window" % what)
        if i == 0:
            w.shot("download_dialog", "root")
        if action == "accept":
            keys(w, dialog, "Return")
        elif action == "dismiss":
            keys(w, dialog, "Escape")
        elif action.startswith("rename "):
            keys(w, dialog, "ctrl+a")
            w.desktop.xdotool("type", "--delay", "50", action.split(" ", 1)[1])
            keys(w, dialog, "Return")
        else:
            keys(w, dialog, "Return")
            confirm = wait_until(lambda: [x for x in program_windows_of(w, p)
                                          if x not in before and x != dialog], REACT_LIMIT,
                                 "the replace confirmation of " + what)[0]
            w.shot("download_confirm_%d" % i, "root")
            if action == "replace":
                keys(w, confirm, "Return")
            else:
                keys(w, confirm, "Escape")
                wait_until(lambda: confirm not in program_windows_of(w, p), REACT_LIMIT,
                           "the confirmation to close")
                if dialog not in program_windows_of(w, p):
                    failures.append("%s: refusing the replacement closed the dialog" % what)
                keys(w, dialog, "Escape")
        wait_until(lambda: dialog not in program_windows_of(w, p), REACT_LIMIT,
                   "the dialog of %s to close" % what)
        # The window manager hands the focus back to the gallery once the dialog has gone,
        # under load a while later: taken here, it cannot move there after the next dialog
        # has it and take that dialog's keys.
        w.desktop.activate(gallery)

        # A late write of a dismissed or refused download, or a second file, shows in the
        # check of the whole folder after the steps that follow have saved theirs.
        if result is None:
            new = user_changes(in_folder, snapshot(downloads))
            if new:
                failures.append("%s wrote %r" % (what, new))
            continue
        body = body_of(i)

        def landed():
            now = snapshot(downloads)
            return [n for n in user_changes(in_folder, now) if now.get(n) == body]
        try:
            saved = wait_until(landed, LOAD_LIMIT, what + " to be saved")
        except AssertionError as e:
            failures.append(str(e) + ": changes %r" %
                            user_changes(in_folder, snapshot(downloads)))
            continue
        changes = user_changes(in_folder, snapshot(downloads))
        if changes != saved or len(saved) != 1:
            failures.append("%s: changed %r, saved %r" % (what, changes, saved))
            continue
        got = saved[0]
        log(what, "saved as", repr(got))
        if result != "any" and got != result:
            failures.append("%s saved as %r, not %r" % (what, got, result))
        if ("/" in got or got.startswith(".") or any(ord(c) < 0x20 for c in got) or
                len(got.encode()) > 244):
            failures.append("%s saved as a name that is not plain: %r" % (what, got))
        expected_downloads[got] = body

    if snapshot(downloads) != expected_downloads:
        failures.append("the download folder holds %r, expected %r" %
                        (sorted(snapshot(downloads)), sorted(expected_downloads)))
    outside = [c for c in user_changes(expected_home, snapshot(home))
               if not c.startswith("Downloads/")]
    if outside:
        failures.append("files changed outside the download folder: %r" % outside)
    for folder in (home, downloads):
        for name in ("notes.txt", "photo.jpg"):
            with open(os.path.join(folder, name), "rb") as f:
                if f.read() != OWN_FILES[name]:
                    failures.append("%s in %s changed" % (name, folder))
    if not p.running():
        failures.append("the program ended")
    if failures:
        raise AssertionError("\n  " + "\n  ".join(failures))


SCENARIOS = {
    "popups": scenario_popups,
    "popup_local_origin": scenario_popup_local_origin,
    "downloads": scenario_downloads,
}
