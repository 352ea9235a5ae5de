#!/usr/bin/python3
# Presses controls of the application named argv[1] through AT-SPI, as a screen reader user
# would: for each further argument, in order, waits (up to 30 s) for an element of that name
# with an action and runs its press action (its first one when none is called so). Prints "pressed NAME" for each; exit status 1 when
# one never showed.
import os
import sys
import time

sys.dont_write_bytecode = True  # no cache files in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from atspi_common import app_named  # noqa: E402


def find(node, name):
    try:
        if node.get_name() == name and node.get_action_iface() is not None \
                and node.get_action_iface().get_n_actions() > 0:
            return node
    except Exception:
        return None
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is not None:
            found = find(child, name)
            if found is not None:
                return found
    return None


def main():
    wanted = sys.argv[1]
    for name in sys.argv[2:]:
        deadline = time.time() + 30
        pressed = False
        while time.time() < deadline and not pressed:
            app = app_named(wanted)
            target = find(app, name) if app is not None else None
            if target is not None:
                action = target.get_action_iface()
                names = [action.get_action_name(i).lower() for i in range(action.get_n_actions())]
                index = next((i for i, n in enumerate(names) if n in ("press", "click")), 0)
                action.do_action(index)
                print("pressed %s" % name, flush=True)
                pressed = True
            else:
                time.sleep(0.2)
        if not pressed:
            print("no element %s with an action in %s" % (name, wanted), file=sys.stderr)
            return 1
    return 0


sys.exit(main())
