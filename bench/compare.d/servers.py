"""The run's own servers and processes: an X server, a sound server with a null sink, a recorder of
the sink's monitor, and the players under test.

Every child gets a process group of its own and is told by the kernel to die with this script, so
nothing outlives a run even when the script itself is killed; Servers.close() stops whatever is
still running, last started first.
"""

import contextlib
import os
import shutil
import subprocess
import tempfile

from session_processes import Child, SetupError, require, start_xvfb, wait_until

SAMPLE_RATE = 48000
CHANNELS = 2
BYTES_PER_FRAME = 4 * CHANNELS  # float32 little-endian, interleaved
SINK = "bench"
SCREEN = (1280, 1024)

# Variables that would lead a child to the user's own desktop, sound server or session bus.
_FOREIGN = {
    "DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "PULSE_SERVER", "PULSE_SINK", "PULSE_COOKIE",
    "SDL_AUDIODRIVER", "AUDIODEV", "QT_QPA_PLATFORM", "QT_QPA_PLATFORMTHEME", "QT_STYLE_OVERRIDE",
    "XDG_CURRENT_DESKTOP", "XDG_SESSION_TYPE", "DESKTOP_SESSION", "DBUS_SESSION_BUS_ADDRESS",
    "SESSION_MANAGER", "GTK_MODULES", "GDK_BACKEND", "PIPEWIRE_REMOTE", "LD_PRELOAD",
}


class Servers:
    """The private X and sound servers of one benchmark run, and every process started in them."""

    def __init__(self, keep=False, recorder_latency_ms=200, realtime_server=True, quota=None):
        require(["Xvfb", "pulseaudio", "pactl", "parec", "xdotool"])
        self.dir = tempfile.mkdtemp(prefix="velodeck-bench-")
        self.keep = keep
        self._children = []
        self._homes = 0
        self.display = None
        self.runtime = os.path.join(self.dir, "runtime")
        os.makedirs(self.runtime)
        os.chmod(self.runtime, 0o700)
        self.pulse = None
        self.recorder = None
        self.recording = os.path.join(self.dir, "sink.f32")
        self.recorder_latency_ms = recorder_latency_ms
        # PulseAudio raises its own priority where it may (as root, or through rtkit); without
        # that it runs at normal priority, as where no realtime grant is to be had.
        self.realtime_server = realtime_server
        # The sound server and the players share this CpuQuota where one is given; the X server
        # and the recorder stay outside it, so that what is recorded is what the sink played.
        self.quota = quota

    # -- environment --

    def env(self, home=None):
        """The environment of a child: this run's servers only, and a home of its own."""
        env = {key: value for key, value in os.environ.items() if key not in _FOREIGN}
        home = home or os.path.join(self.dir, "server-home")
        for sub in ("", ".config", ".cache", ".local/share"):
            os.makedirs(os.path.join(home, sub), exist_ok=True)
        client_conf = os.path.join(self.dir, "pulse-client.conf")
        if not os.path.exists(client_conf):
            with open(client_conf, "w") as conf:
                conf.write("autospawn = no\n")
        env.update({
            "HOME": home,
            "XDG_CONFIG_HOME": os.path.join(home, ".config"),
            "XDG_CACHE_HOME": os.path.join(home, ".cache"),
            "XDG_DATA_HOME": os.path.join(home, ".local/share"),
            "XDG_RUNTIME_DIR": self.runtime,
            "PULSE_CLIENTCONFIG": client_conf,
            "PULSE_SERVER": "unix:" + os.path.join(self.runtime, "pulse", "native"),
            # No session bus: nothing gets activated behind the run's back, for either player.
            "DBUS_SESSION_BUS_ADDRESS": "unix:path=" + os.path.join(self.dir, "no-bus"),
            "NO_AT_BRIDGE": "1",
            "LC_ALL": "C.UTF-8",
            "QT_QPA_PLATFORM": "xcb",
            "GDK_BACKEND": "x11",
        })
        if self.display:
            env["DISPLAY"] = self.display
        return env

    def fresh_home(self, label):
        """A new, empty home for one run of a player, so that no run sees another's settings."""
        self._homes += 1
        return os.path.join(self.dir, "homes", f"{self._homes:02d}-{label}")

    # -- processes --

    def spawn(self, name, argv, env=None, **kwargs):
        child = Child(name, argv, env or self.env(), os.path.join(self.dir, f"{name}.log"),
                      **kwargs)
        self._children.append(child)
        return child

    def confined(self, argv):
        """argv as a process that shares the run's CPU quota, where it has one."""
        return self.quota.wrap(argv) if self.quota else argv

    def forget(self, child):
        child.stop()
        with contextlib.suppress(ValueError):
            self._children.remove(child)

    # -- servers --

    def start(self):
        self._start_x()
        self._start_sound()
        self._start_recorder()
        return self

    def _start_x(self):
        self.display = start_xvfb(
            lambda name, argv, pass_fds: self.spawn(name, argv, pass_fds=pass_fds), SCREEN)

    def _start_sound(self):
        env = self.env()
        self.pulse = self.spawn("pulseaudio", self.confined([
            "pulseaudio", "--daemonize=no", "--exit-idle-time=-1", "--system=false", "-n",
            "--use-pid-file=no", "--disallow-exit",
            "--log-target=stderr",
            *([] if self.realtime_server else ["--high-priority=no", "--realtime=no"]),
            "--load=module-native-protocol-unix",
            f"--load=module-null-sink sink_name={SINK} rate={SAMPLE_RATE} channels={CHANNELS}",
        ]), env)

        def ready():
            return subprocess.run(["pactl", "info"], env=env, capture_output=True,
                                  timeout=5).returncode == 0

        if not wait_until(ready, 15, 0.1):
            raise SetupError("the sound server did not start:\n" + self.pulse.log_tail())
        subprocess.run(["pactl", "set-default-sink", SINK], env=env, capture_output=True,
                       timeout=5)

    def _start_recorder(self):
        # The recorder runs from before the first player to the end, so no player's stream is the
        # first on the sink. Its latency is the shortest the sink must serve: a short one would
        # make the sink, and every player on it, wake up far more often than on a desktop where
        # nothing records.
        with open(self.recording, "wb") as out:
            self.recorder = self.spawn("parec", [
                "parec", "-d", f"{SINK}.monitor", f"--latency-msec={self.recorder_latency_ms}",
                "--raw",
                "--format=float32le", f"--rate={SAMPLE_RATE}", f"--channels={CHANNELS}",
            ], stdout=out)
        if not wait_until(lambda: self.recorded_frames() > SAMPLE_RATE // 2, 10, 0.05):
            raise SetupError("the recorder of the null sink delivered nothing:\n"
                             + self.recorder.log_tail())
        # Once it has caught up it delivers at the sample rate.
        wait_until(lambda: False, 0.5)

    def recorded_frames(self):
        """Frames recorded so far: the recording's position of what sounds now."""
        try:
            return os.path.getsize(self.recording) // BYTES_PER_FRAME
        except OSError:
            return 0

    def sink_inputs(self):
        out = subprocess.run(["pactl", "list", "sink-inputs", "short"], env=self.env(),
                             capture_output=True, text=True, timeout=5).stdout
        return [line for line in out.splitlines() if line.strip()]

    # -- teardown --

    def close(self):
        for child in reversed(self._children):
            child.stop()
        self._children.clear()
        if not self.keep:
            shutil.rmtree(self.dir, ignore_errors=True)
