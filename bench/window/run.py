#!/usr/bin/env python3
"""Window benchmarks of ORVX Support.exe under Wine, each next to a baseline measured in the same
run: a minimal Win32 program that opens one empty window (bench/window/minimal_window_windows.cpp).

    bench/window/run.py [BUILD_DIR] [--rounds N] [--cpu-rounds N] [--idle-seconds S]
                        [--busy-seconds S]

BUILD_DIR is a Windows build tree (default build/windows). Xvfb is started on a free display
unless DISPLAY is set. The programs run in a Wine prefix of their own, BUILD_DIR/wine/bench-window,
where "Segoe UI" is drawn with DejaVu Sans as in the window's tests. Prints the figures as a
Markdown table. A benchmark, not a test: nothing fails on a slow machine.

  first paint   window_probe starts the program and polls the screen pixel at client point
                268,12 until it shows the window's background (#181B22 for the launcher with no
                argument, #3A6EA5 for the minimal window). Beside them "minimal_window kind",
                whose first paint also draws a line in each of the scene's fifteen fonts. Rounds
                alternate the order of the programs; medians are reported.
  CPU           from Linux: the nanoseconds run by all threads of the program's Wine process
                (/proc/PID/task/*/schedstat) over a fixed interval, as a share of one core;
                beside it the same for wineserver and Xvfb, which do part of the work on the
                program's behalf. Idle: the launcher's idle view (--preview) next to the minimal
                window. Busy: the --preview run after a click on the primary button, which keeps
                the window busy for 4.2 s (the progress strip repainted every 80 ms and a whole
                repaint for each of stages 2 to 8, 600 ms apart), next to the minimal window
                repainting the same strip every 80 ms with two FillRect calls ("animate").
  memory        VmHWM (peak resident set) of the program's Wine process from /proc/PID/status,
                read after the busy run; the nearest Linux figure to Windows' PeakWorkingSetSize.
                Beside it the peak of "minimal_window kind": the empty window plus a worker thread
                with COM and the scene's fifteen fonts, what any window of this kind costs.
  size          the executable's size next to the minimal window's, both linked statically and
                stripped the same way.
"""

import argparse
import contextlib
import os
import pathlib
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parents[2]
LAUNCHER_COLOUR = "181B22"
MINIMAL_COLOUR = "3A6EA5"
PROBE_POINT = ("268", "12")  # client pixel between the sidebar and the content at scale 1
PREVIEW_TITLE = "ORVX Support — предпросмотр"
MINIMAL_TITLE = "Minimal window"


def windows_path(path):
    return "Z:" + str(path).replace("/", "\\")


class Bench:
    def __init__(self, build):
        self.build = build
        self.prefix = build / "wine" / "bench-window"
        self.env = dict(os.environ, WINEPREFIX=str(self.prefix), WINEDEBUG="-all",
                        WINEDLLOVERRIDES="mscoree,mshtml=")
        self.wine_run = ROOT / "cmake" / "wine-run"
        self.launcher = build / "ORVX Support.exe"
        self.minimal = build / "bench" / "window" / "minimal_window.exe"
        self.probe = build / "bench" / "window" / "window_probe.exe"
        self.driver = build / "tests" / "fixtures" / "ui_driver" / "ui_driver.exe"
        self.xvfb = None
        self.xvfb_pid = None

    def wine(self, program, *args, timeout=300):
        # Output goes to files, not pipes: Wine's own background processes (services, desktop)
        # may inherit them from the program that started them, and a pipe would then never
        # reach its end.
        with tempfile.TemporaryFile("w+") as out, tempfile.TemporaryFile("w+") as err:
            code = subprocess.run([str(self.wine_run), str(program), *map(str, args)],
                                  env=self.env, stdout=out, stderr=err, timeout=timeout).returncode
            out.seek(0)
            err.seek(0)
            if code != 0:
                raise RuntimeError(f"{pathlib.Path(str(program)).name} {args}: {code} {err.read()}")
            return out.read().strip()

    def start(self, program, *args, stdout=subprocess.DEVNULL):
        return subprocess.Popen([str(self.wine_run), str(program), *map(str, args)],
                                env=self.env, stdout=stdout, stderr=subprocess.DEVNULL,
                                text=True)

    # --- set-up -------------------------------------------------------------------------------

    def prepare(self):
        subprocess.run(["cmake", "--build", str(self.build), "--target", "orvx_support",
                        "minimal_window", "window_probe", "ui_driver"], check=True,
                       stdout=subprocess.DEVNULL)
        if not os.environ.get("DISPLAY"):
            self.start_display()
        # Creates the prefix on first use.
        self.wine("reg", "add", r"HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes",
                  "/v", "Segoe UI", "/t", "REG_SZ", "/d", "DejaVu Sans", "/f")
        # Then one persistent wineserver for the whole run: a program started while the server
        # of the previous one shuts down can hang. Whatever else runs in this benchmark's own
        # prefix (the registry edit's helpers, or an interrupted run) is ended first.
        subprocess.run(["wineserver", "-k"], env=self.env, timeout=60,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run(["wineserver", "-p"], env=self.env, timeout=60, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if self.xvfb is None:
            self.xvfb_pid = self.find_xvfb(os.environ["DISPLAY"])

    def start_display(self):
        number = next(n for n in range(90, 200) if not os.path.exists(f"/tmp/.X11-unix/X{n}")
                      and not os.path.exists(f"/tmp/.X{n}-lock"))
        self.xvfb = subprocess.Popen(["Xvfb", f":{number}", "-screen", "0", "1920x1080x24",
                                      "-nolisten", "tcp", "-dpi", "96"],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 30
        while not os.path.exists(f"/tmp/.X11-unix/X{number}"):
            if time.monotonic() > deadline:
                raise RuntimeError("Xvfb did not start")
            time.sleep(0.05)
        os.environ["DISPLAY"] = self.env["DISPLAY"] = f":{number}"
        self.xvfb_pid = self.xvfb.pid

    @staticmethod
    def find_xvfb(display):
        """The X server of an existing DISPLAY, when it is an Xvfb of this machine."""
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                with open(f"/proc/{pid}/cmdline", "rb") as f:
                    words = f.read().split(b"\0")
            except OSError:
                continue
            if words[0].endswith(b"Xvfb") and display.encode() in words[1:2]:
                return int(pid)
        return None

    def find_wineserver(self):
        """The wineserver of this prefix, which works in a folder named after the prefix's
        device and inode: .../server-DEV-INODE. It lives while a program of the prefix runs."""
        info = os.stat(self.prefix)
        suffix = f"/server-{info.st_dev:x}-{info.st_ino:x}"
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                if (os.readlink(f"/proc/{pid}/cwd").endswith(suffix)
                        and os.readlink(f"/proc/{pid}/exe").startswith("/usr/lib/wine/wineserver")):
                    return int(pid)
            except OSError:
                continue
        return None

    def close(self):
        # Ends the persistent server and the prefix's own system processes (services, desktop);
        # every program measured here has been closed already.
        subprocess.run(["wineserver", "-k"], env=self.env, timeout=300)
        if self.xvfb:
            self.xvfb.terminate()
            self.xvfb.wait()

    # --- measurements -------------------------------------------------------------------------

    def first_paint(self, program, colour, *args):
        words = self.wine(self.probe, "paint", colour, *PROBE_POINT, windows_path(program),
                          *args).split()
        return float(words[3])

    @staticmethod
    def cpu_nanoseconds(pid):
        if pid is None:
            return 0
        total = 0
        try:
            tasks = os.listdir(f"/proc/{pid}/task")
        except FileNotFoundError:
            return 0
        for task in tasks:
            try:
                with open(f"/proc/{pid}/task/{task}/schedstat") as f:
                    total += int(f.read().split()[0])
            except (FileNotFoundError, ProcessLookupError):
                pass
        return total

    def cpu_sample(self, pid, pids=None):
        """CPU nanoseconds so far of the program, the prefix's wineserver and Xvfb. The second
        sample of an interval passes the first one's pids."""
        pids = pids or {"process": pid, "wineserver": self.find_wineserver(),
                        "xvfb": self.xvfb_pid}
        return time.monotonic(), pids, {k: self.cpu_nanoseconds(v) for k, v in pids.items()}

    def cpu_share(self, before):
        """Percent of one core per sampled process from `before` to now."""
        after = self.cpu_sample(None, before[1])
        seconds = after[0] - before[0]
        return {k: (after[2][k] - before[2][k]) / 1e9 / seconds * 100 for k in after[2]}

    @staticmethod
    def peak_resident_kib(pid):
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
        raise RuntimeError("no VmHWM")

    def open_window(self, program, title, *args):
        process = self.start(program, *args)
        try:
            window = self.wine(self.driver, "window", title, 120)
            # wine-run execs the Wine loader, which becomes the Windows process: same Unix pid.
            with open(f"/proc/{process.pid}/cmdline", "rb") as f:
                if program.name.encode() not in f.read():
                    raise RuntimeError("not the program's Wine process")
        except BaseException:
            process.kill()
            process.wait()
            raise
        return process, window

    def shut(self, process, window):
        self.wine(self.probe, "close", window)
        process.wait(timeout=60)

    def cpu_round(self, idle_seconds, busy_seconds):
        figures = {}
        process, window = self.open_window(self.minimal, MINIMAL_TITLE)
        with self.owned(process):
            time.sleep(2)  # past the start-up work
            before = self.cpu_sample(process.pid)
            time.sleep(idle_seconds)
            figures["minimal idle"] = self.cpu_share(before)
            figures["minimal peak"] = self.peak_resident_kib(process.pid)
            self.shut(process, window)

        process, window = self.open_window(self.minimal, MINIMAL_TITLE, "kind")
        with self.owned(process):
            time.sleep(2)
            figures["kind peak"] = self.peak_resident_kib(process.pid)
            self.shut(process, window)

        process, window = self.open_window(self.minimal, MINIMAL_TITLE, "animate")
        with self.owned(process):
            time.sleep(2)
            before = self.cpu_sample(process.pid)
            time.sleep(busy_seconds)
            figures["minimal animated"] = self.cpu_share(before)
            self.shut(process, window)

        process, window = self.open_window(self.launcher, PREVIEW_TITLE, "--preview")
        with self.owned(process):
            time.sleep(2)
            before = self.cpu_sample(process.pid)
            time.sleep(idle_seconds)
            figures["launcher idle"] = self.cpu_share(before)

            probe = self.start(self.probe, "busy", window, busy_seconds, stdout=subprocess.PIPE)
            if probe.stdout.readline().strip() != "busy":
                raise RuntimeError("the preview run did not start")
            before = self.cpu_sample(process.pid)
            ended = probe.stdout.readline().strip()
            figures["launcher busy"] = self.cpu_share(before)
            probe.wait(timeout=60)
            if ended != "still busy":
                raise RuntimeError("the preview run ended inside the busy interval")
            time.sleep(4.2)  # the rest of the preview run, then its failure view
            figures["launcher peak"] = self.peak_resident_kib(process.pid)
            self.shut(process, window)
        return figures

    @staticmethod
    @contextlib.contextmanager
    def owned(process):
        """Ends the program started here when a measurement fails half-way."""
        try:
            yield
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("build", nargs="?", default=str(ROOT / "build" / "windows"))
    parser.add_argument("--rounds", type=int, default=9)
    parser.add_argument("--cpu-rounds", type=int, default=3)
    parser.add_argument("--idle-seconds", type=float, default=10)
    parser.add_argument("--busy-seconds", type=float, default=3)
    options = parser.parse_args()
    bench = Bench(pathlib.Path(options.build).resolve())
    bench.prepare()
    try:
        run(bench, options)
    finally:
        bench.close()


def run(bench, options):
    # One start of each first, uncounted: the file cache and the prefix's first use.
    bench.first_paint(bench.launcher, LAUNCHER_COLOUR)
    bench.first_paint(bench.minimal, MINIMAL_COLOUR)
    launcher, minimal, kind = [], [], []
    for round_number in range(options.rounds):
        starts = [(launcher, bench.launcher, LAUNCHER_COLOUR, ()),
                  (minimal, bench.minimal, MINIMAL_COLOUR, ()),
                  (kind, bench.minimal, MINIMAL_COLOUR, ("kind",))]
        if round_number % 2:
            starts.reverse()
        for times, program, colour, args in starts:
            times.append(bench.first_paint(program, colour, *args))
        print(f"paint round {round_number + 1}: launcher {launcher[-1]:.0f} ms, "
              f"minimal {minimal[-1]:.0f} ms, same kind {kind[-1]:.0f} ms", file=sys.stderr)

    cpu = [bench.cpu_round(options.idle_seconds, options.busy_seconds)
           for _ in range(options.cpu_rounds)]
    for number, figures in enumerate(cpu, 1):
        print(f"cpu round {number}: {figures}", file=sys.stderr)

    def median(key, part=None):
        return statistics.median(f[key][part] if part else f[key] for f in cpu)

    def ratio(own, base):
        return f"{own / base:.2f}" if base > 0 else "— (baseline 0)"

    launcher_paint = statistics.median(launcher)
    minimal_paint = statistics.median(minimal)
    kind_paint = statistics.median(kind)
    launcher_size = bench.launcher.stat().st_size
    minimal_size = bench.minimal.stat().st_size
    print(f"| Figure | ORVX Support | Minimal window | Ratio | Target |")
    print(f"|---|---|---|---|---|")
    print(f"| Start to first paint, median of {options.rounds} (ms) | {launcher_paint:.0f} | "
          f"{minimal_paint:.0f} | {launcher_paint / minimal_paint:.2f} | ≤ 1.2× |")
    print(f"| Start to first paint of a bare window of the same kind (the scene's 15 fonts drawn "
          f"in its first paint), median of {options.rounds} (ms) | | {kind_paint:.0f} | "
          f"{kind_paint / minimal_paint:.2f} | |")
    for state, seconds, baseline in (("idle", options.idle_seconds, "idle"),
                                     ("busy", options.busy_seconds, "animated")):
        own = median(f"launcher {state}", "process")
        base = median(f"minimal {baseline}", "process")
        print(f"| CPU {state}, process, % of one core over {seconds:g} s, median of "
              f"{options.cpu_rounds} | {own:.2f} | {base:.2f} ({baseline}) | {ratio(own, base)} "
              f"| {'≤ 2×' if state == 'busy' else '≤ 0.3 %'} |")
        print(f"| CPU {state}, wineserver / Xvfb, % of one core | "
              f"{median(f'launcher {state}', 'wineserver'):.2f} / "
              f"{median(f'launcher {state}', 'xvfb'):.2f} | "
              f"{median(f'minimal {baseline}', 'wineserver'):.2f} / "
              f"{median(f'minimal {baseline}', 'xvfb'):.2f} | | |")
    own = median("launcher peak") / 1024
    base = median("minimal peak") / 1024
    print(f"| Peak resident set (VmHWM of the Wine process), MiB | {own:.1f} | {base:.1f} | "
          f"{own / base:.2f} | ≤ 1.25× |")
    kind = median("kind peak") / 1024
    print(f"| Peak resident set of a bare window of the same kind (worker thread with COM, the "
          f"scene's 15 fonts), MiB | | {kind:.1f} | {kind / base:.2f} | |")
    print(f"| Executable size, bytes | {launcher_size:,} | {minimal_size:,} | "
          f"{launcher_size / minimal_size:.1f} | ≤ 1.5 MB |")


if __name__ == "__main__":
    main()
