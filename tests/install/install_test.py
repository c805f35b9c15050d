#!/usr/bin/python3
"""The player as a user installs it: the launcher and the metadata validate, the Debian package
is built with its dependencies computed from the binary, lintian finds no error or warning in
it, and appstreamcli compose keeps its component; where this run may install packages, the
package installs and the installed program starts from the PATH, finds its installed skin,
plays, and leaves the user's home as it found it.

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
INSTALLED_PROGRAM = "/usr/bin/velodeck"
INSTALLED_SKIN = "/usr/share/velodeck/btns"
COMPONENT_ID = "io.github.velodeck.VelodeckLite"
SKIN_NAMES = [f"{stem}_{state}.jpg" for stem in ("add", "rem", "clr", "rev", "stop", "play", "ff")
              for state in ("over", "out")]


def run(argv, text=True, **kwargs):
    return subprocess.run(argv, capture_output=True, text=text, **kwargs)


def can_install():
    if os.geteuid() == 0:
        return []
    if shutil.which("sudo") and run(["sudo", "-n", "true"]).returncode == 0:
        return ["sudo", "-n"]
    return None


def check_desktop_files(report, source):
    desktop = os.path.join(source, "app", "desktop", "velodeck.desktop")
    result = run(["desktop-file-validate", desktop])
    report.check("the launcher validates", result.returncode == 0 and not result.stdout.strip(),
                 result.stdout + result.stderr)
    metainfo = os.path.join(source, "app", "desktop", "io.github.velodeck.VelodeckLite.metainfo.xml")
    result = run(["appstreamcli", "validate", "--no-net", metainfo])
    report.check("the AppStream metadata validates", result.returncode == 0,
                 result.stdout + result.stderr)


def build_package(report, build, folder):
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
    wanted += [f".{INSTALLED_SKIN}/{name}" for name in SKIN_NAMES]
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


def check_compose(report, deb, folder):
    """What a software centre's catalogue makes of the package: the component must be kept,
    which takes an icon of 64 px or more among other things."""
    root = os.path.join(folder, "unpacked")
    out = os.path.join(folder, "catalogue")
    run(["dpkg-deb", "-x", deb, root])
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


def try_installed_program(report, folder):
    track = make_tone(folder, "installed", 550, 6.0)
    with Session() as session:
        desktop = Desktop(session.env)
        recorder = session.start_recorder()
        home = session.env["HOME"]
        home_before = home_state(home)
        player = Player(session, desktop, INSTALLED_PROGRAM)
        window = player.wait_for_window()
        report.check("the installed program shows its window", window is not None,
                     player.process.log_tail())
        if window is None:
            return
        skin = INSTALLED_SKIN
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
        report.check("a held button shows the installed skin's pressed picture",
                     over < 8 and over < out, f"difference {over:.1f} to pressed, {out:.1f} to released")

        problem = player.add_file(track.path)
        report.check("a file is added through the dialog", problem is None, problem or "")
        started = recorder.frames()
        player.click("play")
        time.sleep(3.0)
        recording = Recording(recorder.path)
        start = started / SAMPLE_RATE + 1.0
        level = recording.level_db(track.frequency, start, start + 1.5)
        report.check("the installed program plays", level > -40, f"tone at {level:.1f} dB")
        player.click("exit")
        status = player.process.wait(5.0)
        report.check("x ends it with status 0", status == 0, f"status {status}")
        home_after = home_state(home)
        changed = sorted(path for path in set(home_before) | set(home_after)
                         if home_before.get(path) != home_after.get(path))
        report.check("the session leaves the user's home as it was (nothing stored between runs)",
                     not changed, "changed: " + ", ".join(changed))


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--build", required=True, help="the configured and built build folder")
    parser.add_argument("--source", required=True, help="the top of the source tree")
    args = parser.parse_args()
    raise_on_termination()
    report = Report()
    folder = tempfile.mkdtemp(prefix="velodeck-install-")
    as_root = can_install()
    was_installed = run(["dpkg-query", "-W", "-f=${Status}", PACKAGE]).stdout.startswith("install ok")
    installed_here = False
    try:
        check_desktop_files(report, args.source)
        deb = build_package(report, args.build, folder)
        if deb:
            check_lintian(report, deb)
            check_compose(report, deb, folder)
        if deb and as_root is None:
            report.note("not root and no password-less sudo: the package is not installed")
        elif deb:
            result = run(as_root + ["dpkg", "-i", deb], timeout=300)
            installed_here = result.returncode == 0 and not was_installed
            report.check("the package installs", result.returncode == 0,
                         result.stdout[-2000:] + result.stderr[-2000:])
            if result.returncode == 0:
                try_installed_program(report, folder)
    finally:
        if installed_here:
            run(as_root + ["dpkg", "-r", PACKAGE], timeout=300)
        shutil.rmtree(folder, ignore_errors=True)
    print(f"{report.passed} passed, {report.failed} failed")
    return 0 if report.failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
