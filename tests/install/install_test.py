#!/usr/bin/python3
"""The player as a user installs it: the launcher and the metadata validate, the Debian package
is built with its dependencies computed from the binary (and left in BUILD/package), lintian
finds no error or warning in it, and appstreamcli compose keeps its component. The package is
unpacked into a throwaway root, never installed on this machine: from there the program starts
from the PATH, finds the skin installed beside it, plays, and leaves its home as it found it.
The machine's own packages are the same afterwards: `dpkg -l velodeck` says the same before
and after.

Prints one line per check and "N passed, N failed" at the end; exits non-zero on any failure.
"""

import argparse
import glob
import gzip
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools",
                                "python"))

from audio import Recording  # noqa: E402
from checks import Report  # noqa: E402
from desktop import Desktop, parse_ppm  # noqa: E402
from harness import SAMPLE_RATE, Session  # noqa: E402
from media import make_tone  # noqa: E402
from player import CLICK_AT, Player  # noqa: E402
from session_processes import raise_on_termination  # noqa: E402

PACKAGE = "velodeck"
# Where the package puts them, relative to the root it is unpacked into.
INSTALLED_BIN = "usr/bin"
INSTALLED_SKIN = "usr/share/velodeck/btns"
COMPONENT_ID = "io.github.velodeck.VelodeckLite"
SKIN_NAMES = [f"{stem}_{state}.jpg" for stem in ("add", "rem", "clr", "rev", "stop", "play", "ff")
              for state in ("over", "out")]


def run(argv, text=True, **kwargs):
    return subprocess.run(argv, capture_output=True, text=text, **kwargs)


def packages_state():
    """What dpkg knows of the package on this machine, as `dpkg -l` shows it (also when it knows
    nothing of it)."""
    result = run(["dpkg", "-l", PACKAGE], env=dict(os.environ, COLUMNS="200"))
    return (result.returncode, result.stdout, result.stderr)


def shown(state):
    """The package's own line of a `dpkg -l` answer, or what dpkg said instead."""
    status, out, err = state
    lines = (out.strip() or err.strip() or f"status {status}").splitlines()
    return " ".join(lines[-1].split())


def check_desktop_files(report, source):
    desktop = os.path.join(source, "app", "desktop", "velodeck.desktop")
    result = run(["desktop-file-validate", desktop])
    report.check("the launcher validates", result.returncode == 0 and not result.stdout.strip(),
                 result.stdout + result.stderr)
    metainfo = os.path.join(source, "app", "desktop", "io.github.velodeck.VelodeckLite.metainfo.xml")
    result = run(["appstreamcli", "validate", "--no-net", metainfo])
    report.check("the AppStream metadata validates", result.returncode == 0,
                 result.stdout + result.stderr)


def build_package(report, build):
    # The package is left where the notes say it is; an older one must not be taken for it.
    folder = os.path.join(build, "package")
    shutil.rmtree(folder, ignore_errors=True)
    result = run(["cpack", "-G", "DEB", "-B", folder, "--config",
                  os.path.join(build, "CPackConfig.cmake")], timeout=600)
    debs = glob.glob(os.path.join(folder, "*.deb"))
    report.check("cpack builds one .deb", result.returncode == 0 and len(debs) == 1,
                 result.stdout[-2000:] + result.stderr[-2000:])
    if len(debs) != 1:
        return None
    deb = debs[0]
    depends = run(["dpkg-deb", "-f", deb, "Depends"]).stdout
    report.check("its dependencies come from the binary",
                 all(name in depends for name in ("libqt6widgets6", "libpulse0", "libmpg123",
                                                  "libsndfile1", "libsoxr0")),
                 f"Depends: {depends.strip()}")
    contents = run(["dpkg-deb", "-c", deb]).stdout
    wanted = ["./usr/bin/velodeck", "./usr/lib/velodeck/velodeck",
              "./usr/share/applications/velodeck.desktop",
              "./usr/share/icons/hicolor/scalable/apps/velodeck.svg",
              "./usr/share/metainfo/io.github.velodeck.VelodeckLite.metainfo.xml",
              "./usr/share/doc/velodeck/copyright", "./usr/share/doc/velodeck/changelog.gz",
              "./usr/share/man/man1/velodeck.1.gz"]
    wanted += [f"./usr/share/icons/hicolor/{size}x{size}/apps/velodeck.png"
               for size in (16, 32, 48, 64, 128)]
    wanted += [f"./{INSTALLED_SKIN}/{name}" for name in SKIN_NAMES]
    missing = [path for path in wanted if f" {path}" not in contents and f" {path} ->" not in contents]
    report.check("it holds the program, its skin, the launcher, icons, metadata, licence, "
                 "changelog and manual page", not missing, "missing: " + ", ".join(missing))
    recommends = run(["dpkg-deb", "-f", deb, "Recommends"]).stdout
    report.check("it recommends the font that stands in for Arial",
                 "fonts-liberation2" in recommends, f"Recommends: {recommends.strip()}")
    return deb


def check_lintian(report, deb):
    result = run(["lintian", deb], timeout=600)
    faults = [line for line in result.stdout.splitlines() + result.stderr.splitlines()
              if line.startswith(("E:", "W:"))]
    report.check("lintian finds no error or warning in the package", not faults,
                 "\n".join(faults) or result.stderr[-2000:])


def unpack(report, deb, root):
    """The package's files under `root`, as dpkg would put them under /, without dpkg's database
    or root's rights."""
    result = run(["dpkg-deb", "-x", deb, root], timeout=300)
    report.check("the package unpacks into a root of its own", result.returncode == 0,
                 result.stdout[-2000:] + result.stderr[-2000:])
    return result.returncode == 0


def check_compose(report, root, folder):
    """What a software centre's catalogue makes of the package: the component must be kept,
    which takes an icon of 64 px or more among other things."""
    out = os.path.join(folder, "catalogue")
    result = run(["appstreamcli", "compose", "--no-net", "--origin=velodeck",
                  f"--result-root={out}", root], timeout=300)
    catalogues = glob.glob(os.path.join(out, "**", "*.xml.gz"), recursive=True)
    text = ""
    for catalogue in catalogues:
        text += gzip.open(catalogue, "rt").read()
    kept = f"<id>{COMPONENT_ID}</id>" in text and 'type="cached"' in text
    report.check("appstreamcli compose keeps the component, with its icon",
                 result.returncode == 0 and kept, result.stdout[-2000:] + result.stderr[-2000:])


def home_state(home):
    """Every file and folder under the home with its size and time of change."""
    state = {}
    for top, folders, files in os.walk(home):
        for name in folders + files:
            path = os.path.join(top, name)
            info = os.lstat(path)
            state[os.path.relpath(path, home)] = (info.st_size, info.st_mtime_ns)
    return state


def picture_pixels(path):
    data = run(["convert", path, "-depth", "8", "ppm:-"], text=False).stdout
    return parse_ppm(data)


def mean_difference(shot, x0, y0, picture):
    width, _, pixels = shot
    pw, ph, ppix = picture
    total = 0
    for y in range(ph):
        for x in range(pw):
            a = ((y0 + y) * width + x0 + x) * 3
            b = (y * pw + x) * 3
            total += sum(abs(pixels[a + c] - ppix[b + c]) for c in range(3))
    return total / (pw * ph * 3)


def changes(before, after, kept=()):
    """The paths added, removed or changed between two home states, but for those under `kept`
    and the folders that lead to them (made or touched only to hold them)."""
    def is_kept(path):
        return any(path == top or path.startswith(top + os.sep) or top.startswith(path + os.sep)
                   for top in kept)
    return sorted(path for path in set(before) | set(after)
                  if before.get(path) != after.get(path) and not is_kept(path))


# Written by fontconfig, not by the program, when the system's font caches are older than the
# fonts (as on a machine whose fonts were just installed); a cache, remade whenever it is gone.
FONT_CACHE = os.path.join(".cache", "fontconfig")


def start_player(report, session, desktop, program, check):
    """Starts the program and waits for its window; None, the program ended, where none shows."""
    player = Player(session, desktop, program)
    window = player.wait_for_window()
    report.check(check, window is not None, player.process.log_tail())
    if window is None:
        player.process.stop()
        return None
    return player


def first_start(report, session, desktop, program):
    """Starts the program once and ends it, so that what a first start leaves behind for good
    reason (fontconfig's cache) is there before the home is looked at; anything else it leaves
    is a fault."""
    home = session.env["HOME"]
    before = home_state(home)
    player = start_player(report, session, desktop, program, "the unpacked program shows its window")
    if player is None:
        return False
    player.click("exit")
    player.process.wait(5.0)
    changed = changes(before, home_state(home), kept=(FONT_CACHE,))
    report.check("its first start leaves the home as it was but for fontconfig's cache",
                 not changed, "changed: " + ", ".join(changed))
    return True


def try_installed_program(report, root, folder):
    track = make_tone(folder, "installed", 550, 6.0)
    with Session() as session:
        # The unpacked tree's bin/ comes first on the PATH, so the program is started by name as
        # a user starts it, and no velodeck installed on the machine is taken for it.
        bin_folder = os.path.join(root, INSTALLED_BIN)
        session.env["PATH"] = bin_folder + os.pathsep + session.env["PATH"]
        found = shutil.which(PACKAGE, path=session.env["PATH"])
        report.check("the unpacked program is the one on the PATH",
                     found == os.path.join(bin_folder, PACKAGE), f"found {found}")
        desktop = Desktop(session.env)
        if not first_start(report, session, desktop, PACKAGE):
            return
        recorder = session.start_recorder()
        home = session.env["HOME"]
        home_before = home_state(home)
        player = start_player(report, session, desktop, PACKAGE,
                              "the unpacked program shows its window again")
        if player is None:
            return
        skin = os.path.join(root, INSTALLED_SKIN)
        # Holding Remove down shows its pressed picture, read from the installed skin.
        x, y = player.screen_point("remove")
        desktop.move_pointer(x, y)
        desktop._run(["xdotool", "mousedown", "1"])
        time.sleep(0.3)
        shot = player.grab()
        desktop._run(["xdotool", "mouseup", "1"])
        pressed = picture_pixels(os.path.join(skin, "rem_over.jpg"))
        released = picture_pixels(os.path.join(skin, "rem_out.jpg"))
        over = mean_difference(shot, 60, 216, pressed)
        out = mean_difference(shot, 60, 216, released)
        report.check("a held button shows the pressed picture of the skin unpacked with it",
                     over < 8 and over < out,
                     f"difference {over:.1f} to pressed, {out:.1f} to released")

        problem = player.add_file(track.path)
        report.check("a file is added through the dialog", problem is None, problem or "")
        started = recorder.frames()
        player.click("play")
        time.sleep(3.0)
        recording = Recording(recorder.path)
        start = started / SAMPLE_RATE + 1.0
        level = recording.level_db(track.frequency, start, start + 1.5)
        report.check("the unpacked program plays", level > -40, f"tone at {level:.1f} dB")
        player.click("exit")
        status = player.process.wait(5.0)
        report.check("x ends it with status 0", status == 0, f"status {status}")
        changed = changes(home_before, home_state(home))
        report.check("the session leaves the user's home as it was (nothing stored between runs)",
                     not changed, "changed: " + ", ".join(changed))


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--build", required=True, help="the configured and built build folder")
    parser.add_argument("--source", required=True, help="the top of the source tree")
    args = parser.parse_args()
    raise_on_termination()
    report = Report()
    packages_before = packages_state()
    folder = tempfile.mkdtemp(prefix="velodeck-install-")
    try:
        check_desktop_files(report, args.source)
        deb = build_package(report, args.build)
        root = os.path.join(folder, "root")
        if deb:
            check_lintian(report, deb)
        if deb and unpack(report, deb, root):
            check_compose(report, root, folder)
            try_installed_program(report, root, folder)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    packages_after = packages_state()
    report.check("the machine's packages are as they were (dpkg -l velodeck)",
                 packages_after == packages_before,
                 f"before: {shown(packages_before)}; after: {shown(packages_after)}")
    print(f"{report.passed} passed, {report.failed} failed")
    return 0 if report.failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
