#!/usr/bin/env python3
"""End-to-end tests of the setup mode: the test flavour of ORVX Support.exe run with --setup under
Wine, each case in a fresh prefix, against the loopback HTTPS server and the stand-in client.

    setup_e2e.py BUILD_DIR SOURCE_DIR [unittest arguments]
"""

import re
import sys
import unittest

from harness import PORT, Build, EndToEnd, Server, result_lines, wait_for

BUILD = None

RUN_FOLDER = "C:\\ProgramData\\ORVX\\Support\\"
INSTALLER_NAME = "installer.exe"
INSTALLER = RUN_FOLDER + INSTALLER_NAME
CLIENT = "C:\\Program Files\\RustDesk\\RustDesk.exe"

# What a first setup writes to setup.log, in this order.
FIRST_SETUP_TRACE = [
    "ORVX Support 2.0.1; setup=true; session=",
    "RustDesk executable not found; starting one verified installation",
    "Downloading or verifying official RustDesk 1.4.9",
    "Starting verified installer; stdout/stderr -> rustdesk-install.log",
    "--silent-install returned: <nil>",
    "Installer process returned; checking actual files and service, not exit code alone",
    "Installed executable: " + CLIENT,
    "RustDesk service: ",
    "Installed executable and running service confirmed",
    "Server configuration verified; passwords unchanged",
    "SETUP_RESULT pid=",
]


def assert_in_order(test, log, expected):
    position = 0
    for piece in expected:
        found = log.find(piece, position)
        test.assertNotEqual(found, -1, f"missing or out of order: {piece!r}\n--- setup.log ---\n{log}")
        position = found + len(piece)


class SetupMode(EndToEnd):
    def assert_failed_with(self, prefix, run, text):
        self.assertEqual(run.returncode, 1, run.stderr)
        results = result_lines(prefix.setup_log())
        self.assertEqual(results[-1:], ["error=" + text], prefix.setup_log())

    def test_first_setup_then_an_already_configured_one(self):
        prefix = self.prefix("fresh")
        server = self.server("fresh", installer=BUILD.standin)

        run = prefix.launcher("--setup")
        log = prefix.setup_log()
        self.assertEqual(run.returncode, 0, log)
        self.assertEqual(result_lines(log), ["ok"])
        assert_in_order(self, log, FIRST_SETUP_TRACE)

        self.assertTrue(prefix.file(CLIENT).is_file())
        self.assertEqual(prefix.service_state(), "RUNNING")
        options = prefix.read("C:\\ProgramData\\StandIn\\options.txt")
        self.assertIn("custom-rendezvous-server=192.0.2.44\n", options)
        self.assertIn("key=VGVzdCByZW5kZXp2b3VzIGtleSBmb3IgT1JWWCBlMmU=\n", options)
        self.assertRegex(options, r"(^|\n)relay-server=\n")
        self.assertRegex(options, r"(^|\n)api-server=\n")
        self.assertNotIn("password", options)
        invocations = prefix.invocations()
        self.assertEqual(invocations.count("[--silent-install]"), 1, invocations)
        self.assertEqual(sum(1 for i in invocations if i.startswith("[--option]") and i.count("[") == 3), 4)
        install_log = prefix.read("C:\\ProgramData\\ORVX\\Support\\rustdesk-install.log")
        self.assertRegex(install_log, r"^\n\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(Z|[+-]\d\d:\d\d) ORVX Support 2\.0\.1 "
                         r"command=--silent-install path=" + re.escape(RUN_FOLDER) +
                         r"run-\d+\\" + re.escape(INSTALLER_NAME) + "\n")
        # The installer ran from a folder of the run's own, which is gone afterwards.
        self.assertEqual(list(prefix.file(RUN_FOLDER).glob("run-*")), [])
        self.assertEqual(len([r for r in server.requests() if "/installer" in r]), 1)

        # Run again: nothing is downloaded, installed or written.
        requests, before = len(server.requests()), len(prefix.invocations())
        again = prefix.launcher("--setup")
        self.assertEqual(again.returncode, 0, prefix.setup_log())
        self.assertEqual(result_lines(prefix.setup_log()), ["ok", "ok"])
        self.assertEqual(len(server.requests()), requests)
        new = prefix.invocations()[before:]
        self.assertNotIn("[--silent-install]", new)
        self.assertEqual([i for i in new if i.count("[") == 3], [], new)

    def test_download_faults(self):
        cases = [
            ("mismatch", {"installer": BUILD.find_window},
             "скачивание/проверка RustDesk: SHA-256 mismatch; file was not executed"),
            ("404", {"alias": "/status/404"}, "скачивание/проверка RustDesk: HTTP 404"),
            ("to-http", {"alias": "/to-http"}, "HTTPS is required"),
            ("ten-redirects", {"alias": "/chain/10"}, "too many redirects"),
        ]
        for name, routes, text in cases:
            with self.subTest(name), Server(BUILD, BUILD.dir / "e2e-work" / name,
                                            **routes) as server:
                prefix = self.prefix("download-" + name)
                run = prefix.launcher("--setup")
                self.assertEqual(run.returncode, 1)
                results = result_lines(prefix.setup_log())
                self.assertEqual(len(results), 1, prefix.setup_log())
                self.assertTrue(results[0].startswith("error=скачивание/проверка RustDesk: "), results)
                self.assertIn(text, results[0])
                self.assertEqual(prefix.invocations(), [], "nothing may run")
                folder = prefix.file("C:\\ProgramData\\ORVX\\Support")
                self.assertEqual(list(folder.glob("*.part")), [])
                self.assertFalse(prefix.file(INSTALLER).exists())
                if name == "to-http":
                    self.assertFalse([r for r in server.requests() if r.startswith("http ")])
                prefix.stop()

    def test_fallback_addresses(self):
        """The flavour whose fallback addresses are /mirror-1/installer and /mirror-2/installer;
        a path the server does not know answers 404."""
        paths = ["/installer.exe", "/mirror-1/installer", "/mirror-2/installer"]
        cases = [
            ("mirror-serves", {"alias": "/status/404",
                               "files": {"/mirror-2/installer": BUILD.standin}}, None),
            ("all-fail", {"installer": BUILD.find_window},
             "скачивание/проверка RustDesk: SHA-256 mismatch; file was not executed"),
        ]
        for name, routes, error in cases:
            with self.subTest(name), Server(BUILD, BUILD.dir / "e2e-work" / ("fallback-" + name),
                                            **routes) as server:
                prefix = self.prefix("fallback-" + name)
                run = prefix.launcher("--setup", exe=BUILD.mirrors_exe)
                log = prefix.setup_log()
                requested = [r.split()[2] for r in server.requests()]
                self.assertEqual(requested, paths, "every address once, in order")
                lines = [line for line in log.splitlines() if " Installer address " in line]
                self.assertEqual(len(lines), 3, log)
                if error is None:
                    self.assertEqual(run.returncode, 0, log)
                    self.assertEqual(result_lines(log), ["ok"])
                    self.assertTrue(lines[-1].endswith(":" + str(PORT) + "/mirror-2/installer: ok"),
                                    lines)
                    self.assertEqual(prefix.invocations().count("[--silent-install]"), 1)
                    self.assertTrue(prefix.file(CLIENT).is_file())
                else:
                    # The download address's error, as without fallbacks; the log has the rest.
                    self.assertEqual(run.returncode, 1, log)
                    self.assertEqual(result_lines(log), ["error=" + error])
                    self.assertIn("/mirror-1/installer: failed: HTTP 404", lines[1])
                    self.assertEqual(prefix.invocations(), [], "nothing may run")
                    self.assertFalse(prefix.file(INSTALLER).exists())
                prefix.stop()

    def test_service_that_stops_after_its_start(self):
        prefix = self.prefix("service-stops")
        self.server("service-stops", installer=BUILD.standin)
        prefix.control(service_stops=1, service_exit=3)
        run = prefix.launcher("--setup")
        self.assert_failed_with(prefix, run, "служба RustDesk остановилась после запуска "
                                "(Windows=1066, служба=3). Подробности в setup.log")

    def test_reads_that_never_match(self):
        prefix = self.prefix("reads-never-match")
        self.server("reads-never-match", installer=BUILD.standin)
        prefix.control(read_mismatch=1)
        run = prefix.launcher("--setup")
        self.assert_failed_with(prefix, run,
                                "не удалось подтвердить серверные настройки через службу RustDesk")
        writes = [i for i in prefix.invocations() if i.startswith("[--option]") and i.count("[") == 3]
        self.assertEqual(len(writes), 12)

    def test_second_setup_while_one_runs(self):
        prefix = self.prefix("lock")
        self.server("lock", installer=BUILD.standin)
        prefix.control(install_delay_ms=8000)
        first = prefix.start(BUILD.exe, "--setup")
        try:
            self.assertTrue(wait_for(lambda: "Starting verified installer" in prefix.setup_log(), 300))
            second = prefix.launcher("--setup")
            self.assertEqual(second.returncode, 1)
            self.assertIn("error=другая копия ORVX Support уже выполняет настройку. "
                          "Дождитесь её завершения", result_lines(prefix.setup_log()))
            self.assertEqual(first.wait(timeout=600), 0, prefix.setup_log())
        finally:
            if first.poll() is None:
                first.kill()
                first.wait()

    def test_window_of_another_program_is_refused(self):
        prefix = self.prefix("foreign-window")
        self.server("foreign-window", installer=BUILD.standin)
        other = prefix.start(BUILD.standin)  # a top-level window titled RustDesk
        try:
            found = prefix.wine(BUILD.find_window, "RustDesk", 60)
            self.assertEqual(found.returncode, 0, found.stderr)
            window = found.stdout.strip()
            run = prefix.launcher("--setup", "--ui=" + window)
            self.assert_failed_with(prefix, run, "окно не принадлежит этому помощнику")
            self.assertNotIn("RustDesk executable not found", prefix.setup_log())
        finally:
            prefix.stop()
            other.wait(timeout=60)


if __name__ == "__main__":
    BUILD = EndToEnd.build = Build(sys.argv[1], sys.argv[2])
    unittest.main(argv=[sys.argv[0], "-v", *sys.argv[3:]])
