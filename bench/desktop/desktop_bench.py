#!/usr/bin/env python3
"""Start-up, memory and install path of the whole program, beside references in the same run.

  desktop_bench.py --binary PROGRAM --minimal MINIMAL_WEBVIEW --work DIR
                   --gallery-origin URL --update-host HOST [--rounds N] [--no-chromium]

Runs in the end-to-end tests' world (private namespaces, local HTTPS servers under the real
host names, Xvfb and openbox, a session bus); needs root.
  start-up: exec to the gallery page's load event, reported by the page to its server; each
            kind keeps one home across its rounds, so that after the warm-up round its start
            is a user's everyday one (per-user caches such as compiled shaders in place);
  memory:   RSS and PSS of the process and its children 3 s after that load;
  install:  "Update now" pressed to the program's exit, with a 200 MiB installer, against the
            curl command line downloading the same installer into sha256sum through a pipe
            (the reference) and, for comparison, into a file that sha256sum then reads; peak
            RSS of the program during the install against its RSS just before the press (the
            kernel's peak mark is reset at the press, so start-up peaks do not count).
Each figure is printed beside its reference from the same run and the target it is held to.
"""

import argparse
import hashlib
import os
import shutil
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "e2e"))
import e2e_env as env  # noqa: E402
import run_e2e  # noqa: E402

LOADED_PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>Bench Gallery</title>
<style>body{background:#246;color:#fff;font:24px sans-serif}
.grid{display:grid;grid-template-columns:repeat(6,1fr);gap:8px}
.grid div{height:120px;background:linear-gradient(135deg,#48c,#c84)}</style></head>
<body><h1>Bench Gallery</h1><div class="grid">%s</div>
<script>
window.addEventListener("load", () => {
  fetch("/report/loaded", {method: "POST", body: String(performance.now())});
});
</script></body></html>
""" % ("<div></div>" * 60)

# Targets: start-up against the minimal window, the install path against curl | sha256sum,
# peak memory during it against the RSS before plus this many times the installer.
STARTUP_TARGET = 1.10
INSTALL_TARGET = 1.0
INSTALL_MEMORY_FACTOR = 1.1
OWN_PSS_TARGET_MIB = 15

CHROMIUM_FLAGS = ["--no-sandbox", "--disable-gpu", "--no-first-run",
                  "--disable-background-networking", "--disable-component-update",
                  "--disable-sync", "--window-size=1280,820",
                  # The browser keeps its own certificate store: the namespace's test CA is
                  # not in it, so it is told to accept the local servers' certificate.
                  "--ignore-certificate-errors"]


def mib(kib):
    return kib / 1024.0


def process_stats():
    """pid -> the fields of /proc/PID/stat after the command name (env.stat_fields)."""
    stats = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                stats[int(entry)] = env.stat_fields(int(entry))
            except OSError:
                pass
    return stats


def children_of(pid):
    parents = {child: int(fields[1]) for child, fields in process_stats().items()}
    found, frontier = [], [pid]
    while frontier:
        current = frontier.pop()
        for child, parent in parents.items():
            if parent == current:
                found.append(child)
                frontier.append(child)
    return found


def group_alive(pgid):
    return any(int(fields[2]) == pgid and fields[0] != "Z"
               for fields in process_stats().values())


def status_kib(pid, field):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return 0


def rollup(pid):
    values = {}
    try:
        with open("/proc/%d/smaps_rollup" % pid) as f:
            for line in f:
                parts = line.split()
                if len(parts) >= 3 and parts[0] in ("Rss:", "Pss:"):
                    values[parts[0][:-1]] = int(parts[1])
        with open("/proc/%d/comm" % pid) as f:
            values["name"] = f.read().strip()
    except OSError:
        return None
    return values


def memory_of(pid):
    """(own RSS, own PSS, children RSS, children PSS) in MiB; children are the web,
    network and helper processes."""
    own = rollup(pid) or {"Rss": 0, "Pss": 0}
    kids = [r for r in (rollup(c) for c in children_of(pid)) if r and r["name"] != "cmd"]
    return (mib(own["Rss"]), mib(own["Pss"]), mib(sum(k["Rss"] for k in kids)),
            mib(sum(k["Pss"] for k in kids)), sorted(k["name"] for k in kids))


class Bench:
    def __init__(self, args):
        self.args = args
        e2e_args = argparse.Namespace(binary=args.binary, work=args.work,
                                      artifacts=os.path.join(args.work, "artifacts"),
                                      gallery_origin=args.gallery_origin,
                                      update_host=args.update_host, tray_panel=None,
                                      scenario="bench")
        self.world = run_e2e.World(e2e_args)
        self.steps = {}

    def loads(self):
        return len(self.world.site.matching(lambda r: r["path"] == "/report/loaded"))

    def launch(self, kind):
        w = self.world
        home = os.path.join(w.work, "homes", kind)
        os.makedirs(home, exist_ok=True)
        program = env.Program(w.args.binary, home, w.desktop, "en_US",
                              locale_dir=env.compile_locale(os.path.join(w.work, "locale"),
                                                            "en_US"))
        if kind == "minimal":
            program.binary = self.args.minimal
            argv = [self.args.minimal, w.args.gallery_origin.rstrip("/") + "/"]
        elif kind == "chromium":
            argv = ["chromium"] + CHROMIUM_FLAGS + [
                "--user-data-dir=" + os.path.join(home, "chromium"),
                "--app=" + w.args.gallery_origin.rstrip("/") + "/"]
        else:
            argv = [w.args.binary]
        before = self.loads()
        stderr = open(os.path.join(home, "stderr.log"), "wb")
        t0 = time.time()
        program.proc = subprocess.Popen(argv, env=program.env(), stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=stderr,
                                        start_new_session=True)
        program.stderr_path = stderr.name
        w.programs.append(program)
        env.wait_until(lambda: self.loads() > before, 60, kind + " to load the gallery",
                       interval=0.01)
        loaded = w.site.matching(lambda r: r["path"] == "/report/loaded")[-1]["time"]
        # Where the time went: the launcher page's update check, the gallery's first request.
        feed = [r["time"] - t0 for r in w.site.matching(
            lambda r: r["path"].startswith(run_e2e.FEED_PATH) and r["time"] >= t0)]
        page = [r["time"] - t0 for r in w.site.matching(
            lambda r: r["path"] == "/" and r["time"] >= t0)]
        self.steps.setdefault(kind, []).append((feed[0] if feed else None,
                                                page[0] if page else None))
        return program, loaded - t0

    def startup_and_memory(self):
        kinds = ["program", "minimal"] + ([] if self.args.no_chromium else ["chromium"])
        results = {k: {"start": [], "mem": []} for k in kinds}
        for round_index in range(self.args.rounds + 1):
            # Each kind in turn goes first, so that none always starts while the same other
            # one is still winding down.
            shift = round_index % len(kinds)
            for kind in kinds[shift:] + kinds[:shift]:
                program, seconds = self.launch(kind)
                time.sleep(3)
                memory = memory_of(program.proc.pid)
                program.stop()
                # Every process of the run (web processes, browser helpers) gone, then a pause.
                env.wait_until(lambda: not group_alive(program.proc.pid), 20,
                               kind + "'s processes to end", interval=0.05)
                time.sleep(0.5)
                if round_index == 0:
                    continue  # warm-up: disk caches, font cache
                results[kind]["start"].append(seconds)
                results[kind]["mem"].append(memory)
        return results

    def install_path(self):
        w = self.world
        size = run_e2e.MAX_INSTALLER_BYTES
        w.installer = run_e2e.installer_of_size(size)
        digest = hashlib.sha256(w.installer).hexdigest()
        w.offer(sha256=digest)
        w.serve_installer()
        url = "https://" + env.INSTALLER_HOST + run_e2e.INSTALLER_PATH
        target = os.path.join(w.work, "curl-installer")
        references = {
            "pipe": "curl -sS --fail %s | sha256sum >/dev/null" % url,
            "file": "curl -sS --fail -o %s %s && sha256sum %s >/dev/null" % (target, url, target),
        }
        runs = {"program": [], "before": [], "peak": [], "pipe": [], "file": []}
        for round_index in range(self.args.install_rounds):
            home = os.path.join(w.work, "homes", "install-%d" % round_index)
            loads = self.loads()
            p = w.program(home=home).start("install")
            window = w.wait_card()
            w.wait_card_drawn(window)
            # The gallery window opens beside the card: its load settles first, so that the
            # figure before the press is the program at rest.
            env.wait_until(lambda: self.loads() > loads, 60, "the gallery to load", interval=0.05)
            time.sleep(1)
            # Its load event comes before its drawing ends: the scrollable page's first frames
            # keep the display server busy for a few seconds more here.
            w.desktop.wait_idle()
            before = status_kib(p.proc.pid, "VmRSS")
            # VmHWM is the peak since the process began; from here on it is the peak of the
            # install alone.
            with open("/proc/%d/clear_refs" % p.proc.pid, "w") as f:
                f.write("5")
            w.click_card_button(window, "update")
            t0 = time.time()
            peak = 0
            while p.proc.poll() is None:
                try:
                    peak = max(peak, status_kib(p.proc.pid, "VmHWM"))
                except OSError:
                    pass
                time.sleep(0.02)
            runs["program"].append(time.time() - t0)
            runs["before"].append(mib(before))
            runs["peak"].append(mib(peak))
            if p.proc.returncode != 0:
                raise RuntimeError("install run ended with %r" % p.proc.returncode)
            shutil.rmtree(home, ignore_errors=True)

            # The two references take turns going first.
            order = ["pipe", "file"] if round_index % 2 == 0 else ["file", "pipe"]
            for kind in order:
                t0 = time.time()
                subprocess.run(["bash", "-o", "pipefail", "-c", references[kind]], check=True)
                runs[kind].append(time.time() - t0)
                if os.path.exists(target):
                    os.remove(target)
        return runs


def median(values):
    return statistics.median(values) if values else float("nan")


def report_steps(steps):
    print("  steps (median): " + "; ".join(
        "%s: %s" % (kind, ", ".join(label + " %.3f s" % median([v[i] for v in values[1:]])
                                    for i, label in ((0, "feed request"), (1, "gallery request"))
                                    if all(v[i] is not None for v in values[1:])))
        for kind, values in steps.items()))


def report_startup(results):
    print("\n== start-up: exec to the gallery page's load event (median of %d) ==" %
          len(results["program"]["start"]))
    for kind, r in results.items():
        print("  %-9s %7.3f s   (runs: %s)" % (kind, median(r["start"]),
                                              ", ".join("%.3f" % s for s in r["start"])))
    base = median(results["minimal"]["start"])
    print("  program / minimal window: %.2fx (target <= %.2fx)" %
          (median(results["program"]["start"]) / base, STARTUP_TARGET))
    if "chromium" in results:
        print("  program / chromium --app: %.2fx (target < 1.00x)" %
              (median(results["program"]["start"]) / median(results["chromium"]["start"])))

    print("\n== memory with the gallery loaded, MiB (median) ==")
    print("  %-9s %9s %9s %13s %13s" % ("", "own RSS", "own PSS", "children RSS",
                                          "children PSS"))
    medians = {}
    for kind, r in results.items():
        cols = [median([m[i] for m in r["mem"]]) for i in range(4)]
        medians[kind] = cols
        print("  %-9s %9.1f %9.1f %13.1f %13.1f   %s" % (kind, *cols,
                                                         " ".join(r["mem"][-1][4])))
    own_extra = medians["program"][1] - medians["minimal"][1]
    total = lambda k: medians[k][1] + medians[k][3]  # noqa: E731
    print("  program's own process over the minimal window: %+.1f MiB PSS (target <= %d)" %
          (own_extra, OWN_PSS_TARGET_MIB))
    print("  total PSS program / minimal window: %.2fx" % (total("program") / total("minimal")))
    if "chromium" in medians:
        print("  total PSS program / chromium --app: %.2fx" %
              (total("program") / total("chromium")))


def report(results, install):
    # With no start-up rounds (install rounds alone) there is nothing to report above them.
    if results["program"]["start"]:
        report_startup(results)

    if install:
        size = mib(run_e2e.MAX_INSTALLER_BYTES / 1024)
        program, pipe, file = (median(install[k]) for k in ("program", "pipe", "file"))
        print("\n== install path: %.0f MiB installer, Update now to exit (median of %d) ==" %
              (size, len(install["program"])))
        print("  program            %7.3f s   (runs: %s)" %
              (program, ", ".join("%.3f" % t for t in install["program"])))
        print("  curl | sha256sum   %7.3f s   (runs: %s)" %
              (pipe, ", ".join("%.3f" % t for t in install["pipe"])))
        print("  curl -o, sha256sum %7.3f s   (runs: %s)" %
              (file, ", ".join("%.3f" % t for t in install["file"])))
        print("  program / curl | sha256sum: %.2fx (target <= %.2fx)" %
              (program / pipe, INSTALL_TARGET))
        print("  program / curl -o, sha256sum: %.2fx" % (program / file))
        # Each run's peak against that run's own figure before the press.
        over = [(peak - before) / size for peak, before in zip(install["peak"], install["before"])]
        print("  peak RSS %.0f MiB, %.0f MiB before: before + %.2fx installer "
              "(target <= %.2fx; runs: %s)" %
              (median(install["peak"]), median(install["before"]), median(over),
               INSTALL_MEMORY_FACTOR, ", ".join("%.2f" % o for o in over)))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--minimal", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--gallery-origin", required=True)
    parser.add_argument("--update-host", required=True)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--install-rounds", type=int, default=3)
    parser.add_argument("--no-chromium", action="store_true")
    args = parser.parse_args()
    args.work = os.path.abspath(args.work)
    args.binary = os.path.abspath(args.binary)
    args.minimal = os.path.abspath(args.minimal)
    if not args.no_chromium and shutil.which("chromium") is None:
        print("bench: chromium is not installed; measuring without it")
        args.no_chromium = True

    if os.geteuid() != 0:
        print("bench: the desktop benchmark needs root (private namespaces); skipped")
        return
    env.enter_namespaces_or_skip()
    bench = Bench(args)
    if os.environ.get("ALBUMEER_E2E_STAGE") != "bus":
        bench.world.setup_namespace()
        os.environ["ALBUMEER_E2E_STAGE"] = "bus"
        sys.exit(subprocess.run(["dbus-run-session", "--", sys.executable] + sys.argv)
                 .returncode)
    w = bench.world
    w.cert = os.path.join(w.work, "pki", "server.pem")
    w.key = os.path.join(w.work, "pki", "server.key")
    w.start()
    page = LOADED_PAGE.encode()
    w.site.route(w.gallery_host, "/", lambda r: (200, run_e2e.html(), page))
    w.site.route(w.gallery_host, "/report/loaded", lambda r: (204, {}, b""))
    w.serve_feed({"version": run_e2e.RUNNING_VERSION, "url": "https://x.example/",
                  "sha256": "0" * 64})
    try:
        results = bench.startup_and_memory()
        install = bench.install_path() if args.install_rounds > 0 else None
        report(results, install)
        report_steps(bench.steps)
    finally:
        w.stop()


if __name__ == "__main__":
    main()
