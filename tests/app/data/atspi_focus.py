#!/usr/bin/python3
# Gives the keyboard focus to a text field of the application named argv[1], as a screen reader
# user moves to it: waits (up to 30 s) for an element named argv[2] that takes text, focuses it
# through AT-SPI and waits until it reports the focus. Exit status 0 once it has it, 1 otherwise.
import os
import sys
import time

sys.dont_write_bytecode = True  # no cache files in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from atspi_common import Atspi, app_named, has, name, nodes, safe  # noqa: E402


def field(app, wanted):
    for n in nodes(app):
        # Below the fold counts too: a field that takes the focus scrolls into view.
        if name(n) == wanted and safe(n.get_text_iface, None) is not None:
            return n
    return None


def main():
    wanted_app, wanted = sys.argv[1], sys.argv[2]
    deadline = time.time() + 30
    while time.time() < deadline:
        app = app_named(wanted_app)
        target = field(app, wanted) if app is not None else None
        if target is not None:
            if has(target, Atspi.StateType.FOCUSED):
                return 0
            component = safe(target.get_component_iface, None)
            if component is not None:
                safe(component.grab_focus, False)
        time.sleep(0.2)
    print("no text field %s took the focus in %s" % (wanted, wanted_app), file=sys.stderr)
    return 1


sys.exit(main())
