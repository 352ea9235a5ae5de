#!/usr/bin/python3
# Walks the running program's main window with the keyboard alone, as a user without a mouse:
# on each page, Tab is pressed until the focus comes back to where it started, and every
# control the focus reaches is read on the accessibility bus as a screen reader reads it. A
# list (an element of role "list") is one stop of the Tab order: where Tab lands in one, Home
# goes to its first row and Down through its rows to the last, each row's control read as
# Tab's are (the list's description says where the focus is, "Row K of N"), then Tab goes on.
#
#   keyboard_walk.py APPLICATION STEP ... [--rows LIST=COUNT ...]
#
# A STEP names a page: "Tab" (a sidebar tab), "Tab/Section" (then one of the page's own tabs)
# or "Tab>Button" (then a button that opens a screen, e.g. "Meetings>All meetings"). The page
# is chosen through AT-SPI; the walk on it is keys only, at a person's pace (atspi_common.key).
# `--rows` gives how many rows the list of that name holds: the walk presses Down COUNT - 1
# times in it. A list met without its count is a fault (its rows could not be told reached).
#
# Prints one line per control reached, "focus|STEP|ROLE|NAME|X,Y,W,H", one line per list walked,
# "rows|STEP|LIST|REACHED", and one line per fault, "fault|STEP|ROLE|NAME|WHAT": a control
# without a name, one not showing, one outside the window's visible area or its list's, a Tab
# that does not move the focus, a Down that does not reach the next row, a list whose rows were
# not all reached (or never reached at all). Exit status 0 when every page was walked round
# (faults or not), 1 when a page could not be chosen or the program left.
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


def list_of(node):
    """The list the element is a row's control of (the nearest element of role "list" above
    it), or None."""
    current = safe(node.get_parent, None)
    for _ in range(60):
        if current is None:
            return None
        if role(current) == "list":
            return current
        current = safe(current.get_parent, None)
    return None


def read(step, window, current):
    """Prints the focused control and its faults: unnamed, not showing, outside the window's
    visible area or outside its list's."""
    r, n, box = role(current), name(current), bounds(current)
    print("focus|%s|%s|%s|%s" % (step, r, n, ",".join(str(v) for v in box or ())), flush=True)
    faults = []
    if not n.strip():
        faults.append("no name")
    if not has(current, Atspi.StateType.SHOWING) or not has(current, Atspi.StateType.VISIBLE):
        faults.append("not showing")
    if box is None or box[2] <= 0 or box[3] <= 0:
        faults.append("no size")
    else:
        areas = [("the window's", visible_area(window))]
        holder = list_of(current)
        if holder is not None and bounds(holder):
            areas.append(("its list's", visible_area(holder)))
        for what, (left, top, right, bottom) in areas:
            if box[0] < left - 1 or box[1] < top - 1 or box[0] + box[2] > right + 1 or box[1] + box[3] > bottom + 1:
                faults.append("outside %s visible area %s" % (what, (left, top, right - left, bottom - top)))
    for fault in faults:
        print("fault|%s|%s|%s|%s" % (step, r, n, fault), flush=True)


def position(holder):
    """Where the list says the focus is: its description "Row K of N" gives (K, N), "N rows"
    (None, N); (None, None) when it says neither."""
    words = safe(holder.get_description, "").split()
    if len(words) == 4 and words[0] == "Row" and words[2] == "of" and words[1].isdigit() and words[3].isdigit():
        return int(words[1]), int(words[3])
    if len(words) == 2 and words[0].isdigit() and words[1] in ("row", "rows"):
        return None, int(words[0])
    return None, None


def walk_rows(step, window, holder, current, count, watch):
    """From the first row of the list to its last (COUNT rows in all), Home first when Tab
    landed further down and Down from row to row: each row's control is read, and where the
    list says the focus is must be that row. Returns the control the walk ends on."""
    at, size = position(holder)
    if size is not None and size != count:
        print("fault|%s|list|%s|it says it holds %d rows, not %d" % (step, name(holder), size, count), flush=True)
    if at is not None and at > 1:
        watch.pump()
        watch.latest = None
        key("Home")
        moved = watch.moved_from(window, current)
        if moved is None or position(holder)[0] != 1:
            print("fault|%s|%s|%s|Home does not go to the first row" % (step, role(current), name(current)), flush=True)
        else:
            current = moved
            read(step, window, current)
    reached = 1
    for _ in range(count - 1):
        watch.pump()
        watch.latest = None
        key("Down")
        moved = watch.moved_from(window, current)
        if moved is None:
            print("fault|%s|%s|%s|Down does not move on from row %d" % (step, role(current), name(current), reached),
                  flush=True)
            break
        if list_of(moved) != holder:
            print("fault|%s|%s|%s|Down left the list at row %d" % (step, role(moved), name(moved), reached), flush=True)
            current = moved
            break
        current = moved
        reached += 1
        read(step, window, current)
        at = position(holder)[0]
        if at is not None and at != reached:
            print("fault|%s|%s|%s|the list says row %d where the walk counts %d" % (step, role(current), name(current),
                                                                                    at, reached), flush=True)
    print("rows|%s|%s|%d" % (step, name(holder), reached), flush=True)
    if reached < count:
        print("fault|%s|list|%s|%d of its %d rows reached" % (step, name(holder), reached, count), flush=True)
    return current


def main():
    arguments = sys.argv[1:]
    counts = {}
    while "--rows" in arguments:
        at = arguments.index("--rows")
        list_name, _, count = arguments[at + 1].rpartition("=")
        counts[list_name] = int(count)
        del arguments[at:at + 2]
    application, steps = arguments[0], arguments[1:]
    watch = FocusWatch()
    walked_names = set()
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
        walked = []
        for _ in range(MAX_TABS):
            read(step, window, current)
            holder = list_of(current)
            if holder is not None and holder not in walked:
                walked.append(holder)
                walked_names.add(name(holder))
                if name(holder) in counts:
                    current = walk_rows(step, window, holder, current, counts[name(holder)], watch)
                else:
                    print("fault|%s|list|%s|a list whose number of rows the walk was not given" % (step, name(holder)),
                          flush=True)
            r, n = role(current), name(current)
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
    for list_name in sorted(set(counts) - walked_names):
        print("fault|%s|list|%s|never reached by Tab" % (" ".join(steps), list_name), flush=True)
    return 0


sys.exit(main())
