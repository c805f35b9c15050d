"""A CPU quota shared by the processes of a run: the kernel's CPU bandwidth control (a cgroup with
cpu.max, or cpu.cfs_quota_us on the first cgroup version) lets its members run for `cores` times
each 100 ms period and then holds all of them until the next period begins.

That is how a machine busy beyond its capacity treats a program: a virtual machine whose host
gives its processors to other guests, or a container with a CPU limit. Busy loops inside one
kernel alone do not do it: its fair scheduler puts a woken audio thread ahead of them within a
slice of a few milliseconds, however many there are.
"""

import contextlib
import os
import time

from session_processes import SetupError

PERIOD_US = 100_000


class CpuQuota:
    """A cgroup of its own with a quota of `cores` CPUs, removed by close(). Processes join it
    through wrap(), which starts them inside, so that whatever they fork stays inside too."""

    def __init__(self, cores, name):
        self.cores = cores
        self.dir = _create(name, int(cores * PERIOD_US))
        self._procs = os.path.join(self.dir, "cgroup.procs")

    def wrap(self, argv):
        """argv run inside the group: a shell moves itself in and then becomes the program, so
        the program keeps the pid it was started with."""
        return ["sh", "-c", 'echo $$ > "$0" && exec "$@"', self._procs, *argv]

    def periods(self):
        """In how many 100 ms periods the group ran, and in how many of them it was held back."""
        stats = {}
        with contextlib.suppress(OSError), open(os.path.join(self.dir, "cpu.stat")) as stat:
            for line in stat:
                key, _, value = line.partition(" ")
                stats[key] = int(value)
        return stats.get("nr_periods", 0), stats.get("nr_throttled", 0)

    def close(self):
        # Members leave as they are reaped; the group can go once the last one has.
        for _ in range(50):
            try:
                os.rmdir(self.dir)
                return
            except FileNotFoundError:
                return
            except OSError:
                time.sleep(0.1)


def _create(name, quota_us):
    """The group's folder, with the quota set; SetupError where this system or user cannot."""
    unified = "/sys/fs/cgroup"
    legacy = os.path.join(unified, "cpu")
    folder = None
    try:
        if os.path.exists(os.path.join(legacy, "cpu.cfs_quota_us")):
            folder = os.path.join(legacy, name)
            os.makedirs(folder, exist_ok=True)
            _write(os.path.join(folder, "cpu.cfs_period_us"), str(PERIOD_US))
            _write(os.path.join(folder, "cpu.cfs_quota_us"), str(quota_us))
            return folder
        with open(os.path.join(unified, "cgroup.controllers")) as controllers:
            if "cpu" not in controllers.read().split():
                raise SetupError("the cpu controller is not available")
        _write(os.path.join(unified, "cgroup.subtree_control"), "+cpu")
        folder = os.path.join(unified, name)
        os.makedirs(folder, exist_ok=True)
        _write(os.path.join(folder, "cpu.max"), f"{quota_us} {PERIOD_US}")
        return folder
    except OSError as error:
        if folder:
            with contextlib.suppress(OSError):
                os.rmdir(folder)
        raise SetupError(f"no CPU quota can be set here ({error.strerror}; it needs root)")


def _write(path, text):
    with open(path, "w") as control:
        control.write(text)
