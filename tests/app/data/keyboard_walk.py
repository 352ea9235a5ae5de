#!/usr/bin/python3
# Walks the running program's main window with the keyboard alone, as a user without a mouse:
# on each page, Tab is pressed until the focus comes back to where it started, and every
# control the focus reaches is read on the accessibility bus as a screen reader reads it.
#
#   keyboard_walk.py APPLICATION STEP ...
#
# A STEP names a page: "Tab" (a sidebar tab), "Tab/Section" (then one of the page's own tabs)
# or "Tab>Button" (then a button that opens a screen, e.g. "Meetings>All meetings"). The page
# is chosen through AT-SPI; the walk on it is keys only, at a person's pace (atspi_common.key).
#
# Prints one line per control reached, "focus|STEP|ROLE|NAME|X,Y,W,H", and one line per fault,
# "fault|STEP|ROLE|NAME|WHAT": a control without a name, one not showing, one outside the
# window's visible area, or a Tab that does not move the focus. Exit status 0 when every page
# was walked round (faults or not), 1 when a page could not be chosen or the program left.
import os
import sys
import time

sys.dont_write_bytecode = True  # no cache files in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from atspi_common import Atspi, app_named, bounds, has, key, name, nodes, role, safe, wait_for  # noqa: E402
from gi.repository import GLib  # noqa: E402

# More presses than any page has controls: a walk that never comes round is a fault itself.
MAX_TABS = 150


def main_window(app):
    for i in range(safe(app.get_child_count, 0)):
        child = safe(lambda: app.get_child_at_index(i), None)
        if child is not None and role(child) in ("frame", "window") and name(child) == "Orvella" \
                and has(child, Atspi.StateType.SHOWING):
            return child
    return None


def focused_in_tree(window):
    # The deepest focused element: Qt marks the focus scope's chain on the way down.
    found = None
    for n in nodes(window):
        if n is not window and has(n, Atspi.StateType.FOCUSED):
            found = n
    return found


class FocusWatch:
    """The element the keyboard focus moved to, as the program announces it on the bus; a
    reading of the whole tree stands in every few seconds in case an announcement is missed."""

    def __init__(self):
        self.latest = None
        self.listener = Atspi.EventListener.new(self._heard)
        self.listener.register("object:state-changed:focused")

    def _heard(self, event):
        if event.detail1 == 1 and role(event.source) not in ("frame", "window"):
            self.latest = event.source

    def pump(self):
        context = GLib.MainContext.default()
        while context.pending():
            context.iteration(False)

    def moved_from(self, window, before, bound=30):
        """The element focused next, other than `before`; None when none within `bound` s."""
        deadline = time.time() + bound
        next_reading = time.time() + 5
        while time.time() < deadline:
            self.pump()
            if self.latest is not None and self.latest != before and has(self.latest, Atspi.StateType.FOCUSED):
                return self.latest
            if time.time() >= next_reading:
                found = focused_in_tree(window)
                if found is not None and found != before:
                    return found
                next_reading = time.time() + 5
            time.sleep(0.02)
        return None


def press_named(window, wanted_roles, label):
    for n in nodes(window):
        if (wanted_roles is None or role(n) in wanted_roles) and name(n) == label:
            action = n.get_action_iface()
            for i in range(action.get_n_actions() if action is not None else 0):
                if action.get_action_name(i).lower() in ("press", "click"):
                    action.do_action(i)
                    return True
    return False


def choose(app, step):
    tab, sep, rest = step.partition("/")
    if not sep:
        tab, sep, rest = step.partition(">")
    window = main_window(app)
    if window is None or not press_named(window, ("page tab",), tab):
        print("no page tab %r" % tab, file=sys.stderr)
        return False
    if rest:
        roles = ("page tab",) if sep == "/" else None
        if not wait_for(lambda: press_named(main_window(app), roles, rest)):
            print("no %r on %r" % (rest, tab), file=sys.stderr)
            return False
    return True


def visible_area(window):
    x, y, w, h = bounds(window)
    return x, y, x + w, y + h


def main():
    application, steps = sys.argv[1], sys.argv[2:]
    watch = FocusWatch()
    app = wait_for(lambda: app_named(application))
    if app is None or wait_for(lambda: main_window(app)) is None:
        print("no main window of %s on the bus" % application, file=sys.stderr)
        return 1
    for step in steps:
        if not choose(app, step):
            return 1
        window = wait_for(lambda: main_window(app))
        if window is None:
            print("lost: the main window after %s" % step)
            return 1
        # The walk starts where the focus is once the page is shown (libatspi hands out one
        # object per element, so the same element compares equal).
        start = focused_in_tree(window)
        if start is None:
            key("Tab")
            start = watch.moved_from(window, None)
        if start is None:
            print("fault|%s|||no control has the focus" % step, flush=True)
            continue
        current = start
        for _ in range(MAX_TABS):
            left, top, right, bottom = visible_area(window)
            r, n, box = role(current), name(current), bounds(current)
            print("focus|%s|%s|%s|%s" % (step, r, n, ",".join(str(v) for v in box or ())), flush=True)
            faults = []
            if not n.strip():
                faults.append("no name")
            if not has(current, Atspi.StateType.SHOWING) or not has(current, Atspi.StateType.VISIBLE):
                faults.append("not showing")
            if box is None or box[2] <= 0 or box[3] <= 0:
                faults.append("no size")
            elif box[0] < left - 1 or box[1] < top - 1 or box[0] + box[2] > right + 1 or box[1] + box[3] > bottom + 1:
                faults.append("outside the window's visible area %s" % ((left, top, right - left, bottom - top),))
            for fault in faults:
                print("fault|%s|%s|%s|%s" % (step, r, n, fault), flush=True)
            watch.pump()
            watch.latest = None
            key("Tab")
            moved = watch.moved_from(window, current)
            if moved is None:
                print("fault|%s|%s|%s|Tab does not move the focus on" % (step, r, n), flush=True)
                break
            current = moved
            if current == start:
                break
        else:
            print("fault|%s|||Tab never comes round in %d presses" % (step, MAX_TABS), flush=True)
        if app_named(application) is None:
            print("lost: after %s" % step)
            return 1
    return 0


sys.exit(main())
