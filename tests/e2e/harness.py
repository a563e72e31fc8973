"""Shared pieces of the end-to-end tests: fresh Wine prefixes, the loopback HTTPS server on the
test flavour's fixed port, and reading the files a run leaves in a prefix.

The test flavour of ORVX Support.exe downloads its "official installer" from
https://localhost:PORT/installer.exe and expects the digest of the stand-in client, which plays the
installer (--silent-install) and then the installed client."""

import os
import pathlib
import re
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

# The port the test flavour was built with (ORVX_TEST_FLAVOUR_PORT).
PORT = int(os.environ.get("ORVX_TEST_PORT", "47443"))


class Build:
    def __init__(self, build_dir, source_dir):
        self.dir = pathlib.Path(build_dir).resolve()
        self.source = pathlib.Path(source_dir).resolve()
        self.wine_run = self.source / "cmake" / "wine-run"
        self.exe = self.dir / "test-flavour" / "TEST-ONLY localhost - ORVX Support.exe"
        # The same with the fallback addresses /mirror-1/installer and /mirror-2/installer.
        self.mirrors_exe = (self.dir / "test-flavour-mirrors" /
                            "TEST-ONLY localhost mirrors - ORVX Support.exe")
        self.standin = self.dir / "tests" / "fixtures" / "standin" / "standin.exe"
        self.find_window = self.dir / "tests" / "fixtures" / "find_window" / "find_window.exe"
        self.ui_driver = self.dir / "tests" / "fixtures" / "ui_driver" / "ui_driver.exe"
        https = self.dir / "tests" / "fixtures" / "https"
        self.add_ca = https / "add_test_ca.exe"
        self.certs = https / "certs"
        self.server_py = self.source / "tests" / "fixtures" / "https" / "server.py"


def wait_for(condition, limit, step=0.1):
    """Polls `condition` until it returns something true or `limit` seconds have passed."""
    deadline = time.monotonic() + limit
    while True:
        value = condition()
        if value or time.monotonic() >= deadline:
            return value
        time.sleep(step)


class Prefix:
    """A fresh Wine prefix with the test CA trusted in its LocalMachine Root store."""

    def __init__(self, build, name):
        self.build = build
        self.path = build.dir / "wine" / "e2e" / name
        self.env = dict(os.environ, WINEPREFIX=str(self.path), WINEDEBUG="-all",
                        WINEDLLOVERRIDES="mscoree,mshtml=")
        self.stop()
        shutil.rmtree(self.path, ignore_errors=True)
        shutil.rmtree(str(self.path) + ".lock", ignore_errors=True)
        self.path.parent.mkdir(parents=True, exist_ok=True)
        result = self.wine(build.add_ca, build.certs / "ca.der", timeout=300)
        if result.returncode != 0:
            raise RuntimeError(f"adding the test CA failed: {result.stdout}{result.stderr}")

    def wine(self, program, *args, timeout=300):
        # Output goes through files, never pipes: a wineserver or system process that Wine
        # starts on the way inherits the standard handles and would keep a pipe open forever.
        with tempfile.TemporaryFile("w+", encoding="utf-8", errors="replace") as out, \
                tempfile.TemporaryFile("w+", encoding="utf-8", errors="replace") as err:
            result = subprocess.run([str(self.build.wine_run), str(program), *map(str, args)],
                                    env=self.env, stdout=out, stderr=err, timeout=timeout)
            out.seek(0)
            err.seek(0)
            return subprocess.CompletedProcess(result.args, result.returncode, out.read(),
                                               err.read())

    def start(self, program, *args):
        # Nobody reads a background program's output: it must never fill a pipe and block.
        return subprocess.Popen([str(self.build.wine_run), str(program), *map(str, args)],
                                env=self.env, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)

    def launcher(self, *args, timeout=600, exe=None):
        return self.wine(exe or self.build.exe, *args, timeout=timeout)

    def file(self, windows_path):
        """The host path of C:\\... inside this prefix."""
        assert windows_path[1:3] == ":\\", windows_path
        return self.path / "drive_c" / windows_path[3:].replace("\\", "/")

    def read(self, windows_path):
        try:
            return self.file(windows_path).read_text(encoding="utf-8", errors="replace")
        except FileNotFoundError:
            return ""

    def setup_log(self):
        return self.read("C:\\ProgramData\\ORVX\\Support\\setup.log")

    def invocations(self):
        text = self.read("C:\\ProgramData\\StandIn\\invocations.log")
        return [line for line in text.splitlines() if line]

    def control(self, **switches):
        path = self.file("C:\\ProgramData\\StandIn\\control.ini")
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text("".join(f"{k}={v}\n" for k, v in switches.items()))

    def service_state(self):
        result = self.wine("C:\\windows\\system32\\sc.exe", "query", "RustDesk", timeout=120)
        match = re.search(r"STATE\s*:\s*\d+\s+(\w+)", result.stdout)
        return match.group(1) if match else ""

    def stop(self):
        """Ends every process of this prefix (all were started by this test)."""
        if self.path.exists():
            subprocess.run(["wineserver", "-k"], env=self.env, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, timeout=60)
            subprocess.run(["wineserver", "-w"], env=self.env, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, timeout=60)


class Server:
    """The loopback HTTPS server on the test flavour's port; /installer.exe serves `installer`, or
    is answered as the route `alias` (e.g. /status/404, /to-http, /chain/10). `files` and
    `aliases` do the same for further paths ({"/mirror-1/installer": ...})."""

    def __init__(self, build, work, installer=None, alias=None, files=None, aliases=None):
        self.work = pathlib.Path(work)
        self.work.mkdir(parents=True, exist_ok=True)
        info = self.work / "info"
        info.unlink(missing_ok=True)
        self.log = self.work / "requests.log"
        command = ["python3", str(build.server_py), "--cert", str(build.certs / "localhost.pem"),
                   "--key", str(build.certs / "localhost.key"), "--port", str(PORT),
                   "--info", str(info), "--log", str(self.log)]
        if installer:
            command += ["--file", f"/installer.exe={installer}"]
        if alias:
            command += ["--alias", f"/installer.exe={alias}"]
        for path, local in (files or {}).items():
            command += ["--file", f"{path}={local}"]
        for path, route in (aliases or {}).items():
            command += ["--alias", f"{path}={route}"]
        self.errors = self.work / "server.err"
        with open(self.errors, "w") as errors:
            self.process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=errors)
        if not wait_for(lambda: info.exists() or self.process.poll() is not None, 60):
            self.stop()
            raise RuntimeError("the test server did not start")
        if self.process.poll() is not None:
            raise RuntimeError(f"the test server ended: {self.errors.read_text()}")

    def requests(self):
        try:
            return [line for line in self.log.read_text().splitlines() if line]
        except FileNotFoundError:
            return []

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout=30)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()


RESULT_LINE = re.compile(r"^\d{4}/\d\d/\d\d \d\d:\d\d:\d\d SETUP_RESULT pid=(\d+) (ok|error=.*)$",
                         re.MULTILINE)


def result_lines(log):
    return [m.group(2) for m in RESULT_LINE.finditer(log)]


class EndToEnd(unittest.TestCase):
    """A test case whose prefixes and servers are stopped when it ends."""

    build = None  # set by the test program

    def prefix(self, name):
        prefix = Prefix(self.build, name)
        self.addCleanup(prefix.stop)
        return prefix

    def server(self, name, **routes):
        server = Server(self.build, self.build.dir / "e2e-work" / name, **routes)
        self.addCleanup(server.stop)
        return server
