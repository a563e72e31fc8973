#!/usr/bin/env python3
"""The full demo, called by scripts/demo: the test flavour of ORVX Support.exe under Wine on the
virtual display (DISPLAY) in a throw-away prefix (the end-to-end tests' harness, with the window
tests' font substitute), downloading the stand-in client from the loopback HTTPS server on
ORVX_TEST_PORT as its "official installer". Presses "Начать настройку", saves a
screenshot of the window at each stage it passes and of the final RustDesk window, and prints
what happened.

    demo.py BUILD_DIR SOURCE_DIR OUT_DIR

Stages are followed through setup.log: Wine runs everything as an administrator, so the
launcher runs the setup in its own process and its lines go there."""

import pathlib
import re
import shutil
import signal
import subprocess
import sys
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "tests" / "e2e"))
from harness import PORT, Build, Prefix, Server, wait_for  # noqa: E402

PORT_WAIT = 1800  # seconds to wait for another user of the port (the end-to-end tests)
RUN_LIMIT = 600  # seconds from the button press to the launcher's end
FINISHED = "Main window confirmed visible; branded wrapper finished"
LOG_LINE = re.compile(r"^\d{4}/\d\d/\d\d \d\d:\d\d:\d\d (.*)$")

# The stage the window enters when a setup.log line appears, by the line's beginning; other
# lines (service status, installer output) leave the stage as it was.
STAGES = [
    ("RustDesk executable not found", "checking", "2 checking the installed program"),
    ("Existing installation found", "checking", "2 checking the installed program"),
    ("Downloading or verifying", "downloading", "3-4 downloading and verifying the installer"),
    ("Starting verified installer", "installing", "5 installing"),
    ("Installed executable:", "service", "6 waiting for the service"),
    ("Installed executable and running", "settings", "7 applying the server settings"),
    ("Opening main UI", "opening", "8 opening the window with ID and password"),
    (FINISHED, "finished", "9 the RustDesk window is open"),
]


class DemoError(Exception):
    pass


def stage_of(text):
    for start, slug, label in STAGES:
        if text.startswith(start):
            return slug, label
    return None


class Demo:
    def __init__(self, build, source, out):
        self.build = Build(build, source)
        self.out = pathlib.Path(out).resolve()
        for needed in (self.build.exe, self.build.standin, self.build.ui_driver,
                       self.build.add_ca, self.build.certs / "ca.der"):
            if not needed.exists():
                raise DemoError(f"missing from the build: {needed}")
        self.prefix = None
        self.server = None
        self.launcher = None
        self.pictures = []

    # --- Wine ---

    def driver(self, *args, timeout=300):
        return self.prefix.wine(self.build.ui_driver, *args, timeout=timeout)

    def setup_log_lines(self):
        # Only whole lines: the last one may still be being written.
        lines = self.prefix.setup_log().split("\n")[:-1]
        return [m.group(1) for m in map(LOG_LINE.match, lines) if m]

    # --- screenshots ---

    def grab(self):
        """The whole virtual screen as PPM bytes."""
        shot = subprocess.run(["import", "-window", "root", "ppm:-"], capture_output=True,
                              timeout=60)
        if shot.returncode != 0:
            raise DemoError(f"screenshot failed: {shot.stderr.decode(errors='replace')}")
        return shot.stdout

    @staticmethod
    def painted(ppm):
        # Xvfb's root window is black; anything else is a window's paint.
        header_end = ppm.index(b"\n", ppm.index(b"\n", ppm.index(b"\n") + 1) + 1) + 1
        return any(ppm[header_end:])

    def save(self, name, what, ppm=None):
        """Takes a picture now; it is written by write_pictures, so that the stages that
        follow are not missed while it is being converted."""
        ppm = ppm if ppm is not None else self.grab()
        path = self.out / f"run-{len(self.pictures) + 1:02d}-{name}.png"
        self.pictures.append((path, what, ppm))

    def write_pictures(self):
        for path, _, ppm in self.pictures:
            if not path.exists():
                # Cropped to the windows on the screen.
                subprocess.run(["convert", "ppm:-", "-trim", "+repage", f"png:{path}"],
                               input=ppm, check=True, capture_output=True, timeout=60)

    # --- the run ---

    def prepare_prefix(self):
        print("demo: preparing a throw-away Wine prefix and trusting the test CA in it "
              "(Wine's first start takes a while)", flush=True)
        try:
            self.prefix = Prefix(self.build, "demo")
        except RuntimeError as error:
            raise DemoError(str(error)) from error
        # The window's font as the window tests' prefix has it.
        fonts = self.build.source / "tests" / "fixtures" / "ui_prefix" / "window_fonts.sh"
        if subprocess.run([str(fonts)], env=self.prefix.env, capture_output=True,
                          timeout=300).returncode != 0:
            raise DemoError("setting the prefix's font substitute failed")

    def start_server(self):
        work = self.build.dir / "e2e-work" / "demo"
        shutil.rmtree(work, ignore_errors=True)
        deadline = time.monotonic() + PORT_WAIT
        told = False
        while True:
            try:
                self.server = Server(self.build, work, installer=self.build.standin)
            except RuntimeError as error:
                if "Address already in use" not in str(error) or time.monotonic() >= deadline:
                    raise DemoError(f"the HTTPS server did not start: {error}") from error
                if not told:
                    print(f"demo: port {PORT} is busy (the end-to-end tests use it too); waiting "
                          "for it to become free and retrying every 5 s", flush=True)
                    told = True
                time.sleep(5)
                continue
            print("demo: serving the stand-in client at "
                  f"https://localhost:{PORT}/installer.exe (server pid {self.server.process.pid})",
                  flush=True)
            return

    def installer_requests(self):
        return sum(1 for line in self.server.requests() if " /installer.exe " in line)

    def run(self):
        self.out.mkdir(parents=True, exist_ok=True)
        for old in self.out.glob("run-*.png"):
            old.unlink()
        self.prepare_prefix()
        self.start_server()

        self.launcher = self.prefix.start(self.build.exe)
        found = self.driver("window", "ORVX Support", 120)
        if found.returncode != 0:
            raise DemoError("the launcher's window did not open within 120 s")
        window = found.stdout.strip()
        idle = wait_for(lambda: (lambda shot: shot if self.painted(shot) else None)(self.grab()),
                        30, 0.2)
        if idle is None:
            raise DemoError("the launcher's window was not painted within 30 s")
        self.save("idle", "the window before the button is pressed", idle)

        clicked = self.driver("click", window, "Начать настройку", 60)
        if clicked.returncode != 0:
            raise DemoError("the button \"Начать настройку\" was not found")
        pressed = time.monotonic()
        print("demo: pressed \"Начать настройку\"; following setup.log", flush=True)

        events = []  # (seconds after the press, stage label, line)
        seen = 0
        stage = None
        last_news = pressed
        last_check = pressed
        while self.launcher.poll() is None:
            now = time.monotonic()
            if now - pressed > RUN_LIMIT:
                self.save("timeout", f"the window after {RUN_LIMIT} s")
                raise DemoError(f"the launcher did not finish within {RUN_LIMIT} s")
            lines = self.setup_log_lines()
            new_stage = None
            for text in lines[seen:]:
                found = stage_of(text)
                if found and found[0] != stage:
                    stage, new_stage = found[0], found
                events.append((now - pressed, found[1] if found else "", text))
            if len(lines) > seen:
                seen, last_news = len(lines), now
            if new_stage and new_stage[0] != "finished":
                self.save(new_stage[0], f"stage {new_stage[1]}")
            elif now - last_news > 5 and now - last_check > 5:
                # A quiet spell: the run may have ended in the failure view.
                last_check = now
                caption = self.driver("caption", window, "1002", timeout=60).stdout.strip()
                if caption == "Открыть журнал":
                    self.save("failure", "the failure view")
                    raise DemoError("the run failed; setup.log ends with:\n" +
                                    "\n".join(self.setup_log_lines()[-8:]))
            time.sleep(0.05)

        took = time.monotonic() - pressed
        code = self.launcher.returncode
        lines = self.setup_log_lines()
        for text in lines[seen:]:
            found = stage_of(text)
            events.append((took, found[1] if found else "", text))
        if code != 0:
            raise DemoError(f"the launcher ended with exit code {code}")
        if not lines or lines[-1] != FINISHED:
            raise DemoError("setup.log does not end with the finishing line")

        shown = self.driver("window", "RustDesk", 30)
        if shown.returncode != 0:
            raise DemoError("the RustDesk window is not on screen after the launcher's end")
        self.save("rustdesk-window", "the stand-in client's RustDesk window, launcher gone")

        self.write_pictures()
        print()
        print(f"The launcher finished by itself with exit code 0, {took:.1f} s after the button "
              "press.")
        print(f"Installer downloads from https://localhost:{PORT}/installer.exe: "
              f"{self.installer_requests()}")
        print("setup.log, with the stage each line moved the window to (seconds after the press):")
        for at, label, text in events:
            print(f"  {at:6.1f}  {label:44}  {text}")
        print(f"Pictures in {self.out}:")
        for path, what, _ in self.pictures:
            print(f"  {path.name:32}  {what}")

    def stop(self):
        """Ends what this demo started: the launcher, the server, the prefix's Wine processes;
        removes the prefix."""
        if self.launcher is not None and self.launcher.poll() is None:
            self.launcher.kill()
            self.launcher.wait()
        if self.server is not None:
            self.server.stop()
            shutil.rmtree(self.server.work, ignore_errors=True)
        if self.prefix is not None:
            self.prefix.stop()
            shutil.rmtree(self.prefix.path, ignore_errors=True)
            pathlib.Path(f"{self.prefix.path}.lock").unlink(missing_ok=True)


def main():
    if len(sys.argv) != 4:
        print(__doc__, file=sys.stderr)
        return 2
    # Ctrl-C and kill end the demo through the cleanup below.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(130))
    demo = None
    try:
        demo = Demo(*sys.argv[1:])
        demo.run()
        return 0
    except (DemoError, subprocess.TimeoutExpired) as error:
        print(f"demo: {error}", file=sys.stderr)
        if demo is not None and demo.pictures:
            demo.write_pictures()
            print(f"demo: pictures so far in {demo.out}: " +
                  ", ".join(path.name for path, _, _ in demo.pictures), file=sys.stderr)
        return 1
    except KeyboardInterrupt:
        return 130
    finally:
        if demo is not None:
            demo.stop()


if __name__ == "__main__":
    sys.exit(main())
