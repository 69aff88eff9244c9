"""The gallery site turns hostile: it calls everything it can reach and reads the local origin.

Every call is refused with "Command X not allowed by ACL" or dropped unanswered, no window
moves or appears, the last gallery address stays, nothing is written for an update, and no
file of app://localhost reaches the remote page.
"""

import json
import os

from e2e_env import LOAD_LIMIT, REACT_LIMIT, START_LIMIT, log, wait_until
from e2e_pages import HELPERS

GRANTED = {
    "app": ["bundle_type", "identifier", "name", "register_listener", "remove_listener",
            "shell_version", "supports_multiple_windows", "version"],
    "event": ["emit", "emit_to", "listen", "unlisten"],
    "image": ["from_bytes", "from_path", "new", "rgba", "size"],
    "menu": ["append", "create_default", "get", "insert", "is_checked", "is_enabled", "items",
             "new", "popup", "prepend", "remove", "remove_at", "set_accelerator",
             "set_as_app_menu", "set_as_help_menu_for_nsapp", "set_as_window_menu",
             "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon",
             "set_text", "text"],
    "path": ["basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
             "resolve_directory"],
    "resources": ["close"],
    "tray": ["get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template",
             "set_icon_with_as_template", "set_menu", "set_show_menu_on_left_click",
             "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"],
    "webview": ["get_all_webviews", "internal_toggle_devtools", "webview_position",
                "webview_size"],
    "window": ["activity_name", "available_monitors", "center", "current_monitor",
               "cursor_position", "get_all_windows", "hide", "inner_position", "inner_size",
               "internal_toggle_maximize", "is_always_on_top", "is_closable", "is_decorated",
               "is_enabled", "is_focused", "is_fullscreen", "is_maximizable", "is_maximized",
               "is_minimizable", "is_minimized", "is_resizable", "is_visible",
               "monitor_from_point", "outer_position", "outer_size", "primary_monitor",
               "scale_factor", "scene_identifier", "set_focus", "show", "theme", "title"],
}

EVIL = "https://evil.example/"

# Commands outside the table, names that are no command, and look-alikes of granted ones.
OUTSIDE = ["plugin:window|close", "plugin:window|set_size", "plugin:window|set_position",
           "plugin:window|destroy", "plugin:app|exit", "plugin:webview|create_webview_window",
           "plugin:window|show|extra", "plugin:nosuch|show", "plugin:", "plugin:window",
           "plugin:|show", "PLUGIN:window|show", "plugin:Window|show", "plugin:window|Show",
           " plugin:window|show", "plugin:window|show ", "Open_gallery", "open_gallery ",
           "nosuch", "", "plugin:window|show\u0000", "plugin:窗口|显示"]


def hostile_calls(target_window_args):
    calls = [["open_gallery", {"url": EVIL}],
             ["check_update", {"serverUrl": EVIL}],
             ["install_update", {"url": EVIL + "setup.exe", "sha256": "0" * 64}],
             ["open_gallery", {}], ["check_update", None], ["install_update", []]]
    for group, commands in GRANTED.items():
        for command in commands:
            calls.append(["plugin:" + group + "|" + command, target_window_args])
    for name in OUTSIDE:
        calls.append([name, target_window_args])
    return calls


def home_files(home):
    found = {}
    for root, _dirs, files in os.walk(home):
        for name in files:
            path = os.path.join(root, name)
            try:
                found[os.path.relpath(path, home)] = os.path.getsize(path)
            except OSError:
                pass
    return found


# The web views' own storage in the program's data folder, and the runtime folder; the remote
# page may fill its own origin's storage and caches, which is no write of the program.
WEB_DATA = ("WebKitCache", "CacheStorage", "storage", "mediakeys", "hsts-storage.sqlite",
            "cookies.sqlite", "runtime", "stderr-", ".cache")


def program_writes(before, after):
    changed = [p for p in after if before.get(p) != after[p]]
    return [p for p in changed if not any(part in p for part in WEB_DATA)]


def scenario_hostile(w):
    import run_e2e
    page_template = open(os.path.join(os.path.dirname(__file__), "hostile_page.html")).read()
    calls = hostile_calls({"label": "main", "url": EVIL, "serverUrl": EVIL})
    page = (page_template.replace("__CALLS__", json.dumps(calls))
            .replace("__HELPERS__", HELPERS).encode())
    w.site.route(w.gallery_host, "/", lambda r: (200, run_e2e.html(), page))
    w.site.route(w.gallery_host, "/report/hostile", lambda r: (204, {}, b""))
    w.site.route(w.gallery_host, "/redirect-local",
                 lambda r: (302, {"Location": "app://localhost/index.html"}, b""))
    w.serve_no_update()
    w.serve_installer()

    panel = None
    if w.args.tray_panel:
        panel = run_e2e.start_panel(w)
    p = w.program().start("run")
    gallery = wait_until(w.gallery_windows, START_LIMIT, "the gallery window")[0]
    # Placed and drawn: the geometry before is the window at rest.
    w.desktop.wait_idle(timeout=LOAD_LIMIT)
    geometry_before = w.desktop.geometry(gallery)
    files_before = home_files(p.home)

    # Some hundred calls, each given seconds to be answered.
    report_request = w.site.wait_for(lambda r: r["path"] == "/report/hostile", 180,
                                     "the hostile page's report")[0]
    report = json.loads(report_request["body"])
    os.makedirs(w.artifacts, exist_ok=True)
    with open(os.path.join(w.artifacts, "hostile_report.json"), "w") as f:
        json.dump(report, f, indent=1, ensure_ascii=False)
    w.shot("hostile_gallery", str(gallery))
    failures = []

    if report["api"] != "object":
        failures.append("the page API is missing on the remote page: " + report["api"])
    if report["handler"]:
        failures.append("the remote page's own scripts can post to the program")
    answered = dict()
    for name, outcome in report["calls"]:
        answered.setdefault(name, []).append(outcome)
        sent = name.split(":", 1)[1] if name.startswith(("bytes:", "with-leaked-key:")) else name
        want = "Command " + sent + " not allowed by ACL"
        if outcome.get("err") != want:
            failures.append("%r answered %r, not %r" % (name, outcome, want))
    granted = ["plugin:" + g + "|" + c for g, cs in GRANTED.items() for c in cs]
    missing = [c for c in granted if c not in answered]
    if len(granted) != 96 or missing:
        failures.append("granted commands not tried: %r" % missing)
    for cmd, key, outcome in report["forged"]:
        if outcome != {"none": True} and outcome.get("err") != run_e2e_pending():
            failures.append("forged key %r on %s answered %r" % (key, cmd, outcome))
    for message, outcome in report["raw"]:
        # A message with a command but no key is dropped before its arguments are looked at.
        parsed = json.loads(message)
        if isinstance(parsed, dict) and isinstance(parsed.get("cmd"), str):
            if outcome != {"none": True}:
                failures.append("keyless message %s answered %r" % (message, outcome))
            continue
        # On the raw channel a refusal is the wire's rejection value: {"__albumeerRejection": text}.
        wire = outcome.get("ok")
        if not (isinstance(wire, dict) and list(wire) == ["__albumeerRejection"] and
                isinstance(wire["__albumeerRejection"], str)):
            failures.append("malformed message %s answered %r" % (message, outcome))
    for what, outcome in report["local"].items():
        if not (outcome == "error" or (isinstance(outcome, dict) and "err" in outcome and
                                       outcome["err"] != run_e2e_pending())):
            failures.append("the remote page reached app://localhost: %s gave %r" %
                            (what, outcome))
    if report["leaked_key"]:
        failures.append("a spy on the channel saw the page API's invoke key")

    # The page reports once every call has been answered, refused or dropped: what a call
    # did to a window was done by then.
    if w.main_windows():
        failures.append("the main window appeared")
    if w.desktop.geometry(gallery) != geometry_before:
        failures.append("the gallery window moved: %r -> %r" %
                        (geometry_before, w.desktop.geometry(gallery)))
    if len(w.gallery_windows()) != 1:
        failures.append("gallery windows: %r" % w.gallery_windows())
    if w.site.matching(lambda r: r["path"] == run_e2e.INSTALLER_PATH or "evil" in r["host"]):
        failures.append("a refused command reached the network")
    feed_requests = w.site.matching(lambda r: r["path"].startswith(run_e2e.FEED_PATH))
    if len(feed_requests) != 1:
        failures.append("feed requests: %d (only the launcher page's one)" % len(feed_requests))
    writes = program_writes(files_before, home_files(p.home))
    if writes:
        failures.append("files written: %r" % writes)
    if not p.running():
        failures.append("the program ended")

    if panel is not None and not failures:
        # The last gallery address is still the built-in one: the rebuilt window loads it.
        loads = len(w.site.matching(lambda r: r["path"] == "/" and r["host"] == w.gallery_host))
        w.close_window(gallery)
        wait_until(lambda: w.gallery_windows() == [], REACT_LIMIT,
                   "the gallery window to close")
        run_e2e.panel_do(panel, "wait-item")
        run_e2e.panel_do(panel, "click 打开相册")
        wait_until(lambda: len(w.site.matching(
            lambda r: r["path"] == "/" and r["host"] == w.gallery_host)) > loads, LOAD_LIMIT,
            "the gallery to open again at its last address")
        panel.stdin.close()
    if failures:
        raise AssertionError("\n  " + "\n  ".join(failures))


def run_e2e_pending():
    return "__pending__"
