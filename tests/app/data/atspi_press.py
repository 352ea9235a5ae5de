#!/usr/bin/python3
# Presses the push button named argv[2] in the application named argv[1] on the AT-SPI bus, as
# a screen reader user would (its "Press" action); waits up to 30 s for the button. Exit
# status 0 once pressed, 1 when no such button showed up.
import sys
import time

import gi
gi.require_version("Atspi", "2.0")
from gi.repository import Atspi


def find(node, name):
    if node.get_role_name() == "push button" and node.get_name() == name:
        return node
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        found = find(child, name) if child is not None else None
        if found is not None:
            return found
    return None


def press(button):
    action = button.get_action_iface()
    if action is None:
        return False
    for i in range(action.get_n_actions()):
        if action.get_action_name(i) == "Press":
            return action.do_action(i)
    return False


def main():
    app_name, button_name = sys.argv[1:3]
    deadline = time.time() + 30
    while time.time() < deadline:
        desktop = Atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(i)
            if app is None or app.get_name() != app_name:
                continue
            button = find(app, button_name)
            if button is not None and press(button):
                return 0
        time.sleep(0.3)
    print("no push button %r in %s on the accessibility bus" % (button_name, app_name), file=sys.stderr)
    return 1


sys.exit(main())
