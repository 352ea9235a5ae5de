#!/usr/bin/python3
# One element of the application named argv[2], found by its name (argv[3]) among those showing,
# as a screen reader user or a sighted one meets it:
#   atspi_element.py focus APP NAME   gives it the keyboard focus through AT-SPI and waits until it
#                                     reports the focus
#   atspi_element.py place APP NAME   prints its extents on the screen: "x y width height"
#   atspi_element.py inside APP NAME  prints its extents within its window: "x y width height"
#                                     from the window's top left corner (what the toolkit
#                                     reports of a window's place on the screen may lag behind
#                                     the window manager; within the window it is exact)
#   atspi_element.py focused APP      prints the role and name of the element that has the focus
#                                     (the deepest), "role|name", once one has it
# Each waits up to 30 s; exit status 0 once done, 1 otherwise (the reason on stderr).
import os
import sys
import time

sys.dont_write_bytecode = True  # no cache files in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from atspi_common import Atspi, app_named, has, name, nodes, role, safe  # noqa: E402


def showing(app, wanted):
    for n in nodes(app):
        if name(n) == wanted and has(n, Atspi.StateType.SHOWING):
            return n
    return None


def focused(app):
    # The deepest: a window or dialog that holds the focus reports it too.
    found = None
    for n in nodes(app):
        if has(n, Atspi.StateType.FOCUSED) and has(n, Atspi.StateType.SHOWING):
            found = n
    return found


def main():
    what, wanted_app = sys.argv[1], sys.argv[2]
    wanted = sys.argv[3] if len(sys.argv) > 3 else ""
    deadline = time.time() + 30
    while time.time() < deadline:
        app = app_named(wanted_app)
        if app is not None:
            if what == "focused":
                n = focused(app)
                if n is not None:
                    print("%s|%s" % (role(n), name(n)))
                    return 0
            else:
                n = showing(app, wanted)
                component = safe(n.get_component_iface, None) if n is not None else None
                if component is not None and what in ("place", "inside"):
                    box = safe(lambda: component.get_extents(Atspi.CoordType.SCREEN), None)
                    origin = (0, 0)
                    if what == "inside":
                        window = n
                        while window is not None and role(window) not in ("frame", "window"):
                            window = safe(window.get_parent, None)
                        frame = safe(window.get_component_iface, None) if window is not None else None
                        corner = safe(lambda: frame.get_extents(Atspi.CoordType.SCREEN), None) if frame else None
                        origin = (corner.x, corner.y) if corner is not None else None
                    if box is not None and box.width > 0 and box.height > 0 and origin is not None:
                        print("%d %d %d %d" % (box.x - origin[0], box.y - origin[1], box.width, box.height))
                        return 0
                elif component is not None and what == "focus":
                    if has(n, Atspi.StateType.FOCUSED):
                        return 0
                    safe(component.grab_focus, False)
        time.sleep(0.2)
    print("%s: nothing named %r in %s" % (what, wanted, wanted_app), file=sys.stderr)
    return 1


sys.exit(main())
