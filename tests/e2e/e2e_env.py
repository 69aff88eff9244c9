"""The world the program meets in the end-to-end tests.

Each scenario runs in private mount and network namespaces: loopback only, an /etc/hosts that
puts the gallery, update and installer hosts on 127.0.0.1, and a CA bundle holding only a test
CA, bind-mounted where libcurl and GnuTLS (for the web views) read the system trust. HTTPS
servers answer on port 443 under the real host names; Xvfb, openbox and a session bus give the
program a desktop.
"""

import ctypes
import fcntl
import http.server
import json
import os
import shutil
import signal
import socket
import ssl
import struct
import subprocess
import sys
import threading
import time

SKIP_CODE = 77
# How long a wait may take, in seconds, on a slow two-core machine under load: each is a
# bound on a hang, many times what the step takes here.
# The program's first window or page: its web processes start from cold.
START_LIMIT = 120
# A page, a window or a request that follows from the step before.
LOAD_LIMIT = 60
# A window's answer to a key, a click or a close, and the desktop's own steps.
REACT_LIMIT = 30
SCREEN = (1600, 1000)
CA_BUNDLE = "/etc/ssl/certs/ca-certificates.crt"
INSTALLER_HOST = "files.lumaret.example"


def log(*parts):
    print("e2e:", *parts, flush=True)


# ---------------------------------------------------------------- namespaces

def namespaces_refused():
    """Why this machine cannot give us private mount and network namespaces, or None."""
    if os.geteuid() != 0:
        return "private namespaces need root"
    if shutil.which("unshare") is None:
        return "unshare is not installed"
    probe = subprocess.run(["unshare", "--mount", "--net", "true"], capture_output=True,
                           text=True)
    if probe.returncode != 0:
        return "this machine refuses private namespaces: " + probe.stderr.strip()
    return None


def in_namespaces():
    return os.environ.get("ALBUMEER_E2E_IN_NS") == "1"


def rerun_in_namespaces():
    """Runs this script again inside new mount and network namespaces and exits with its code."""
    env = dict(os.environ, ALBUMEER_E2E_IN_NS="1")
    cmd = ["unshare", "--mount", "--net", "--propagation", "private",
           sys.executable] + sys.argv
    sys.exit(run_to_end(cmd, env))


def run_to_end(cmd, env=None, **popen_args):
    """Runs `cmd` and returns its exit code. A Ctrl+C from the terminal reaches the child as
    well, so this waits on for the child to finish its own clean-up."""
    child = subprocess.Popen(cmd, env=env, **popen_args)
    while True:
        try:
            return child.wait()
        except KeyboardInterrupt:
            pass


def enter_namespaces_or_skip():
    """Re-runs this script inside new mount and network namespaces; returns in the child only."""
    if in_namespaces():
        return
    refused = namespaces_refused()
    if refused:
        print("SKIPPED: " + refused)
        sys.exit(SKIP_CODE)
    rerun_in_namespaces()


def bring_up_loopback():
    SIOCGIFFLAGS, SIOCSIFFLAGS, IFF_UP = 0x8913, 0x8914, 0x1
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        req = struct.pack("16sH", b"lo", 0)
        flags = struct.unpack("16sH", fcntl.ioctl(s, SIOCGIFFLAGS, req))[1]
        fcntl.ioctl(s, SIOCSIFFLAGS, struct.pack("16sH", b"lo", flags | IFF_UP))
    # getaddrinfo with AI_ADDRCONFIG (GLib's resolver, so the web views) answers nothing while
    # 127.0.0.1 is the only IPv4 address; a second loopback address counts as configured.
    subprocess.run(["ip", "addr", "add", "127.0.0.2/8", "dev", "lo"], check=True)


_libc = ctypes.CDLL(None, use_errno=True)
MS_BIND = 4096


def bind_mount(source, target):
    if _libc.mount(source.encode(), target.encode(), None, MS_BIND, None) != 0:
        err = ctypes.get_errno()
        raise OSError(err, "bind mount " + source + " on " + target + ": " + os.strerror(err))


def mount_tmpfs(target):
    if _libc.mount(b"tmpfs", target.encode(), b"tmpfs", 0, b"mode=1777") != 0:
        err = ctypes.get_errno()
        raise OSError(err, "tmpfs on " + target + ": " + os.strerror(err))


# ---------------------------------------------------------------- certificates

def make_test_pki(folder, hosts):
    """A test CA and one server certificate for `hosts`; returns (ca, cert, key) paths."""
    os.makedirs(folder, exist_ok=True)
    ca_key, ca = os.path.join(folder, "ca.key"), os.path.join(folder, "ca.pem")
    key, csr = os.path.join(folder, "server.key"), os.path.join(folder, "server.csr")
    cert, ext = os.path.join(folder, "server.pem"), os.path.join(folder, "server.ext")
    quiet = dict(check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                    "-subj", "/CN=Albumeer E2E Test CA", "-keyout", ca_key, "-out", ca,
                    "-addext", "basicConstraints=critical,CA:TRUE",
                    "-addext", "keyUsage=critical,keyCertSign,cRLSign"], **quiet)
    subprocess.run(["openssl", "req", "-newkey", "rsa:2048", "-nodes", "-subj",
                    "/CN=" + hosts[0], "-keyout", key, "-out", csr], **quiet)
    with open(ext, "w") as f:
        f.write("basicConstraints=CA:FALSE\nkeyUsage=digitalSignature,keyEncipherment\n"
                "extendedKeyUsage=serverAuth\nsubjectAltName=" +
                ",".join("DNS:" + h for h in hosts) + "\n")
    subprocess.run(["openssl", "x509", "-req", "-in", csr, "-CA", ca, "-CAkey", ca_key,
                    "-CAcreateserial", "-days", "2", "-extfile", ext, "-out", cert], **quiet)
    return ca, cert, key


def set_up_namespace(work, hosts, private_x11=True):
    """Inside fresh namespaces: loopback up, `hosts` on 127.0.0.1 and a test CA as the only
    trust. Empties `work` first; returns the (cert, key) paths of the servers' certificate."""
    bring_up_loopback()
    if private_x11:
        # A private X socket folder only: the source and build trees may live under /tmp.
        os.makedirs("/tmp/.X11-unix", exist_ok=True)
        mount_tmpfs("/tmp/.X11-unix")
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    ca, cert, key = make_test_pki(os.path.join(work, "pki"), hosts)
    hosts_file = os.path.join(work, "hosts")
    with open(hosts_file, "w") as f:
        f.write("127.0.0.1 localhost\n::1 localhost\n")
        for h in hosts:
            f.write("127.0.0.1 " + h + "\n")
    bind_mount(hosts_file, "/etc/hosts")
    bind_mount(ca, CA_BUNDLE)
    return cert, key


# ---------------------------------------------------------------- HTTPS servers

class Site:
    """Answers by host and path. Routes map a path (without query) to a function of the
    request handler that returns (status, headers, body) or None for 404."""

    def __init__(self):
        self.routes = {}
        self.requests = []
        self.lock = threading.Lock()
        self.changed = threading.Condition(self.lock)

    def route(self, host, path, answer):
        self.routes[(host, path)] = answer

    def record(self, entry):
        with self.changed:
            self.requests.append(entry)
            self.changed.notify_all()

    def wait_for(self, predicate, timeout, what):
        deadline = time.monotonic() + timeout
        with self.changed:
            while True:
                found = [r for r in self.requests if predicate(r)]
                if found:
                    return found
                left = deadline - time.monotonic()
                if left <= 0:
                    raise AssertionError("timed out waiting for " + what + "; requests: " +
                                         json.dumps([(r["host"], r["path"]) for r in
                                                     self.requests]))
                self.changed.wait(left)

    def matching(self, predicate):
        with self.lock:
            return [r for r in self.requests if predicate(r)]


# A client that has not finished its TLS handshake by then is dropped. It only bounds a
# connection's thread: the program's early connection may stay silent for a whole scenario.
HANDSHAKE_LIMIT = 900


def serve_https(site, cert, key, port=443):
    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"
        # The head and the body leave in two writes; with Nagle's algorithm the body would
        # wait for the client's (delayed) acknowledgement of the head, up to 40 ms.
        disable_nagle_algorithm = True

        def log_message(self, *args):
            pass

        # Each handshake runs on its connection's own thread: in the accept loop, one client
        # that connects and says nothing would hold up every other.
        def setup(self):
            self.request.settimeout(HANDSHAKE_LIMIT)
            try:
                self.request.do_handshake()
                self.handshake_failed = False
            except (ssl.SSLError, OSError):
                self.handshake_failed = True
            self.request.settimeout(None)
            super().setup()

        def handle(self):
            if not self.handshake_failed:
                super().handle()

        def handle_any(self):
            length = int(self.headers.get("Content-Length") or 0)
            body = self.rfile.read(length) if length else b""
            host = (self.headers.get("Host") or "").split(":")[0]
            entry = {"host": host, "method": self.command, "path": self.path,
                     "headers": [(k, v) for k, v in self.headers.items()], "body": body,
                     "time": time.time()}
            site.record(entry)
            answer = site.routes.get((host, self.path.split("?")[0]))
            result = answer(entry) if answer else None
            if result is None:
                result = (404, {"Content-Type": "text/plain"}, b"not found")
            status, headers, data = result
            self.send_response(status)
            for k, v in headers.items():
                self.send_header(k, v)
            if "Content-Length" not in headers:
                self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            if self.command != "HEAD":
                try:
                    self.wfile.write(data)
                except (BrokenPipeError, ConnectionResetError):
                    pass

        do_GET = do_POST = do_HEAD = handle_any

    server = http.server.ThreadingHTTPServer(("127.0.0.1", port), Handler)
    server.daemon_threads = True
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server.socket = context.wrap_socket(server.socket, server_side=True,
                                         do_handshake_on_connect=False)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


# ---------------------------------------------------------------- desktop

class Desktop:
    """Xvfb and openbox on display :0 (private: /tmp/.X11-unix is a fresh tmpfs in the namespace)."""

    def __init__(self, work):
        self.work = work
        self.display = ":0"
        self.procs = []

    def start(self):
        xvfb = subprocess.Popen(["Xvfb", self.display, "-screen", "0",
                                 "%dx%dx24" % SCREEN, "-nolisten", "tcp", "-noreset", "-nolock"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.procs.append(xvfb)
        wait_until(lambda: xvfb.poll() is not None or os.path.exists("/tmp/.X11-unix/X0"),
                   REACT_LIMIT, "Xvfb's socket", interval=0.05)
        if xvfb.poll() is not None:
            raise RuntimeError("Xvfb ended at its start")
        openbox = subprocess.Popen(["openbox"], env=self.env(), stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        self.procs.append(openbox)
        # A window manager that manages windows names itself on the root window.
        wait_until(lambda: openbox.poll() is not None or self.root_property(
            "_NET_SUPPORTING_WM_CHECK").startswith("window id"), REACT_LIMIT,
            "the window manager", interval=0.05)
        if openbox.poll() is not None:
            raise RuntimeError("openbox ended at its start")

    def env(self):
        return dict(os.environ, DISPLAY=self.display)

    def stop(self):
        for p in reversed(self.procs):
            p.terminate()
            try:
                p.wait(REACT_LIMIT)
            except subprocess.TimeoutExpired:
                p.kill()

    def server_cpu_ticks(self):
        # The X server's CPU time so far, in clock ticks (None without a server of our own).
        if not self.procs:
            return None
        fields = stat_fields(self.procs[0].pid)
        return int(fields[11]) + int(fields[12])

    def wait_idle(self, quiet=0.5, busy_ticks=2, timeout=LOAD_LIMIT):
        """Until the X server has spent at most `busy_ticks` of CPU in the last `quiet` seconds.

        A page still drawing its first frames on this software-rendered display keeps the
        server busy for seconds; input sent meanwhile waits in line behind those frames."""
        state = {"ticks": self.server_cpu_ticks()}
        if state["ticks"] is None:
            return

        def settled():
            time.sleep(quiet)
            ticks = self.server_cpu_ticks()
            calm = ticks - state["ticks"] <= busy_ticks
            state["ticks"] = ticks
            return calm
        wait_until(settled, timeout, "the display to settle", interval=0)

    def xdotool(self, *args, check=True):
        r = subprocess.run(["xdotool"] + list(args), env=self.env(), capture_output=True,
                           text=True)
        if check and r.returncode != 0:
            raise RuntimeError("xdotool " + " ".join(args) + ": " + r.stderr.strip())
        return r.stdout

    def windows(self, name, visible=True):
        args = ["search"] + (["--onlyvisible"] if visible else []) + ["--name", name]
        out = self.xdotool(*args, check=False)
        return [int(w) for w in out.split()]

    def xprop(self, *args):
        """The value of one property as xprop prints it after "=" or ":", or "" without it."""
        r = subprocess.run(["xprop"] + list(args), env=self.env(), capture_output=True,
                           text=True)
        _, sep, value = r.stdout.partition(" = ")
        if not sep:
            _, sep, value = r.stdout.partition(": ")
        value = value.strip() if r.returncode == 0 and sep else ""
        return "" if value == "not found." else value

    def root_property(self, name):
        return self.xprop("-root", name)

    def role(self, window):
        # WM_WINDOW_ROLE(STRING) = "main"; a window without a role has none.
        return self.xprop("-id", str(window), "WM_WINDOW_ROLE").strip('"')

    def program_windows(self, role, visible=True):
        """The program's own windows (by their title) with the role `role`."""
        # Windows may go away between the search and the look at their role.
        return [w for w in self.windows("^Albumeer$", visible) if self.role(w) == role]

    def activate(self, window, steady=0.5):
        """Brings `window` forward and waits until it has kept the focus for `steady` seconds.

        The window manager may move the focus once more after the window first has it (back
        to the window that a closed dialog belonged to, under load a while later); a key sent
        then goes to that window. Each time the focus is seen elsewhere it is taken again."""
        wid = str(window)

        def take():
            # Both may complain of a property the window lacks and still do their work. A
            # window that has had the focus since it was mapped takes it again all the same:
            # without that, keys sent to its web view were lost.
            self.xdotool("windowactivate", "--sync", wid, check=False)
            self.xdotool("windowfocus", "--sync", wid, check=False)

        take()
        since = None

        def kept():
            nonlocal since
            # The keys sent to a web view are lost unless the window itself has the X focus.
            if (self.xdotool("getactivewindow", check=False).strip() == wid
                    and self.xdotool("getwindowfocus", check=False).strip() == wid):
                since = since or time.monotonic()
                return time.monotonic() - since >= steady
            since = None
            take()
            return False
        wait_until(kept, REACT_LIMIT, "window %s to keep the focus" % wid, interval=0.05)

    def geometry(self, window):
        out = self.xdotool("getwindowgeometry", "--shell", str(window))
        values = dict(line.split("=", 1) for line in out.split())
        return tuple(int(values[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))

    def screenshot(self, path, window="root"):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        subprocess.run(["import", "-window", window, path], env=self.env(), check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def main_windows(self):
        return self.program_windows("main")

    def gallery_windows(self):
        return self.program_windows("gallery")

    def wait_card(self, timeout=START_LIMIT):
        return wait_until(self.main_windows, timeout, "the main window with the update card")[0]

    def wait_card_drawn(self, window):
        # The window maps before the web view has painted the card: wait for its colours.
        probe = os.path.join(self.work, "probe.png")

        def drawn():
            self.screenshot(probe, str(window))
            r = subprocess.run(["identify", "-format", "%k", probe], capture_output=True,
                               text=True)
            return r.returncode == 0 and int(r.stdout or 0) > 50
        wait_until(drawn, LOAD_LIMIT, "the card to be drawn", interval=0.3)


class HostDisplay(Desktop):
    """The user's own display, reached from inside the namespaces through its socket file:
    a new network namespace hides the X server's abstract socket and the user's runtime
    folder is replaced by the program's own."""

    def __init__(self, work):
        super().__init__(work)
        self.display = os.environ.get("DISPLAY", "")
        self.passed = {}
        xauthority = os.environ.get("XAUTHORITY") or os.path.expanduser("~/.Xauthority")
        if self.display and os.path.exists(xauthority):
            self.passed["XAUTHORITY"] = xauthority
        wayland = os.environ.get("WAYLAND_DISPLAY")
        if wayland:
            runtime = os.environ.get("XDG_RUNTIME_DIR", "")
            self.passed["WAYLAND_DISPLAY"] = os.path.join(runtime, wayland)

    def start(self):
        pass

    def stop(self):
        pass

    def env(self):
        env = dict(os.environ, **self.passed)
        if not self.display:
            env.pop("DISPLAY", None)
        return env


def stat_fields(pid):
    """The fields of /proc/PID/stat after the command name: state, ppid, pgrp, ..."""
    with open("/proc/%d/stat" % pid) as f:
        return f.read().rsplit(")", 1)[1].split()


def wait_until(predicate, timeout, what, interval=0.1):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(interval)


class Program:
    """One run of the shipped binary under its own per-user folders."""

    def __init__(self, binary, home, desktop, language="en_US", locale_dir=None):
        self.locale_dir = locale_dir
        self.binary = binary
        self.home = home
        self.desktop = desktop
        self.language = language
        self.proc = None
        self.stderr_path = None

    @property
    def data_home(self):
        return os.path.join(self.home, ".local", "share")

    def env(self):
        env = self.desktop.env()
        runtime = os.path.join(self.home, "runtime")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        env.update(HOME=self.home, XDG_DATA_HOME=self.data_home,
                   XDG_CACHE_HOME=os.path.join(self.home, ".cache"),
                   XDG_CONFIG_HOME=os.path.join(self.home, ".config"),
                   XDG_RUNTIME_DIR=runtime, LANGUAGE=self.language,
                   LANG=self.language + ".UTF-8")
        # Every LC_ variable goes (the web views read LC_CTYPE, which Python's start-up may
        # have set to C.UTF-8): the language alone decides the locale.
        for k in [k for k in env if k.startswith("LC_")]:
            del env[k]
        if self.locale_dir:
            env["LOCPATH"] = self.locale_dir
        for k in ("http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy",
                  "ALL_PROXY", "no_proxy", "NO_PROXY"):
            env.pop(k, None)
        return env

    def start(self, tag):
        self.stderr_path = os.path.join(self.home, "stderr-" + tag + ".log")
        self.proc = subprocess.Popen([self.binary], env=self.env(), stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL,
                                     stderr=open(self.stderr_path, "wb"),
                                     start_new_session=True)
        return self

    def stderr(self):
        with open(self.stderr_path, "rb") as f:
            return f.read().decode(errors="replace")

    def running(self):
        return self.proc is not None and self.proc.poll() is None

    def wait_exit(self, timeout):
        return self.proc.wait(timeout)

    def stop(self):
        if self.running():
            os.killpg(self.proc.pid, signal.SIGTERM)
            try:
                self.proc.wait(REACT_LIMIT)
            except subprocess.TimeoutExpired:
                os.killpg(self.proc.pid, signal.SIGKILL)
                self.proc.wait()


def compile_locale(folder, language):
    """The web views take their language from the C library's locale, so the locale must exist:
    it is compiled into `folder` (used through LOCPATH) from the system's locale sources."""
    target = os.path.join(folder, language + ".UTF-8")
    if not os.path.isdir(target):
        os.makedirs(folder, exist_ok=True)
        subprocess.run(["localedef", "-i", language, "-f", "UTF-8", target], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return folder
