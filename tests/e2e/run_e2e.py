#!/usr/bin/python3
"""Runs the built player as a user would: in its own X server, clicked and typed at through real
X input, its sound recorded from a null sink of its own sound server, and checks what it shows
and what it plays.

Three scenarios, each on a fresh program:
  automix    the window; three tracks added through the open-file dialog, a short cross-fade
             typed, Play, and the whole playlist mixed through to its end; Play again; "x".
  transport  the master slider from the keyboard; the clamped cross-fade; Stop, Next (also
             double-clicked), Previous, Remove and Clear while playing; "x".
  unplayable a tone, a missing file, random bytes named .mp3 and a tone: one ordinary
             cross-fade between the tones, tooltips on the entries passed over; "x".
  desktop    files from the command line, a second start handing its file over, and the
             desktop's media controls over MPRIS on a session bus of the run's own.

Prints one line per check and "N passed, N failed" at the end; exits non-zero on any failure.
"""

import argparse
import os
import sys
import time
import traceback

# The suite runs from the source tree: leave no compiled modules there.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools",
                                "python"))

import harness  # noqa: E402
from checks import Report, ScenarioAborted  # noqa: E402
from session_processes import (SetupError, hog_every_core, raise_on_termination,  # noqa: E402
                               stop_hogs)
from scenario_automix import run_automix  # noqa: E402
from scenario_desktop import run_desktop  # noqa: E402
from scenario_transport import run_transport  # noqa: E402
from scenario_unplayable import run_unplayable  # noqa: E402


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--program", required=True, help="the built velodeck executable")
    parser.add_argument("--screenshot", help="where to save a PNG of the window while playing")
    parser.add_argument("--scenario",
                        choices=["automix", "transport", "unplayable", "desktop", "all"],
                        default="all")
    parser.add_argument("--keep", action="store_true",
                        help="keep the run's folder (logs, media, recording) for a look")
    parser.add_argument("--server", choices=["pulseaudio", "pipewire"], default="pulseaudio",
                        help="the sound server the program plays to")
    parser.add_argument("--load", action="store_true",
                        help="keep every core busy with a CPU hog at normal priority meanwhile")
    args = parser.parse_args()
    raise_on_termination()
    harness.SOUND_SERVER = args.server
    hogs = hog_every_core() if args.load else []

    report = Report()
    program = os.path.abspath(args.program)
    started = time.monotonic()
    scenarios = (["automix", "transport", "unplayable", "desktop"] if args.scenario == "all"
                 else [args.scenario])
    if not os.access(program, os.X_OK):
        report.check("the program exists", False, f"{program} is not an executable file")
        scenarios = []
    for scenario in scenarios:
        print(f"== {scenario}", flush=True)
        try:
            if scenario == "automix":
                run_automix(report, program, args.screenshot, args.keep)
            elif scenario == "desktop":
                run_desktop(report, program, args.keep)
            elif scenario == "transport":
                run_transport(report, program, args.keep)
            else:
                run_unplayable(report, program, args.keep)
        except ScenarioAborted:
            report.note(f"{scenario}: stopped after the failure above")
        except SetupError as error:
            report.check(f"{scenario}: the servers start", False, str(error))
        except Exception:  # a fault of the run itself: report it and go on with the next
            report.check(f"{scenario}: the run goes through", False, traceback.format_exc())
    stop_hogs(hogs)
    print(f"{report.passed} passed, {report.failed} failed "
          f"({time.monotonic() - started:.0f} s)"
          + (f", {len(hogs)} cores kept busy" if hogs else "")
          + ("" if args.server == "pulseaudio" else f", on {args.server}"), flush=True)
    return 1 if report.failed or report.passed == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
