"""Processes for runs that drive the real program inside servers of their own (the end-to-end
tests, the benchmarks): every child leads a process group of its own and is told by the kernel to
die with the run, so nothing outlives it, even when the run itself is killed.
"""

import contextlib
import ctypes
import os
import select
import shutil
import signal
import subprocess
import sys
import time

_PR_SET_PDEATHSIG = 1

# A preexec_fn makes Python fork the whole interpreter instead of using vfork, which adds some
# 6 ms to every launch; setpriv sets the same death signal for about 1 ms and then execs the
# program in the same process, so the child's pid and exit status are the program's own.
_SETPRIV = shutil.which("setpriv")


class SetupError(Exception):
    """A server or tool the run needs could not be started."""


def require(tools):
    missing = [tool for tool in tools if shutil.which(tool) is None]
    if missing:
        raise SetupError("missing tools: " + ", ".join(missing))


def wait_until(predicate, timeout, interval=0.05):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if predicate():
            return True
        time.sleep(interval)
    return predicate()


def raise_on_termination(signals=(signal.SIGTERM, signal.SIGINT, signal.SIGHUP)):
    """Turns these signals into SystemExit, so every `finally` runs and what was started stops."""

    def handler(signum, frame):
        raise SystemExit(128 + signum)

    for sig in signals:
        signal.signal(sig, handler)


def _die_with_parent():
    # Runs in the child between fork and exec: the kernel sends SIGTERM when the run ends, even by
    # SIGKILL.
    with contextlib.suppress(OSError):
        ctypes.CDLL("libc.so.6", use_errno=True).prctl(_PR_SET_PDEATHSIG, signal.SIGTERM)


_BUSY_LOOP = [sys.executable, "-c", "while True: pass"]


def hog_every_core(confined=lambda argv: argv, argv=None):
    """One hog a core at normal priority, each ending with this process: the load of a machine
    busy with other work. A hog is a Python busy loop, or the program `argv` names. Give the list
    to stop_hogs() when done. `confined` may wrap each hog's command line (to start it in a CPU
    quota).

    Each hog leads a session of its own. With the kernel's autogroup scheduling (the default on
    desktop kernels) every session is one group that gets the weight of a single task, so hogs
    sharing one session would together weigh no more than one program and hardly load anyone."""
    return [subprocess.Popen(confined(argv or _BUSY_LOOP),
                             stdin=subprocess.DEVNULL, preexec_fn=_die_with_parent,
                             start_new_session=True)
            for _ in range(os.cpu_count() or 1)]


def stop_hogs(hogs):
    for hog in hogs:
        # The whole group goes: a hog that forks its workers (stress-ng) takes them along.
        with contextlib.suppress(ProcessLookupError):
            os.killpg(hog.pid, signal.SIGKILL)
        hog.wait()


class Child:
    """One started process, leader of its own process group, its output in a log file."""

    def __init__(self, name, argv, env, log_path, stdout=None, pass_fds=(), cwd=None):
        self.name = name
        self.log_path = log_path
        self._log = open(log_path, "ab")
        if _SETPRIV:
            argv, preexec = [_SETPRIV, "--pdeathsig", "TERM", "--", *argv], None
        else:
            preexec = _die_with_parent
        self.proc = subprocess.Popen(
            argv, env=env, cwd=cwd, stdin=subprocess.DEVNULL,
            stdout=stdout if stdout is not None else self._log, stderr=self._log,
            pass_fds=pass_fds, start_new_session=True, preexec_fn=preexec)
        self.pid = self.proc.pid

    def running(self):
        return self.proc.poll() is None

    def wait(self, timeout):
        """The exit status, or None when the process is still running after `timeout` seconds."""
        try:
            return self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            return None

    def stop(self, grace=3.0):
        """SIGTERM to the group, then SIGKILL if the leader lingers; reaps the leader. Whatever
        the leader left in its group goes too: the group's number stays taken while any member
        lives, so that signal reaches only those."""
        if self.running():
            self._signal_group(signal.SIGTERM)
            if self.wait(grace) is None:
                self._signal_group(signal.SIGKILL)
                self.wait(grace)
        self._signal_group(signal.SIGKILL)
        self._log.close()

    def _signal_group(self, sig):
        with contextlib.suppress(ProcessLookupError, PermissionError):
            os.killpg(self.pid, sig)

    def log_tail(self, lines=20):
        try:
            with open(self.log_path, "rb") as log:
                text = log.read().decode("utf-8", "replace")
        except OSError:
            return ""
        return "\n".join(text.splitlines()[-lines:])


def start_xvfb(spawn, size, timeout=15.0):
    """Starts Xvfb on a free display through `spawn(name, argv, pass_fds)`, which gives a Child,
    and returns the display's name, ":N". Xvfb writes the number it chose to a pipe once it
    accepts clients; waiting on the pipe with a deadline means a server that hangs without
    writing cannot hang the run."""
    read_end, write_end = os.pipe()
    width, height = size
    try:
        xvfb = spawn("xvfb", ["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                              f"{width}x{height}x24", "-nolisten", "tcp", "-noreset"],
                     (write_end,))
    finally:
        os.close(write_end)
    number = b""
    deadline = time.monotonic() + timeout
    with os.fdopen(read_end, "rb", buffering=0) as pipe:
        while not number.endswith(b"\n"):
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([pipe], [], [], left)[0]:
                break
            chunk = pipe.read(1)
            if not chunk:
                break
            number += chunk
    if not number.strip().isdigit():
        raise SetupError("Xvfb gave no display number:\n" + xvfb.log_tail())
    return ":" + number.strip().decode()
