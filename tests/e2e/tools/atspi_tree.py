#!/usr/bin/python3
"""Prints the accessibility tree of one running program as JSON lines, as a screen reader
reads it over AT-SPI: one line per object with its role, name, states and object attributes.

Usage: atspi_tree.py PID   (run with the program's DBUS_SESSION_BUS_ADDRESS)
Exit status 2 when no application with that process id is on the accessibility bus.
"""
import json
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

k_max_depth = 60


def describe(node, depth):
    try:
        states = node.get_state_set().get_states()
        attributes = node.get_attributes() or {}
        return {
            "depth": depth,
            "role": node.get_role_name(),
            "name": node.get_name() or "",
            "states": sorted(Atspi.StateType(s).value_nick for s in states),
            "attributes": dict(attributes),
        }
    except Exception as error:  # an object gone while walking: say so, keep walking
        return {"depth": depth, "error": str(error)}


def walk(node, depth, out):
    out.append(describe(node, depth))
    if depth >= k_max_depth:
        return
    try:
        count = node.get_child_count()
    except Exception:
        return
    for i in range(count):
        try:
            child = node.get_child_at_index(i)
        except Exception:
            continue
        if child is not None:
            walk(child, depth + 1, out)


def main():
    pid = int(sys.argv[1])
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and app.get_process_id() == pid:
            out = []
            walk(app, 0, out)
            for line in out:
                print(json.dumps(line))
            return 0
    print(f"no application with process id {pid} on the accessibility bus", file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main())
