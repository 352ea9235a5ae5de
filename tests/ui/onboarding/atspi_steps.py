#!/usr/bin/python3
# Prints every element of the application named argv[1] on the AT-SPI bus as
# "role|name|states|value" (states: the sorted subset of enabled, focusable, focused, checked;
# value: the current value of a Value interface, else empty), one a line, once the tree holds
# an element whose name is argv[2]. Waits up to 30 s.
import sys
import time

import gi
gi.require_version("Atspi", "2.0")
from gi.repository import Atspi

STATES = [("checked", Atspi.StateType.CHECKED), ("enabled", Atspi.StateType.ENABLED),
          ("focusable", Atspi.StateType.FOCUSABLE), ("focused", Atspi.StateType.FOCUSED)]


def dump(node, out):
    state_set = node.get_state_set()
    states = ",".join(name for name, state in STATES if state_set.contains(state))
    value = ""
    try:
        iface = node.get_value_iface()
        if iface is not None:
            value = "%g" % iface.get_current_value()
    except Exception as error:
        value = "error: %s" % error  # shown in the failing line
    out.append("%s|%s|%s|%s" % (node.get_role_name(), node.get_name() or "", states, value))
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
