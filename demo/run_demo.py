#!/usr/bin/env python3
"""The program, as built, in a small world of its own: private mount and network namespaces
whose /etc/hosts and test CA put local HTTPS servers under its built-in host names. The
gallery host serves an album of drawn photos; the update host offers the next version and
an installer that only says it was started.

  run_demo.py --binary PROGRAM --work DIR --gallery-origin URL --update-host HOST
              --running-version VERSION
              [--display host|virtual] [--readme-image PNG]

On the user's display (`host`) the demo reports what happens until the program ends; on a
virtual display it saves screenshots of the gallery window and the update card, prints
their paths and ends the program. Exits 77 after one line when namespaces are refused.
"""

import argparse
import json
import os
import re
import subprocess
import sys
import time
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
import e2e_env as env  # noqa: E402
from e2e_env import wait_until  # noqa: E402

import gallery  # noqa: E402

STAGE = "ALBUMEER_DEMO_STAGE"
OUTPUT = "ALBUMEER_DEMO_OUTPUT"


def say(*parts):
    print("demo:", *parts, flush=True)


def user_language():
    """The user's locale as language_TERRITORY, English where it names none."""
    for key in ("LC_ALL", "LC_MESSAGES", "LANG"):
        value = os.environ.get(key)
        if value:
            name = value.split(".")[0].split("@")[0]
            return name if re.fullmatch(r"[a-z]{2,3}_[A-Z]{2}", name) else "en_US"
    return "en_US"


def host_bus_reachable():
    # A bus on a socket file stays reachable from a new network namespace; an abstract one not.
    m = re.match(r"unix:path=([^,;]+)", os.environ.get("DBUS_SESSION_BUS_ADDRESS", ""))
    return bool(m and os.path.exists(m.group(1)))


class Demo:
    def __init__(self, args):
        self.args = args
        self.gallery_host = urllib.parse.urlsplit(args.gallery_origin).hostname
        self.version = gallery.next_version(args.running_version)
        self.installer_log = os.path.join(args.work, "installer.log")
        self.installer_path = "/releases/albumeer-beta-setup-%s.exe" % self.version
        self.site = env.Site()

    def hosts(self):
        return [self.gallery_host, self.args.update_host]

    def serve(self):
        pki = os.path.join(self.args.work, "pki")
        env.serve_https(self.site, os.path.join(pki, "server.pem"),
                        os.path.join(pki, "server.key"))
        page = {"Content-Type": "text/html; charset=utf-8"}
        self.site.route(self.gallery_host, "/", lambda r: (200, page, gallery.gallery_page()))
        for i in range(len(gallery.PLACES)):
            svg = gallery.photo_svg(i)
            self.site.route(self.gallery_host, "/photos/%d.svg" % i,
                            lambda r, svg=svg: (200, {"Content-Type": "image/svg+xml"}, svg))
        self.site.route(self.gallery_host, "/report/loaded", lambda r: (204, {}, b""))
        installer = gallery.installer(self.installer_log)
        url = "https://" + self.args.update_host + self.installer_path
        feed = gallery.feed(self.version, url, installer)
        self.site.route(self.args.update_host, gallery.FEED_PATH,
                        lambda r: (200, {"Content-Type": "application/json"}, feed))
        self.site.route(self.args.update_host, self.installer_path,
                        lambda r: (200, {"Content-Type": "application/octet-stream"},
                                   installer))

    def wait_gallery_loaded(self, timeout=120):
        found = self.site.wait_for(lambda r: r["path"] == "/report/loaded", timeout,
                                   "the gallery page to load")
        return json.loads(found[0]["body"])

    def requested(self, path):
        return bool(self.site.matching(lambda r: r["path"].split("?")[0] == path))

    def installer_lines(self):
        if not os.path.exists(self.installer_log):
            return []
        with open(self.installer_log) as f:
            return f.read().splitlines()

    def program(self, desktop):
        language = user_language()
        locales = os.path.join(self.args.work, "locale")
        try:
            env.compile_locale(locales, language)
        except subprocess.CalledProcessError:
            language = "en_US"
            env.compile_locale(locales, language)
        return env.Program(self.args.binary, os.path.join(self.args.work, "home"), desktop,
                           language, locale_dir=locales)


def show_headless(demo, desktop, program):
    report = demo.wait_gallery_loaded()
    if report["drawn"] != report["photos"]:
        raise AssertionError("%(drawn)d of %(photos)d photos drawn" % report)
    say("gallery page loaded with %d photos" % report["photos"])
    gallery_window = wait_until(desktop.gallery_windows, 30, "the gallery window")[0]
    card = desktop.wait_card(60)
    desktop.wait_card_drawn(card)
    say("update card shown, offering", demo.version)
    desktop.wait_idle()
    work = demo.args.work
    shots = {name: os.path.join(work, name + ".png") for name in ("screen", "update-card",
                                                                  "gallery")}
    desktop.screenshot(shots["screen"])
    desktop.screenshot(shots["update-card"], str(card))
    # The card is centred over the gallery window: bring the gallery to the front for its own.
    desktop.activate(gallery_window)
    desktop.wait_idle()
    desktop.screenshot(shots["gallery"], str(gallery_window))
    if not program.running():
        raise AssertionError("the program ended: " + program.stderr())
    print("screenshot of the gallery window:", shots["gallery"])
    print("screenshot of the update card:", shots["update-card"])
    if demo.args.readme_image:
        make_readme_image(shots["screen"], demo.args.readme_image)
        print("README image:", demo.args.readme_image)
    return 0


def make_readme_image(screen, target):
    # The gallery window with the card over it (the screen without its black margin), at
    # half size in 256 colours.
    subprocess.run(["convert", screen, "-trim", "+repage", "-resize", "50%", "+dither",
                    "-colors", "256", "-strip", "PNG8:" + target], check=True)


def show_on_display(demo, program):
    say("the gallery window and the update card are on your display: try Later, Update now "
        "and the tray menu; Ctrl+C ends the demo")
    told = set()

    def tell_once(key, *parts):
        if key not in told:
            told.add(key)
            say(*parts)
    shown_lines = 0
    while program.running():
        if demo.site.matching(lambda r: r["path"] == "/report/loaded"):
            tell_once("gallery", "gallery page loaded")
        if demo.requested(gallery.FEED_PATH):
            tell_once("feed", "update feed asked: it offers", demo.version)
        if demo.requested(demo.installer_path):
            tell_once("installer", "installer downloaded")
        lines = demo.installer_lines()
        for line in lines[shown_lines:]:
            say(line)
        shown_lines = len(lines)
        time.sleep(0.2)
    code = program.proc.returncode
    say("the program ended with exit code", code)
    if demo.requested(demo.installer_path):
        # The hand-over starts the installer two seconds after the program has gone.
        try:
            wait_until(lambda: len(demo.installer_lines()) > shown_lines, 15,
                       "the demo installer", interval=0.2)
        except AssertionError:
            say("the demo installer was not started")
        for line in demo.installer_lines()[shown_lines:]:
            say(line)
    if code != 0:
        say("program stderr:", program.stderr()[-2000:])
    return code


def run_on_own_bus(work):
    """Runs this script again on a private session bus. The bus and the services it starts
    write to a log; the script gets the terminal back for its own output."""
    out, err = os.dup(1), os.dup(2)
    os.environ.update({STAGE: "bus", OUTPUT: "%d,%d" % (out, err)})
    with open(os.path.join(work, "session-bus.log"), "wb") as log:
        return env.run_to_end(["dbus-run-session", "--", sys.executable] + sys.argv,
                              stdout=log, stderr=log, pass_fds=(out, err))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--gallery-origin", required=True)
    parser.add_argument("--update-host", required=True)
    parser.add_argument("--running-version", required=True, help="the version the build runs as")
    parser.add_argument("--display", choices=["host", "virtual"], default="virtual")
    parser.add_argument("--readme-image")
    args = parser.parse_args()
    args.work = os.path.abspath(args.work)
    args.binary = os.path.abspath(args.binary)
    if args.readme_image:
        args.readme_image = os.path.abspath(args.readme_image)

    if not env.in_namespaces():
        refused = env.namespaces_refused()
        if refused:
            print("no demo world here: %s; running against the configured servers" % refused,
                  flush=True)
            sys.exit(env.SKIP_CODE)
        env.rerun_in_namespaces()
    demo = Demo(args)
    host = args.display == "host"
    if os.environ.get(STAGE) != "bus":
        env.set_up_namespace(args.work, demo.hosts(), private_x11=not host)
        if not host or not host_bus_reachable():
            sys.exit(run_on_own_bus(args.work))
    elif OUTPUT in os.environ:
        for target, fd in enumerate(os.environ.pop(OUTPUT).split(","), start=1):
            os.dup2(int(fd), target)
            os.close(int(fd))

    demo.serve()
    desktop = env.HostDisplay(args.work) if host else env.Desktop(args.work)
    program = None
    try:
        desktop.start()
        program = demo.program(desktop)
        program.start("demo")
        say("serving %s and the update feed on %s; the feed offers %s" %
            (args.gallery_origin, args.update_host, demo.version))
        code = show_on_display(demo, program) if host else show_headless(demo, desktop, program)
    except KeyboardInterrupt:
        say("stopped")
        code = 130
    except AssertionError as e:
        say("FAILED:", e)
        if program and program.stderr_path and os.path.exists(program.stderr_path):
            say("program stderr:", program.stderr()[-2000:])
        code = 1
    finally:
        if program:
            program.stop()
        desktop.stop()
    sys.exit(code)


if __name__ == "__main__":
    main()
