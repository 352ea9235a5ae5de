#!/usr/bin/python3
# Presses the push button named argv[2] of the application named argv[1] twice through AT-SPI
# and prints, one a line, the "enabled" and "sensitive" state events that the push button named
# argv[3] sends meanwhile: "enabled 0", "sensitive 0", ... Waits up to 30 s for the application.
import sys
import time

import gi
gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib


def find(node, role, name):
    if node.get_role_name() == role and (node.get_name() or "") == name:
        return node
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is not None:
            found = find(child, role, name)
            if found is not None:
                return found
    return None


def application(wanted):
    deadline = time.time() + 30
    while time.time() < deadline:
        desktop = Atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(i)
            if app is not None and app.get_name() == wanted and app.get_child_count() > 0:
                return app
        time.sleep(0.3)
    return None


def press(button):
    action = button.get_action_iface()
    for i in range(action.get_n_actions()):
        if action.get_action_name(i) == "Press":
            action.do_action(i)
            return True
    return False


def main():
    app_name, switch_name, target_name = sys.argv[1:4]
    app = application(app_name)
    if app is None:
        print("no application %s on the accessibility bus" % app_name, file=sys.stderr)
        return 1
    switch = find(app, "push button", switch_name)
    target = find(app, "push button", target_name)
    if switch is None or target is None:
        print("no push buttons %s and %s" % (switch_name, target_name), file=sys.stderr)
        return 1

    seen = []

    def on_event(event):
        kind = event.type.split(":")[-1]
        if kind in ("enabled", "sensitive") and (event.source.get_name() or "") == target_name:
            seen.append("%s %d" % (kind, event.detail1))

    listener = Atspi.EventListener.new(on_event)
    listener.register("object:state-changed")

    loop = GLib.MainLoop()
    steps = [lambda: press(switch), lambda: press(switch)]

    def step():
        if steps:
            steps.pop(0)()
            return True
        loop.quit()
        return False

    # The application learns of the listener asynchronously: give it a moment first.
    GLib.timeout_add(1000, step)
    GLib.timeout_add(15000, loop.quit)
    loop.run()
    print("\n".join(seen))
    return 0


sys.exit(main())
