"""What a running process costs, read from /proc without touching the process.

CPU share comes from utime + stime of /proc/<pid>/stat (clock ticks, which also hold the time of
threads that ended during the interval); the per-thread nanosecond clocks of
/proc/<pid>/task/*/schedstat give a finer figure and say which thread spends it. Context switches
per thread count its wake-ups. Peak resident memory is VmHWM, which writing "5" to clear_refs
resets to the current resident size, so a peak can be taken over one interval only.
"""

import os
import time

HZ = os.sysconf("SC_CLK_TCK")


def _read(path):
    with open(path) as handle:
        return handle.read()


def _status_fields(text):
    fields = {}
    for line in text.splitlines():
        key, _, value = line.partition(":")
        fields[key] = value.strip()
    return fields


def cpu_ticks(pid):
    # The command name may hold blanks and parentheses: the fields start after the last ')'.
    fields = _read(f"/proc/{pid}/stat").rpartition(")")[2].split()
    return int(fields[11]) + int(fields[12])  # utime, stime


def peak_rss_kb(pid):
    return int(_status_fields(_read(f"/proc/{pid}/status"))["VmHWM"].split()[0])


def rss_kb(pid):
    return int(_status_fields(_read(f"/proc/{pid}/status"))["VmRSS"].split()[0])


def resident_split_kb(pid):
    """(anonymous, file-backed, shared memory) resident kB, from smaps_rollup."""
    try:
        fields = _status_fields(_read(f"/proc/{pid}/smaps_rollup"))
    except OSError:
        return None
    value = {key: int(fields.get(key, "0 kB").split()[0])
             for key in ("Rss", "Anonymous", "Shmem")} if "Rss" in fields else None
    if value is None:
        return None
    return value["Anonymous"], value["Rss"] - value["Anonymous"] - value["Shmem"], value["Shmem"]


def largest_mappings(pid, count=12):
    """[(resident kB, what)] of the mappings that hold the most, summed per file or kind."""
    totals = {}
    name = "?"
    try:
        lines = _read(f"/proc/{pid}/smaps").splitlines()
    except OSError:
        return []
    for line in lines:
        head = line.split()
        if head and "-" in head[0] and len(head) >= 5 and not head[0].endswith(":"):
            name = head[5] if len(head) > 5 else "[anonymous]"
        elif line.startswith("Rss:"):
            totals[name] = totals.get(name, 0) + int(head[1])
    return sorted(((kb, what) for what, kb in totals.items()), reverse=True)[:count]


def reset_peak_rss(pid):
    """Starts a new peak from the current resident size; False where the kernel refuses."""
    try:
        with open(f"/proc/{pid}/clear_refs", "w") as handle:
            handle.write("5")
        return True
    except OSError:
        return False


def threads(pid):
    """{tid: (name, cpu ns, voluntary switches, involuntary switches)} of the live threads."""
    result = {}
    try:
        tids = os.listdir(f"/proc/{pid}/task")
    except OSError:
        return result
    for tid in tids:
        base = f"/proc/{pid}/task/{tid}"
        try:
            name = _read(f"{base}/comm").strip()
            ns = int(_read(f"{base}/schedstat").split()[0])
            status = _status_fields(_read(f"{base}/status"))
        except (OSError, ValueError, IndexError):
            continue  # it ended while being read
        result[int(tid)] = (name, ns, int(status.get("voluntary_ctxt_switches", 0)),
                            int(status.get("nonvoluntary_ctxt_switches", 0)))
    return result


def run_and_wait_ns(pid):
    """(time run, time spent runnable but waiting for a CPU) in ns, summed over live threads."""
    ran = waited = 0
    try:
        tids = os.listdir(f"/proc/{pid}/task")
    except OSError:
        return 0, 0
    for tid in tids:
        try:
            fields = _read(f"/proc/{pid}/task/{tid}/schedstat").split()
            ran += int(fields[0])
            waited += int(fields[1])
        except (OSError, ValueError, IndexError):
            continue
    return ran, waited


class Snapshot:
    def __init__(self, pid):
        self.pid = pid
        self.time = time.monotonic()
        self.ticks = cpu_ticks(pid)
        self.threads = threads(pid)


class Interval:
    """What one process spent between two snapshots. `seen` holds the last reading of every thread
    that was sampled in between, so that a thread which ended inside the interval still counts
    with what it had spent by its last sample."""

    def __init__(self, before, after, seen=None):
        self.seconds = after.time - before.time
        self.cpu_share = (after.ticks - before.ticks) / HZ / self.seconds
        self.per_thread = []
        total_ns = 0
        last = dict(seen or {})
        last.update(after.threads)
        for tid, (name, ns, vol, invol) in last.items():
            _, ns0, vol0, invol0 = before.threads.get(tid, (name, 0, 0, 0))
            total_ns += ns - ns0
            self.per_thread.append({
                "tid": tid, "name": name,
                "cpu_share": (ns - ns0) / 1e9 / self.seconds,
                "wakeups": (vol - vol0) / self.seconds,
                "preempted": (invol - invol0) / self.seconds,
            })
        self.per_thread.sort(key=lambda entry: -entry["cpu_share"])
        self.cpu_share_ns = total_ns / 1e9 / self.seconds
        self.ended_threads = sorted(set(last) - set(after.threads))
        self.wakeups = sum(entry["wakeups"] for entry in self.per_thread)


class Measure:
    """Measures one process (and, for what it costs elsewhere, the sound server) over a stretch."""

    def __init__(self, pid, server_pid=None):
        self.pid = pid
        self.server_pid = server_pid

    def __enter__(self):
        self.hwm_before = peak_rss_kb(self.pid)
        self.hwm_reset = reset_peak_rss(self.pid)
        self._before = Snapshot(self.pid)
        self._seen = dict(self._before.threads)
        self._server = Snapshot(self.server_pid) if self.server_pid else None
        return self

    def sample(self):
        """Reads the threads' clocks once more: call it now and then during the stretch."""
        self._seen.update(threads(self.pid))

    def finish(self):
        after = Snapshot(self.pid)
        self.interval = Interval(self._before, after, self._seen)
        self.peak_rss_kb = peak_rss_kb(self.pid)
        self.rss_kb = rss_kb(self.pid)
        self.resident_split_kb = resident_split_kb(self.pid)
        self.server = (Interval(self._server, Snapshot(self.server_pid))
                       if self._server else None)
        return self

    def __exit__(self, *exc):
        return False
