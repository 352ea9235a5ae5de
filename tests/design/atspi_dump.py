#!/usr/bin/python3
# Prints the accessible tree of the application named argv[1] as it reaches the AT-SPI bus:
# one line per element, "role|name|state,state|action,action", indented by depth. Waits up
# to 30 s for the application to register.
import sys
import time

import gi
gi.require_version("Atspi", "2.0")
from gi.repository import Atspi

STATES = {
    "enabled": Atspi.StateType.ENABLED,
    "sensitive": Atspi.StateType.SENSITIVE,
    "focusable": Atspi.StateType.FOCUSABLE,
    "focused": Atspi.StateType.FOCUSED,
}


def dump(node, depth, out):
    states = node.get_state_set()
    names = [n for n, s in STATES.items() if states.contains(s)]
    actions = []
    try:
        action = node.get_action_iface()
        if action is not None:
            actions = [action.get_action_name(i) for i in range(action.get_n_actions())]
    except Exception:
        pass
    out.append("%s%s|%s|%s|%s" % ("  " * depth, node.get_role_name(), node.get_name() or "",
                                  ",".join(names), ",".join(actions)))
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is not None:
            dump(child, depth + 1, out)


def main():
    wanted = sys.argv[1]
    deadline = time.time() + 30
    while time.time() < deadline:
        desktop = Atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(i)
            if app is not None and app.get_name() == wanted and app.get_child_count() > 0:
                out = []
                dump(app, 0, out)
                if any("push button" in line for line in out):
                    print("\n".join(out))
                    return 0
        time.sleep(0.3)
    print("no application %s on the accessibility bus" % wanted, file=sys.stderr)
    return 1


sys.exit(main())
