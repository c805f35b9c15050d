"""Where velodeck's time goes in each stretch: a call-graph profile by perf (per thread, function
and library) and a count of system calls by strace, taken on a run of its own so that neither
tool's cost lands in the compared figures."""

import contextlib
import os
import shutil
import signal
import subprocess
import time

import probes


class Profiler:
    def __init__(self, servers, seconds):
        self._servers = servers
        self._seconds = seconds
        self.reports = []
        self.perf = shutil.which("perf") is not None and self._perf_works()
        self.strace = shutil.which("strace") is not None

    def _perf_works(self):
        probe = subprocess.run(["perf", "stat", "-e", "task-clock", "true"], capture_output=True,
                               env=self._env(), timeout=30)
        return probe.returncode == 0

    def _env(self):
        # perf keeps a build-id cache under $HOME: this run's own home, not the user's.
        return self._servers.env()

    @contextlib.contextmanager
    def observe(self, stretch, pid):
        """Profiles `pid` for the length of the `with` block."""
        folder = os.path.join(self._servers.dir, "profile")
        os.makedirs(folder, exist_ok=True)
        data = os.path.join(folder, f"{stretch}.perf")
        child = None
        if self.perf:
            child = self._servers.spawn(f"perf-{stretch}", [
                "perf", "record", "-q", "-N", "-F", "2000", "-g", "--call-graph", "dwarf,16384",
                "-p", str(pid), "-o", data], self._env())
        try:
            yield
        finally:
            if child is not None:
                with contextlib.suppress(ProcessLookupError):
                    os.kill(child.pid, signal.SIGINT)  # perf writes its file on SIGINT
                deadline = time.monotonic() + 30
                while child.running() and time.monotonic() < deadline:
                    time.sleep(0.1)
                self._servers.forget(child)
                self.reports.append((stretch, self._report(data)))

    def _report(self, data):
        if not os.path.exists(data):
            return "perf wrote no profile"
        views = []
        for title, sort in (("by thread and library", "pid,dso"),
                            ("by thread and function", "pid,dso,sym")):
            out = subprocess.run(
                ["perf", "report", "-i", data, "--stdio", "--no-children", "-g", "none",
                 "--sort", sort, "--percent-limit", "2"],
                capture_output=True, text=True, env=self._env(), timeout=300).stdout
            lines = [line for line in out.splitlines() if line.strip() and not line.startswith("#")]
            views.append(f"  {title}:\n" + "\n".join("    " + line.strip() for line in lines[:25]))
        return "\n".join(views)

    def mappings(self, pid, stretch):
        """What holds the resident memory: the largest mappings summed per file, and how each
        has grown since the previous call."""
        rows = probes.largest_mappings(pid, count=200)
        previous = dict((what, kb) for kb, what in getattr(self, "_last_mappings", []))
        self._last_mappings = rows
        lines = [f"  {kb / 1000:7.1f} MB  {what}" for kb, what in rows[:16]]
        if previous:
            grown = sorted(((kb - previous.get(what, 0), what) for kb, what in rows),
                           reverse=True)
            lines.append("  grown most since the last look:")
            lines += [f"  {kb / 1000:+7.1f} MB  {what}" for kb, what in grown[:10] if kb > 50]
        self.reports.append((f"{stretch}: resident memory by mapping", "\n".join(lines)))

    def syscalls(self, pid, stretch):
        """System calls of every thread of `pid` over the profiling length, counted by strace."""
        if not self.strace:
            return
        out_path = os.path.join(self._servers.dir, f"strace-{stretch}.txt")
        child = self._servers.spawn(f"strace-{stretch}",
                                    ["strace", "-f", "-c", "-o", out_path, "-p", str(pid)])
        time.sleep(self._seconds)
        with contextlib.suppress(ProcessLookupError):
            os.kill(child.pid, signal.SIGINT)
        deadline = time.monotonic() + 10
        while child.running() and time.monotonic() < deadline:
            time.sleep(0.1)
        self._servers.forget(child)
        try:
            with open(out_path) as text:
                lines = text.read().splitlines()
        except OSError:
            lines = ["strace wrote nothing"]
        per_second = []
        for line in lines:
            fields = line.split()
            # % time, seconds, usecs/call, calls, [errors], syscall
            if len(fields) >= 5 and fields[3].isdigit() and fields[-1] != "total":
                per_second.append(f"{fields[-1]} {int(fields[3]) / self._seconds:.0f}/s")
        self.reports.append((f"{stretch}: system calls over {self._seconds:.0f} s",
                             "  " + ", ".join(per_second[:14])))
