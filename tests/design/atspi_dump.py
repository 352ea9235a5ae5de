#!/usr/bin/python3
# Prints the accessible tree of the application named argv[1] as it reaches the AT-SPI bus:
# one line per element, "role|name|state,state|action,action", indented by depth. Waits for
# the application to register with its controls as long as that takes (an application starting
# on a busy machine took over 30 s): the caller bounds the wait.
import os
import sys
import time

sys.dont_write_bytecode = True  # no cache files in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from atspi_common import Atspi, app_named  # noqa: E402 (and its bound on a call: an application's late answer)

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
    while True:
        app = app_named(wanted)
        if app is not None and app.get_child_count() > 0:
            out = []
            dump(app, 0, out)
            if any("push button" in line for line in out):
                print("\n".join(out))
                return 0
        time.sleep(0.3)


sys.exit(main())
