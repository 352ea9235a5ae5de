#!/usr/bin/python3
# Prints every element of the application named argv[1] on the AT-SPI bus as
# "role|name|states", one a line, where states is a comma-separated subset of
# focused, selected, checked, checkable, focusable; once the tree holds an element named argv[2].
# Waits up to 30 s.
import sys
import time

import gi
gi.require_version("Atspi", "2.0")
from gi.repository import Atspi

STATES = [("focused", Atspi.StateType.FOCUSED), ("selected", Atspi.StateType.SELECTED),
          ("checked", Atspi.StateType.CHECKED), ("checkable", Atspi.StateType.CHECKABLE),
          ("focusable", Atspi.StateType.FOCUSABLE)]


def dump(node, out):
    state_set = node.get_state_set()
    states = ",".join(name for name, state in STATES if state_set.contains(state))
    out.append("%s|%s|%s" % (node.get_role_name(), node.get_name() or "", states))
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is not None:
            dump(child, out)


def main():
    wanted, needle = sys.argv[1], sys.argv[2]
    deadline = time.time() + 30
    out = []
    while time.time() < deadline:
        desktop = Atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(i)
            if app is not None and app.get_name() == wanted:
                out = []
                dump(app, out)
                if any(line.split("|")[1] == needle for line in out):
                    print("\n".join(out))
                    return 0
        time.sleep(0.3)
    print("\n".join(out))
    print("no element named %r in %s on the accessibility bus" % (needle, wanted), file=sys.stderr)
    return 1


sys.exit(main())
