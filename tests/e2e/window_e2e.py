#!/usr/bin/env python3
"""End-to-end runs of the whole product: the test flavour of ORVX Support.exe started with no
argument under Wine on the virtual display, the primary button clicked, and the run followed to
the stand-in client's "RustDesk" window or to the failure view.

    window_e2e.py BUILD_DIR SOURCE_DIR [unittest arguments]

Wine runs everything as an administrator, so the launcher runs setup in its own process and its
log lines go to setup.log."""

import re
import sys
import time
import unittest

from harness import Build, EndToEnd, Server, result_lines, wait_for

BUILD = None
FINISHED = "Main window confirmed visible; branded wrapper finished"
NO_WINDOW = "главное окно RustDesk не появилось за 25 секунд; приложение не было остановлено"


class Launcher:
    def __init__(self, prefix):
        self.prefix = prefix
        self.process = prefix.start(BUILD.exe)
        # The driver starts while the launcher's Wine process does: a Wine start that fails at
        # once (before the driver's own 120 s bound) is asked again, once.
        started = time.monotonic()
        try:
            self.window = self.driver("window", "ORVX Support", 120)
        except AssertionError:
            if time.monotonic() - started >= 120:
                raise
            self.window = self.driver("window", "ORVX Support", 120)

    def driver(self, *args):
        result = self.prefix.wine(BUILD.dir / "tests" / "fixtures" / "ui_driver" / "ui_driver.exe",
                                  *args, timeout=300)
        if result.returncode != 0:
            raise AssertionError(f"ui_driver {args} failed ({result.returncode}): "
                                 f"{result.stdout}{result.stderr}")
        return result.stdout.strip()

    def click(self, caption):
        self.driver("click", self.window, caption, 120)

    def caption(self, control):
        return self.driver("caption", self.window, control)

    def wait(self, limit):
        return self.process.wait(timeout=limit)


class WholeProduct(EndToEnd):
    def client_window_shown(self, prefix):
        found = prefix.wine(BUILD.dir / "tests" / "fixtures" / "ui_driver" / "ui_driver.exe",
                            "window", "RustDesk", 10)
        return found.returncode == 0

    def test_first_run_then_a_run_with_the_client_installed(self):
        prefix = self.prefix("window-fresh")
        server = self.server("window-fresh", installer=BUILD.standin)

        started = time.monotonic()
        launcher = Launcher(prefix)
        self.assertEqual(launcher.caption(1001), "Начать настройку")
        launcher.click("Начать настройку")
        # Busy: the primary is disabled, the secondary minimises.
        self.assertTrue(wait_for(lambda: launcher.caption(1002) == "Свернуть", 60))
        self.assertEqual(launcher.wait(600), 0, prefix.setup_log())
        first = time.monotonic() - started
        log = prefix.setup_log()
        self.assertTrue(log.rstrip("\n").endswith(FINISHED), log)
        self.assertIn("Opening main UI normally, with installation folder as working directory", log)
        self.assertTrue(self.client_window_shown(prefix))
        self.assertEqual(len([r for r in server.requests() if "/installer" in r]), 1)

        # Installed and configured: the run starts by itself; nothing is downloaded.
        requests = len(server.requests())
        started = time.monotonic()
        again = prefix.start(BUILD.exe)
        self.assertEqual(again.wait(timeout=600), 0, prefix.setup_log())
        second = time.monotonic() - started
        self.assertEqual(len(server.requests()), requests)
        self.assertEqual(prefix.setup_log().count(FINISHED), 2)
        print(f"\nwall time: first run {first:.1f} s, run with the client installed {second:.1f} s",
              file=sys.stderr)

    def test_client_without_a_window(self):
        prefix = self.prefix("window-none")
        self.server("window-none", installer=BUILD.standin)
        prefix.control(window="none")
        # Another program's window titled RustDesk is never taken for the client's.
        prefix.start(BUILD.dir / "tests" / "fixtures" / "titled_window" / "titled_window.exe",
                     "RustDesk")
        launcher = Launcher(prefix)
        launcher.click("Начать настройку")
        self.assertTrue(wait_for(lambda: NO_WINDOW in prefix.setup_log(), 300), prefix.setup_log())
        self.assertEqual(prefix.invocations().count("(no arguments)"), 4)
        self.assertTrue(wait_for(lambda: launcher.caption(1001) == "Повторить запуск", 30))
        self.assertEqual(launcher.caption(1002), "Открыть журнал")
        # "Повторить запуск" starts the whole run again.
        launcher.click("Повторить запуск")
        self.assertTrue(wait_for(lambda: launcher.caption(1002) == "Свернуть", 60))
        self.assertTrue(wait_for(lambda: prefix.invocations().count("(no arguments)") > 4, 120))

    def test_failed_setup_shows_its_error_and_opens_the_log(self):
        prefix = self.prefix("window-mismatch")
        self.server("window-mismatch", installer=BUILD.find_window)
        launcher = Launcher(prefix)
        launcher.click("Начать настройку")
        text = "скачивание/проверка RustDesk: SHA-256 mismatch; file was not executed"
        self.assertTrue(wait_for(lambda: launcher.caption(1002) == "Открыть журнал", 300))
        # The failure is logged as a line holding the error text alone.
        self.assertRegex(prefix.setup_log(), r"\d\d:\d\d:\d\d " + re.escape(text) + "\n")
        launcher.click("Открыть журнал")
        # The shell opens setup.log in the associated editor. Wine's shell refuses a file that
        # another process holds open for writing ("Sharing violation"); the launcher then only
        # logs the shell's error, as it does on Windows when no editor can open the log.
        driver = BUILD.dir / "tests" / "fixtures" / "ui_driver" / "ui_driver.exe"
        self.assertTrue(wait_for(
            lambda: "ShellExecuteEx: " in prefix.setup_log() or
            prefix.wine(driver, "window", "setup.log", 1, "--contains").returncode == 0, 60))
        self.assertEqual(launcher.caption(1001), "Повторить запуск")

    def test_setup_copy_accepts_the_launchers_window(self):
        prefix = self.prefix("window-setup-copy")
        self.server("window-setup-copy", installer=BUILD.standin)
        launcher = Launcher(prefix)
        run = prefix.launcher("--setup", "--ui=" + launcher.window)
        self.assertEqual(run.returncode, 0, prefix.setup_log())
        self.assertEqual(result_lines(prefix.setup_log()), ["ok"])


if __name__ == "__main__":
    BUILD = EndToEnd.build = Build(sys.argv[1], sys.argv[2])
    unittest.main(argv=[sys.argv[0], "-v", *sys.argv[3:]])
