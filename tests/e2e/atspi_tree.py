#!/usr/bin/python3
"""Prints, as JSON, what a screen reader finds of one program through the AT-SPI tree: every
accessible object under the application named on the command line, with its role, name,
description and actions. Run with the session's environment (its bus and display)."""

import json
import sys
import warnings

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

# A window of a few dozen controls; anything deeper or wider is not this program.
MOST_OBJECTS = 2000


# The action calls are the ones Debian 12's bindings offer; their newer names are not there yet.
warnings.simplefilter("ignore", DeprecationWarning)


def describe(accessible):
    actions = []
    try:
        action = accessible.get_action_iface()
        if action is not None:
            actions = [action.get_action_name(i) for i in range(action.get_n_actions())]
    except gi.repository.GLib.Error:
        pass
    return {"role": accessible.get_role_name(), "name": accessible.get_name() or "",
            "description": accessible.get_description() or "", "actions": actions}


def main():
    wanted = sys.argv[1]
    desktop = Atspi.get_desktop(0)
    found = []
    for index in range(desktop.get_child_count()):
        application = desktop.get_child_at_index(index)
        if application is None or application.get_name() != wanted:
            continue
        # Depth first, each object's children in their own order, so rows read top to bottom.
        pending = [application]
        while pending and len(found) < MOST_OBJECTS:
            accessible = pending.pop()
            found.append(describe(accessible))
            children = [accessible.get_child_at_index(i)
                        for i in range(accessible.get_child_count())]
            pending.extend(child for child in reversed(children) if child is not None)
    json.dump(found, sys.stdout)
    return 0 if found else 1


if __name__ == "__main__":
    sys.exit(main())
