"""Servers and processes for the end-to-end run: a private X server, a private sound server with a
null sink, a recorder of that sink, and the program itself.

Every process is started in a session of its own and is told to die with this one, so nothing
outlives the run even when the run itself is killed; Session.close() stops them all, last started
first.
"""

import contextlib
import os
import shutil
import subprocess
import tempfile
import time

from session_processes import Child, SetupError, require, start_xvfb, wait_until

SAMPLE_RATE = 48000
CHANNELS = 2
BYTES_PER_FRAME = 4 * CHANNELS  # float32 little-endian, interleaved
SINK_NAME = "e2e"
SCREEN_SIZE = (1280, 1024)
# The sound server a run plays to: "pulseaudio", or "pipewire" (PipeWire with its pulse server,
# as most desktops have it now). run_e2e.py sets it.
SOUND_SERVER = "pulseaudio"


class Recorder:
    """Records the null sink's monitor as raw float32 stereo at 48 kHz into a file."""

    def __init__(self, spawned, path):
        self._spawned = spawned
        self.path = path

    def frames(self):
        """Frames recorded so far: the position in the recording of what sounds now."""
        try:
            return os.path.getsize(self.path) // BYTES_PER_FRAME
        except OSError:
            return 0

    def wait_running(self, timeout=10.0):
        # The null sink holds back a new stream for a second or two before it starts to deliver;
        # wait until it has caught up and runs at the sample rate.
        if not wait_until(lambda: self.frames() > SAMPLE_RATE // 2, timeout):
            raise SetupError("the recorder of the null sink delivered nothing")
        start_wall, start_frames = time.monotonic(), self.frames()
        time.sleep(0.5)
        rate = (self.frames() - start_frames) / (time.monotonic() - start_wall)
        if not 0.8 * SAMPLE_RATE < rate < 1.25 * SAMPLE_RATE:
            time.sleep(1.0)

    def wait_until(self, seconds, still_fine, stall_timeout=5.0):
        """Waits until `seconds` of sound have been recorded. Gives False when the recording
        stops growing for `stall_timeout` seconds; `still_fine()` may raise to give up early."""
        target = int(seconds * SAMPLE_RATE)
        last, last_growth = self.frames(), time.monotonic()
        while last < target:
            still_fine()
            time.sleep(0.2)
            now = self.frames()
            if now > last:
                last, last_growth = now, time.monotonic()
            elif time.monotonic() - last_growth > stall_timeout:
                return False
        return True

    def stop(self):
        self._spawned.stop()


class Session:
    """A private X server and sound server for one run of the program."""

    def __init__(self, keep_dir=False, session_bus=False):
        require(["Xvfb", "pulseaudio", "pactl", "parec", "xdotool", "xprop", "xwininfo", "import"]
                + (["dbus-daemon", "gdbus"] if session_bus else []))
        self.dir = tempfile.mkdtemp(prefix="velodeck-e2e-")
        self.keep_dir = keep_dir
        self.session_bus = session_bus
        self.bus_address = None
        self._spawned = []
        self.display = None
        self.env = None

    # -- servers --

    def start(self):
        self._start_xvfb()
        if self.session_bus:
            self._start_session_bus()
        self._start_pulse()
        return self

    def _start_session_bus(self):
        """A desktop session bus of the run's own, for the desktop's media controls."""
        env = self._base_env()
        address_file = os.path.join(self.dir, "bus-address")
        with open(address_file, "w") as out:
            self._spawn("dbus-daemon", ["dbus-daemon", "--session", "--nofork", "--nopidfile",
                                        "--print-address=1"], env, stdout=out)

        def printed():
            # The daemon prints its address, then a line end, once it listens.
            with open(address_file) as given:
                return given.read()

        if not wait_until(lambda: printed().endswith("\n"), 10, 0.05):
            raise SetupError("the session bus did not start:\n" + self._spawned[-1].log_tail())
        self.bus_address = printed().strip()

    def _base_env(self):
        env = {
            key: value
            for key, value in os.environ.items()
            if key
            not in {
                "DISPLAY",
                "WAYLAND_DISPLAY",
                "XAUTHORITY",
                "PULSE_SERVER",
                "PULSE_SINK",
                "PULSE_COOKIE",
                "SDL_AUDIODRIVER",
                "AUDIODEV",
                "QT_QPA_PLATFORM",
                "QT_QPA_PLATFORMTHEME",
                "XDG_CURRENT_DESKTOP",
                "DESKTOP_SESSION",
                "DBUS_SESSION_BUS_ADDRESS",
                "SESSION_MANAGER",
            }
        }
        home = os.path.join(self.dir, "home")
        runtime = os.path.join(self.dir, "runtime")
        for folder in (home, runtime):
            os.makedirs(folder, exist_ok=True)
        os.chmod(runtime, 0o700)
        client_conf = os.path.join(self.dir, "pulse-client.conf")
        with open(client_conf, "w") as conf:
            # Clients must reach this run's server only, never start or find another one. Blocks
            # go over the socket: shared-memory blocks have been seen to stall the recorder
            # ("Cannot send block reference with non-registered memfd ID").
            conf.write("autospawn = no\nenable-shm = no\nenable-memfd = no\n")
        env.update(self._sanitizer_options(env))
        if self.bus_address:
            env["DBUS_SESSION_BUS_ADDRESS"] = self.bus_address
        env.update(
            {
                # Nothing the run starts may write into the user's own home or runtime folders.
                "HOME": home,
                "XDG_CONFIG_HOME": os.path.join(home, ".config"),
                "XDG_CACHE_HOME": os.path.join(home, ".cache"),
                "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
                "XDG_RUNTIME_DIR": runtime,
                "PULSE_CLIENTCONFIG": client_conf,
                "PULSE_SERVER": "unix:" + os.path.join(runtime, "pulse", "native"),
                "LC_ALL": "C.UTF-8",
                "NO_AT_BRIDGE": "1",
            }
        )
        return env

    def _sanitizer_options(self, env):
        """Options for a program built with AddressSanitizer, as the other tests run it, fitted
        to the real X and sound libraries that only this run loads."""
        options = {}
        asan = env.get("ASAN_OPTIONS", "")
        if asan:
            # libxkbcommon-x11 reads the server's key names with strndup() on buffers that hold
            # no terminating NUL; the strict check reports that as an overflow.
            fields = [field for field in asan.split(":")
                      if field and not field.startswith("strict_string_checks=")]
            options["ASAN_OPTIONS"] = ":".join(fields + ["strict_string_checks=0"])
        lsan = [field for field in env.get("LSAN_OPTIONS", "").split(":") if field]
        merged = os.path.join(self.dir, "lsan.supp")
        with open(merged, "w") as out:
            for field in lsan:
                if field.startswith("suppressions="):
                    with contextlib.suppress(OSError), open(field.split("=", 1)[1]) as given:
                        out.write(given.read() + "\n")
            with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "lsan.supp")) \
                    as own:
                out.write(own.read())
        fields = [field for field in lsan if not field.startswith("suppressions=")]
        options["LSAN_OPTIONS"] = ":".join(fields + [f"suppressions={merged}"])
        return options

    def _spawn(self, name, argv, env, **kwargs):
        spawned = Child(name, argv, env, os.path.join(self.dir, f"{name}.log"), **kwargs)
        self._spawned.append(spawned)
        return spawned

    def _start_xvfb(self):
        env = self._base_env()
        self.display = start_xvfb(
            lambda name, argv, pass_fds: self._spawn(name, argv, env, pass_fds=pass_fds),
            SCREEN_SIZE)

    def _start_pulse(self):
        if SOUND_SERVER == "pipewire":
            self._start_pipewire()
            return
        env = self._base_env()
        env["DISPLAY"] = self.display
        self._spawn(
            "pulseaudio",
            ["pulseaudio", "--daemonize=no", "--exit-idle-time=-1", "--system=false", "-n",
             "--use-pid-file=no", "--disallow-exit", "--log-target=stderr", "--disable-shm=yes",
             "--high-priority=yes", "--realtime=yes",
             "--load=module-native-protocol-unix",
             # Without rewinds a late client shows in the recording as plain inserted silence,
             # never as a splice of overwritten audio.
             f"--load=module-null-sink sink_name={SINK_NAME} rate={SAMPLE_RATE} "
             f"channels={CHANNELS} format=float32le norewinds=1"],
            env,
        )
        self.env = env

        def ready():
            result = subprocess.run(["pactl", "info"], env=env, capture_output=True)
            return result.returncode == 0

        if not wait_until(ready, 15, 0.1):
            raise SetupError("the sound server did not start:\n" + self._spawned[-1].log_tail())
        subprocess.run(["pactl", "set-default-sink", SINK_NAME], env=env, capture_output=True)

    def _start_pipewire(self):
        """PipeWire, its session manager and its pulse server, on a session bus of their own,
        with a null sink as the default."""
        require(["dbus-daemon", "pipewire", "wireplumber", "pipewire-pulse"])
        env = self._base_env()
        env["DISPLAY"] = self.display
        bus = os.path.join(self.dir, "bus")
        env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + bus
        self._spawn("dbus-daemon", ["dbus-daemon", "--session", "--nofork", "--nopidfile",
                                    "--address=unix:path=" + bus], env)
        if not wait_until(lambda: os.path.exists(bus), 10, 0.05):
            raise SetupError("the session bus did not start:\n" + self._spawned[-1].log_tail())
        self._spawn("pipewire", ["pipewire"], env)
        self._spawn("wireplumber", ["wireplumber"], env)
        self._spawn("pipewire-pulse", ["pipewire-pulse"], env)
        self.env = env

        def ready():
            result = subprocess.run(["pactl", "info"], env=env, capture_output=True)
            return result.returncode == 0

        if not wait_until(ready, 20, 0.1):
            raise SetupError("PipeWire's pulse server did not start:\n"
                             + self._spawned[-1].log_tail())
        loaded = subprocess.run(
            ["pactl", "load-module", "module-null-sink", f"sink_name={SINK_NAME}",
             f"rate={SAMPLE_RATE}", f"channels={CHANNELS}", "format=float32le"],
            env=env, capture_output=True, text=True)
        if loaded.returncode != 0:
            raise SetupError("PipeWire took no null sink: " + loaded.stderr.strip())

        def sink_there():
            sinks = subprocess.run(["pactl", "list", "short", "sinks"], env=env,
                                   capture_output=True, text=True).stdout
            return SINK_NAME in sinks

        if not wait_until(sink_there, 10, 0.1):
            raise SetupError("PipeWire's null sink did not appear")
        subprocess.run(["pactl", "set-default-sink", SINK_NAME], env=env, capture_output=True)

    def start_recorder(self):
        path = os.path.join(self.dir, "sink.f32")
        out = open(path, "wb")
        try:
            spawned = self._spawn(
                "parec",
                ["parec", "-d", f"{SINK_NAME}.monitor", "--latency-msec=10", "--raw",
                 "--format=float32le", f"--rate={SAMPLE_RATE}", f"--channels={CHANNELS}"],
                self.env,
                stdout=out,
            )
        finally:
            out.close()
        recorder = Recorder(spawned, path)
        recorder.wait_running()
        return recorder

    def start_program(self, program, arguments=()):
        return self._spawn("velodeck", [program, *arguments], self.env)

    def run_program(self, program, arguments, timeout=20.0):
        """Runs the program to its end, as a command typed in a terminal of the session."""
        return subprocess.run([program, *arguments], env=self.env, capture_output=True,
                              text=True, timeout=timeout, stdin=subprocess.DEVNULL)

    # -- teardown --

    def close(self):
        for spawned in reversed(self._spawned):
            spawned.stop()
        self._spawned.clear()
        if not self.keep_dir:
            shutil.rmtree(self.dir, ignore_errors=True)

    def __enter__(self):
        try:
            return self.start()
        except BaseException:
            self.close()
            raise

    def __exit__(self, *exc):
        self.close()
        return False
