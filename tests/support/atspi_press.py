#!/usr/bin/python3
# Presses controls of the application named APPLICATION through AT-SPI, as a screen reader user
# would.
#
#   atspi_press.py APPLICATION NAME...
#       For each NAME, in order, waits (up to 30 s) for an element of that name with an action
#       and runs its press action (its first one when none is called so). Prints "pressed NAME"
#       for each; exit status 1 when one never showed.
#
#   atspi_press.py --every APPLICATION PLAN
#       Presses every control of every screen PLAN (JSON) names and checks that each press did
#       what a click does: something a user notices changed. See press_every below.
#
#   atspi_press.py --reach APPLICATION PLAN
#       The same walk with the mouse: each control is scrolled into sight with the wheel, must
#       lie whole inside everything that holds it on the bus (its card, list and window) and on
#       the screen, and is clicked at its centre (xdotool), which must have an effect as its
#       press does; every other element of a screen (texts, rows, chips) must lie across inside
#       what holds it. A way out of reach prints "fault|SCREEN|ROLE|NAME|click|..." (or
#       "...|reach|..." for an element that is no control); so does a click that changed the
#       screen and left the keyboard focus on nothing that shows.
import json
import os
import re
import subprocess
import sys
import time

import gi

sys.dont_write_bytecode = True  # no cache files in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from atspi_common import (Atspi, Events, action_names, app_named, bounds, chord, do, extents, key,  # noqa: E402
                          name, nodes, press, role, safe, type_text, wait_for)


def press_names(wanted, labels):
    for label in labels:
        deadline = time.time() + 30
        pressed = False
        while time.time() < deadline and not pressed:
            app = app_named(wanted)
            target = next((n for n in nodes(app) if name(n) == label and action_names(n)), None) \
                if app is not None else None
            if target is not None and (press(target, ("press", "click")) or do(target, action_names(target)[0])):
                print("pressed %s" % label, flush=True)
                pressed = True
            else:
                time.sleep(0.2)
        if not pressed:
            print("no element %s with an action in %s" % (label, wanted), file=sys.stderr)
            return 1
    return 0


# --every ------------------------------------------------------------------------------------
#
# PLAN is a JSON object:
#   {"screens": [SCREEN, ...],
#    "opened": FILE,          # optional: what the program handed the desktop to open (a browser,
#                             # a settings panel), one line each; a new line is an effect
#    "files": [FILE, ...],    # optional: files the program writes (its settings); a change is
#                             # an effect
#    "close": [NAME, ...],    # controls that close a window or sheet a press opened
#    "lasting": [NAME, ...],  # windows a press opens that stay (a recording's pill)
#    "pictures": FOLDER,      # optional: a picture of the screen as each screen comes up,
#                             # FOLDER/<screen name, "/" as "-">.png
#    "look": [NAME, ...],     # optional, in a reach walk: controls measured but not clicked
#                             # (they would end the program or its session); "reached|..."
#    "skip": [NAME, ...]}     # controls pressed on no screen (quit: the plan's end)
# and each SCREEN:
#   {"name": "Settings/Writing",        # printed with each line
#    "window": "Orvella",               # the window whose controls are pressed
#    "enter": ["page tab:Settings", "page tab:Writing"],
#                                       # pressed in order to bring the screen up (ROLE:NAME or
#                                       # NAME; a NAME ending in "*" is the start of one), again
#                                       # whenever a press left it; a tab or choice
#                                       # already chosen is not pressed (unless it ends in "!")
#    "back": [ROLE:NAME, ...],          # optional: pressed first, when showing, to come back
#                                       # from where a press led (a "Back" button)
#    "anchor": ROLE:NAME,               # optional: an element only this screen shows
#    "within": "dialog:Edit profile",   # optional: only the controls inside this element
#    "skip": [NAME, ...],               # optional: controls not pressed here ("*": all but the
#                                       # last ones)
#    "last": [NAME, ...],               # optional: pressed after every other control, in this
#                                       # order, each once (they leave the screen for good)
#    "volatile": [PATTERN, ...],        # optional: elements whose name matches one of these
#                                       # regular expressions change by themselves (a clock)
#    "rows": [ROLE:NAME-START, ...],    # optional: rows of a list, of which two are pressed
#    "fill": [[ROLE:NAME, TEXT], ...],  # optional: typed into these fields once they show
#    "first": [ROLE:NAME, ...],         # optional: pressed before the other controls, in order
#    "choices_act": true,               # optional: a choice made again acts too (a card that
#                                       # moves on): chosen ones are pressed, none is set back,
#                                       # and each press must leave the screen
#    "scroll": [ROLE:NAME-START, ...]}  # optional: rows of lists that scroll (see below)
#
# On each screen every control (an element that is showing and enabled with a Press, Toggle or
# Click action, or a text field that takes the focus) is pressed with its first action and, when
# that is another, its Press or Toggle action. A control already pressed on an earlier screen
# (the same element, as the sidebar's tabs are on every page) is not pressed again; a radio button or page tab already chosen
# is not pressed (a click on it changes nothing), and after its first action it is set back
# before its second. After each press the walk waits (up to 15 s) until something a user notices
# changed: an element came, went, or changed its name, text, checked, selected, focused,
# expanded or enabled state, in any window of the program; an alert came; the clipboard changed;
# the program handed the desktop something to open; or the program left. A change the program
# told the bus of from the press on counts too (a state, a child, a name, a text or a window; see
# Events in atspi_common.py), once the program is calm and a picture still shows none: it came and
# went between two pictures ("told ..."). The focus moving is not heard so (a click gives a
# control the focus whatever it then does), nor is what was under way before the press: a press
# waits until the program has been calm a moment. Then what the press
# opened is closed again: a drop-down's list by choosing its next entry (a press on that entry,
# which must have its effect too), any other popup with Escape, a new window with Escape or one
# of the "close" controls; and the screen is entered again when it was left.
#
# Each list of the "scroll" entry is scrolled, after the screen's other controls, with the mouse
# wheel over its rows, well down and a little back up, as a user looks for a row; once it stands
# still its rows (those of the entry's role and name start, made and kept by the list) must be
# on the bus in the order the screen shows them, top to bottom, then left to right: a screen
# reader reads them in that order. Prints "scrolled|SCREEN|ROLE:NAME-START|ROWS" or a fault.
#
# Prints one line per press, "pressed|SCREEN|ROLE|NAME|ACTION|WHAT CHANGED", per fault,
# "fault|SCREEN|ROLE|NAME|ACTION|WHAT", and "note|SCREEN|ROLE|NAME|close|WHAT" for a window a
# press opened that the walk closed with Alt+F4 (its close control did nothing, or it had none); a control that went away before its turn (a row an
# earlier press deleted, a control of a screen on its way out) prints "gone|SCREEN|ROLE|NAME".
# Exit status 0 when every screen was walked (faults or not), 1 when a screen could not be
# entered or the program left before its last press.

CONTROL_ACTIONS = ("press", "toggle", "click")
TEXT_ROLES = ("text", "entry", "password text")
CHOSEN_ROLES = ("radio button", "page tab", "radio menu item")
TOGGLE_ROLES = ("check box", "toggle button", "check menu item")
# What scrolls the elements it holds out of sight.
VIEW_ROLES = ("list", "scroll pane", "viewport", "table", "tree")
ENTRY_ROLES = ("list item", "menu item", "check menu item", "radio menu item")
POPUP_ROLES = ("dialog", "menu", "popup menu")
WINDOW_ROLES = ("frame", "window", "dialog")
# Roles that are read, never pressed: their actions are not asked for.
PASSIVE_ROLES = ("application", "frame", "window", "panel", "filler", "label", "heading", "static",
                 "paragraph", "section", "page tab list", "scroll bar", "separator", "chart",
                 "progress bar", "status bar", "alert", "list", "table", "tree")
STATES = (("checked", Atspi.StateType.CHECKED), ("selected", Atspi.StateType.SELECTED),
          ("focused", Atspi.StateType.FOCUSED), ("expanded", Atspi.StateType.EXPANDED),
          ("enabled", Atspi.StateType.ENABLED), ("showing", Atspi.StateType.SHOWING))
EFFECT_BOUND = 15
# More controls than any screen has: a screen that keeps making new ones is a fault itself.
MAX_CONTROLS = 300


class Element:
    """One element as read once: its role, name, states, depth below the program and (for a
    possible control) actions."""

    def __init__(self, node, depth):
        self.node = node
        self.depth = depth
        self.role = role(node)
        self.name = name(node)
        state_set = safe(node.get_state_set, None)
        self.states = {label for label, state in STATES if state_set is not None and state_set.contains(state)}
        self.text = text_of(node) if self.role in TEXT_ROLES else ""
        self._actions = None
        # Qt Quick says neither "showing" nor "visible" of an element scrolled out of its
        # window; only a hidden one has no size.
        self.present = "showing" in self.states
        if not self.present:
            self.present = extents(node) is not None

    @property
    def actions(self):
        if self._actions is None:
            self._actions = [] if self.role in PASSIVE_ROLES else action_names(self.node)
        return self._actions

    def line(self, focus=True):
        return "%s|%s|%s|%s" % (self.role, self.name, ",".join(l for l, _ in STATES if l in self.states
                                                               and (focus or l != "focused")), self.text)

    def showing(self):
        """Not hidden: on the screen, or in the window's scrolled-away part."""
        return self.present

    def chosen(self):
        return "checked" in self.states or "selected" in self.states

    def is_control(self):
        if not self.present or "enabled" not in self.states:
            return False
        names = [n.lower() for n in self.actions]
        return any(n in CONTROL_ACTIONS for n in names) or (self.role in TEXT_ROLES and "setfocus" in names)

    def matches(self, spec):
        """ROLE:NAME or NAME; a NAME ending in "*" is the start of the name."""
        spec = spec.rstrip("!")
        wanted_role, _, wanted_name = spec.partition(":") if ":" in spec else ("", "", spec)
        named = self.name.startswith(wanted_name[:-1]) if wanted_name.endswith("*") else self.name == wanted_name
        return named and (not wanted_role or self.role == wanted_role)


def text_of(node):
    iface = safe(node.get_text_iface, None)
    if iface is None:
        return ""
    return safe(lambda: iface.get_text(0, min(iface.get_character_count(), 200)), "")


def settled_extents(node, still=0.15):
    """The element's box once it stands still (a list scrolled by the wheel glides on a moment):
    the same for `still` seconds, read every 0.15 s, within 10 s."""
    last, since = extents(node), time.time()
    deadline = since + 10
    while time.time() < deadline:
        time.sleep(0.15)
        now = extents(node)
        if now != last:
            last, since = now, time.time()
        elif time.time() - since >= still:
            break
    return last


def holders(node):
    """What holds `node` on the bus and has a size, innermost first, its window last:
    (role, name, box) each."""
    out = []
    parent = safe(node.get_parent, None)
    for _ in range(60):
        if parent is None or role(parent) in ("application", "desktop frame"):
            break
        box = extents(parent)
        if box is not None:
            out.append((role(parent), name(parent), box))
        parent = safe(parent.get_parent, None)
    return out


def inside(inner, outer, vertical=True):
    """Whether box `inner` lies whole in box `outer` (a pixel of rounding allowed); only across
    unless `vertical`."""
    x, y, w, h = inner
    ox, oy, ow, oh = outer
    across = x >= ox - 1 and x + w <= ox + ow + 1
    return across and (not vertical or (y >= oy - 1 and y + h <= oy + oh + 1))


def centre_in_sight(box, outers):
    """The centre of the part of `box` that lies inside every box of `outers`; the centre of
    `box` when no part of it does."""
    left, top, right, bottom = box[0], box[1], box[0] + box[2], box[1] + box[3]
    for x, y, w, h in outers:
        left, top, right, bottom = max(left, x), max(top, y), min(right, x + w), min(bottom, y + h)
    if right <= left or bottom <= top:
        return (box[0] + box[2] // 2, box[1] + box[3] // 2)
    return ((left + right) // 2, (top + bottom) // 2)


def screen_box():
    geometry = subprocess.run(["xdotool", "getdisplaygeometry"], capture_output=True, text=True,
                              timeout=60).stdout.split()
    return (0, 0, int(geometry[0]), int(geometry[1])) if len(geometry) == 2 else None


def save_picture(path):
    """The whole screen as a PNG file at `path` (GDK reads the X server's root window)."""
    gi.require_version("Gdk", "3.0")
    from gi.repository import Gdk
    screen = Gdk.get_default_root_window()
    picture = Gdk.pixbuf_get_from_window(screen, 0, 0, screen.get_width(), screen.get_height())
    if picture is None or not picture.savev(path, "png", [], []):
        print("cannot save a picture of the screen to %s" % path, file=sys.stderr)


def pointer_to(point):
    # xdotool waits for the pointer to move, 15 s when it rests where it is sent already.
    at = subprocess.run(["xdotool", "getmouselocation", "--shell"], capture_output=True, text=True,
                        timeout=60).stdout
    where = dict(line.split("=", 1) for line in at.split() if "=" in line)
    if (where.get("X"), where.get("Y")) == (str(point[0]), str(point[1])):
        return
    subprocess.run(["xdotool", "mousemove", "--sync", str(point[0]), str(point[1])], timeout=60,
                   capture_output=True)


def click(point):
    """A click of the first button at `point`, as a mouse user makes it."""
    pointer_to(point)
    subprocess.run(["xdotool", "click", "1"], check=True, timeout=60)


def look(root):
    """The elements of `root`, in the order of the bus, leaving out what lies inside an element
    that is not showing (a page kept while another shows is nothing a user sees)."""
    out = []

    def visit(node, depth):
        if node is None or depth > 60:
            return
        element = Element(node, depth)
        out.append(element)
        if depth > 0 and not element.showing():
            return
        for i in range(safe(node.get_child_count, 0)):
            visit(safe(lambda: node.get_child_at_index(i), None), depth + 1)

    if root is not None:
        visit(root, 0)
    return out


def subtree(elements, index):
    """The element at `index` and those below it (the list is in the order of the bus)."""
    end = index + 1
    while end < len(elements) and elements[end].depth > elements[index].depth:
        end += 1
    return elements[index:end]


def read_clipboard():
    try:
        return subprocess.run(["xclip", "-o", "-selection", "clipboard"], capture_output=True, timeout=10).stdout
    except Exception:
        return b""


class Picture:
    """What a user notices of the program at one moment: its elements (alerts apart), the alerts
    shown, and, read when asked, the clipboard and what it handed the desktop to open."""

    def __init__(self, application, opened_file, volatile=(), files=()):
        app = app_named(application)
        self.elements = look(app) if app is not None else None
        self.opened_file = opened_file
        self.files = files
        self._clipboard = self._opened = self._written = None
        if self.elements is None:
            return
        # A tool tip is the pointer's resting, no effect of a press.
        shown = [e for e in self.elements if e.role not in ("alert", "tool tip")
                 and not any(v.fullmatch(e.name) for v in volatile)]
        self.lines = [e.line() for e in shown]
        # The same without the focus: a click gives a button the focus whatever it then does.
        self.unfocused = [e.line(focus=False) for e in shown]
        self.alerts = {e.name for e in self.elements if e.role == "alert" and e.name}

    def left(self):
        return self.elements is None

    def clipboard(self):
        if self._clipboard is None:
            self._clipboard = read_clipboard()
        return self._clipboard

    def written(self):
        if self._written is None:
            self._written = []
            for path in self.files:
                try:
                    with open(path, "rb") as f:
                        self._written.append(f.read())
                except Exception:
                    self._written.append(b"")
        return self._written

    def opened(self):
        if self._opened is None:
            try:
                with open(self.opened_file or "", "rb") as f:
                    self._opened = f.read()
            except Exception:
                self._opened = b""
        return self._opened

    def window(self, wanted):
        """The elements of the showing window named `wanted`, itself first; [] when none."""
        for i, e in enumerate(self.elements or ()):
            if e.depth == 1 and e.name == wanted and e.showing():
                return subtree(self.elements, i)
        return []

    def windows(self):
        return [e for e in self.elements or () if e.depth == 1 and e.showing()]

    def popup_entries(self):
        """The entries of the open drop-down lists and menus."""
        found = []
        for i, e in enumerate(self.elements or ()):
            if e.role in POPUP_ROLES and e.depth > 1 and e.showing():
                found += [x for x in subtree(self.elements, i)[1:]
                          if x.role in ENTRY_ROLES and x.showing() and x not in found and x.actions]
        return found

    def popups(self):
        """Popups inside the windows (a window of its own is no popup)."""
        return sum(1 for e in self.elements or () if e.role in POPUP_ROLES and e.depth > 1 and e.showing())


def find_in(elements, spec, control=True):
    """The first element of `elements` (read ones) that `spec` names and that shows; a control
    unless not `control`."""
    return next((e for e in elements if e.matches(spec) and e.showing() and (not control or e.is_control())), None)


class Walk:
    def __init__(self, application, plan, reach=False):
        self.application = application
        self.plan = plan
        self.reach = reach     # click each control's centre, after checking it lies in reach
        self.centre = None     # where the control to click was found, on the screen
        self.pressed = []      # the controls pressed (their elements on the bus), on any screen
        self.screen = None
        self.current = None    # the picture the program settled on last, while still current
        self.checked = set()   # faults of elements already reported
        self.rows = {}         # rows of a list taken, by the screen's "rows" entry
        self.before = None     # the screen walked before this one
        self.events = Events(application)   # what the program tells the bus, heard from here on

    def picture(self):
        volatile = [re.compile(pattern) for pattern in self.screen.get("volatile", ())]
        return Picture(self.application, self.plan.get("opened"), volatile, self.plan.get("files", ()))

    def fresh(self):
        picture, self.current = self.current or self.picture(), None
        return picture

    # What changed -------------------------------------------------------------------------

    @staticmethod
    def change(before, after, focus_counts=True):
        """What changed from `before` to `after` that a user notices, or None. Unless
        `focus_counts` (a text field's press: it takes the focus to be typed in), the focus
        moving alone is no effect: a button given the focus by its own click did nothing."""
        if after.left():
            return "the program left"
        came = after.alerts - before.alerts
        if came:
            return "alert " + sorted(came)[0]
        now, then = (after.lines, before.lines) if focus_counts else (after.unfocused, before.unfocused)
        if now != then:
            old, new = set(then), set(now)
            added = [line for line in now if line not in old]
            gone = [line for line in then if line not in new]
            windows = [line for line in added if line.split("|")[0] in WINDOW_ROLES]
            if windows or added:
                return "now " + (windows or added)[0]
            return "no more " + gone[0] if gone else "reordered"
        if after.opened() != before.opened():
            return "opened " + after.opened()[len(before.opened()):].decode(errors="replace").strip()
        if after.clipboard() != before.clipboard():
            return "copied"
        changed = [path for path, old, new in zip(after.files, before.written(), after.written()) if old != new]
        if changed:
            return "wrote " + os.path.basename(changed[0])
        return None

    def wait_change(self, before, bound=EFFECT_BOUND, focus_counts=True, heard=False):
        """What changed since `before` (see change()) and the picture that shows it; (None, the
        last picture) when nothing did within `bound` s. With `heard` (the program's events were
        listened for from just before the press), a change it told the bus of counts too, once
        it has been calm a moment and a picture taken since still shows none: it came and went
        between two pictures (a row hidden and shown again, a toast raised and taken away); or,
        should the program never be calm, once `bound` s have passed."""
        deadline = time.time() + bound
        try:
            while True:
                told = self.events.effect() if heard else None
                calm = told is not None and self.events.calm_since(0.5)
                after = self.picture()
                what = self.change(before, after, focus_counts)
                late = time.time() >= deadline
                if what is None and told is not None and (calm or late):
                    what = "told " + told
                if what is not None or late:
                    return what, after
                self.events.pump(0.1)
        finally:
            if heard:
                self.events.stop()

    def quiet(self, latest):
        """The picture once the program stops changing after an effect (up to 10 s): the next
        press is judged against what it finally shows. It stays current for the next press."""
        deadline = time.time() + 10
        while not latest.left() and time.time() < deadline:
            again = self.picture()
            if again.left() or (again.lines == latest.lines and again.alerts == latest.alerts):
                latest = again
                break
            latest = again
        self.current = None if latest.left() else latest
        return latest

    # Screens ------------------------------------------------------------------------------

    def scope(self, picture):
        """The elements of the screen (its window, or its part), its root first; [] when it
        does not show."""
        elements = picture.window(self.screen["window"])
        within = self.screen.get("within")
        if elements and within:
            index = next((i for i, e in enumerate(elements) if e.matches(within) and e.showing()), None)
            elements = subtree(elements, index) if index is not None else []
        return elements

    def up(self, picture):
        """Whether the screen shows: its window, part and anchor are there and each tab or
        choice that leads to it is chosen."""
        elements = self.scope(picture)
        if not elements:
            return False
        anchor = self.screen.get("anchor")
        if anchor and find_in(elements, anchor, control=False) is None:
            return False
        for spec in self.screen.get("enter", ()):
            e = find_in(picture.elements, spec, control=False)
            if e is not None and e.role in CHOSEN_ROLES and not e.chosen():
                return False
        return True

    def entered(self):
        """A picture of the screen shown (pressing what leads to it first); None when it
        cannot be brought up. Where the next control on the way to it is not there (the last
        press led elsewhere: a meeting's detail, the next step), a "back" control is pressed
        first."""
        leading = self.screen.get("enter", ())
        backs = self.screen.get("back", ())

        def todo(picture):
            """The controls still to press on the way: a tab or choice already made is not."""
            left = []
            for spec in leading:
                e = find_in(picture.elements or (), spec, control=False)
                if left or e is None or not (e.role in CHOSEN_ROLES and e.chosen()) or spec.endswith("!"):
                    left.append(spec)
            return left

        def ready(picture):
            # A screen on its way in or out shows neither itself nor a way to it for a moment.
            way = todo(picture)
            return self.up(picture) or (way and self.way_from(picture, way[0])) \
                or any(find_in(picture.elements or (), spec) for spec in backs)

        picture = self.fresh()
        for _ in range(4):
            if not ready(picture):
                picture = wait_for(lambda: (lambda p: p if ready(p) else None)(self.picture()), bound=30) \
                    or self.picture()
            if self.up(picture):
                return picture
            way = todo(picture)
            if not way or self.way_from(picture, way[0]) is None:
                back = next((e for e in (find_in(picture.elements or (), spec) for spec in backs) if e is not None), None)
                if back is None or not press(back.node):
                    break
                picture = self.quiet(self.wait_change(picture)[1])
                self.current = None
                continue
            for spec in way:
                target = self.way_from(picture, spec)
                if target is None:
                    picture = wait_for(lambda: (lambda p: p if self.way_from(p, spec) else None)(self.picture()))
                    target = self.way_from(picture, spec) if picture else None
                if target is None:
                    print("cannot enter %s: no %r" % (self.screen["name"], spec), file=sys.stderr)
                    return None
                if target.role in CHOSEN_ROLES and target.chosen() and not spec.endswith("!"):
                    continue
                if not press(target.node):
                    print("cannot enter %s: %r has no press action" % (self.screen["name"], spec), file=sys.stderr)
                    return None
                picture = self.quiet(self.wait_change(picture)[1])
                self.current = None
            picture = wait_for(lambda: (lambda p: p if self.up(p) else None)(self.picture()), bound=10)
            if picture is not None:
                return picture
            break
        print("cannot enter %s: it does not show; the windows: %s" % (
            self.screen["name"], ", ".join(w.line() for w in self.picture().windows())), file=sys.stderr)
        return None

    def way_from(self, picture, spec):
        """The control `spec` names on the way in, where it is proven to be one that leads here:
        the way out of the screen walked before (one of its "last") is taken only while that
        screen shows its anchor and this one does not show its own (a step's "Skip for now" is
        the next step's too, and a step on its way in or out shows both); None otherwise."""
        target = find_in(picture.elements or (), spec)
        left = self.before
        if target is None or left is None or not left.get("anchor") or left.get("window") != self.screen["window"] \
                or not any(target.matches(out) for out in left.get("last", ())):
            return target
        shown = picture.window(left["window"])
        mine = self.screen.get("anchor")
        if find_in(shown, left["anchor"], control=False) is None \
                or (mine and find_in(self.scope(picture), mine, control=False) is not None):
            return None
        return target

    def arrive(self, left):
        """After the last press of the screen `left` (the way on to this one): waits until its
        anchor has gone or this screen's has come, and, where this screen has an anchor, until
        it comes (what shows meanwhile may be this screen's own control of the name that led
        here). A screen that never comes is told by entered()."""
        if not left.get("last") or not left.get("anchor"):
            return
        window, anchor, mine = left.get("window"), left["anchor"], self.screen.get("anchor")

        def moved(p):
            return p.left() or self.up(p) or find_in(p.window(window), anchor, control=False) is None

        picture = wait_for(lambda: (lambda p: p if moved(p) else None)(self.picture()), bound=30)
        if picture is None:
            print("note|%s|||arrive|%s still shows after its last press" % (self.screen["name"], anchor), flush=True)
        elif mine and not self.up(picture):
            wait_for(lambda: self.up(self.picture()), bound=30)
        self.current = None

    def controls(self, picture):
        """(role, name, nth) of every control of the screen, in the order of the bus; of the
        rows of a list (the screen's "rows": ROLE:NAME-START or NAME-START) only the first two."""
        found, seen = [], {}
        skip = set(self.screen.get("skip", ())) | set(self.screen.get("last", ())) | set(self.plan.get("skip", ()))
        if "*" in skip:
            return []
        for e in self.scope(picture)[1:]:
            if not e.is_control():
                continue
            nth = seen.get((e.role, e.name), 0)
            seen[(e.role, e.name)] = nth + 1
            if e.name in skip:
                continue
            row = next((spec for spec in self.screen.get("rows", ()) if row_of(e, spec)), None)
            if row is not None:
                self.rows[row] = self.rows.get(row, 0) + 1
                if self.rows[row] > 2:
                    continue
            found.append((e.role, e.name, nth))
        return found

    def locate(self, picture, control):
        r, label, nth = control
        for e in self.scope(picture)[1:]:
            if e.role == r and e.name == label and e.is_control():
                if nth == 0:
                    return e
                nth -= 1
        return None

    def located(self, control):
        """The screen's picture and the control in it; (picture, None) when it is not there,
        (None, None) when the screen cannot be brought up."""
        picture = self.entered()
        if picture is None:
            return None, None
        element = self.locate(picture, control)
        if element is None:
            later = wait_for(lambda: (lambda p: p if self.locate(p, control) else None)(self.picture()), bound=5)
            if later is not None:
                picture, element = later, self.locate(later, control)
        return picture, element

    # Presses ------------------------------------------------------------------------------

    def report(self, kind, r, label, action, what):
        print("%s|%s|%s|%s|%s|%s" % (kind, self.screen["name"], r, label, action, what), flush=True)

    def press_and_check(self, control, picture, element, action):
        """Runs `action` on the control (in a reach walk: clicks its centre); reports what it
        did. Returns the picture after it, or None when nothing happened. A press that did
        nothing is a fault: the control is pressed a second time only when it was found again
        as another element (a row that was being made anew when it was pressed), never the same
        one, which would hide a first press that a user saw do nothing."""
        r, label = element.role, element.name
        if action.lower() == "setfocus" and r not in TEXT_ROLES:
            self.report("fault", r, label, action, "the first action only moves the focus; a click does more")
            return None
        if action.lower() == "setfocus" and "focused" in element.states:
            self.report("pressed", r, label, action, "has the focus")
            return picture
        if self.reach:
            action = "click"
        pressed = None
        for attempt in range(2):
            if attempt:
                picture, element = self.located(control) if control else (None, None)
                if element is None or element.node == pressed:
                    break
            pressed = element.node
            if self.reach:
                # Brought into sight, measured, and the pointer rested on it: what its hover
                # shows is no effect of the click. Measured again should the screen have moved
                # meanwhile (a row arriving above it).
                for _ in range(3):
                    if not self.reachable(element):
                        return None
                    box = extents(element.node)
                    time.sleep(0.3)
                    if extents(element.node) == box:
                        break
                picture = self.picture()
            if picture.alerts:
                # An alert the last press raised (a toast) goes first: the same alert raised
                # again by this press is then heard as new.
                picture = wait_for(lambda: (lambda p: p if not p.alerts else None)(self.picture()), bound=15) \
                    or self.picture()
            picture.opened(), picture.clipboard(), picture.written()   # as they were before the press
            heard = self.events.start()
            if self.reach:
                click(self.centre)
            elif not do(element.node, action):
                self.events.stop()
                if not Element(element.node, element.depth).is_control():
                    # It went between the reading and the press, with the screen it was on (a
                    # step that was fading out as the next one came).
                    print("gone|%s|%s|%s" % (self.screen["name"], r, label), flush=True)
                    return None
                self.report("fault", r, label, action, "the action is not offered or did not return")
                return None
            what, after = self.wait_change(picture, focus_counts=r in TEXT_ROLES, heard=heard)
            if what is not None and r in CHOSEN_ROLES and self.screen.get("choices_act"):
                # The choice shows as made a moment before the screen moves on and its controls
                # go dim: the press has had its effect once the screen has gone, and not before
                # (a control read before then is gone when it is pressed).
                gone = wait_for(lambda: (lambda p: p if p.left() or not self.up(p) else None)(self.picture()),
                                bound=EFFECT_BOUND)
                if gone is None:
                    self.report("fault", r, label, action, "the choice did not move on")
                    return None
                after = gone
            if what is not None:
                self.report("pressed", r, label, action, what)
                after = self.quiet(after)
                # (A window that closed gave the keyboard back to where it was.)
                if self.reach and not after.left() and after.window(self.screen["window"]) and not self.up(after):
                    self.check_focus_moved(r, label)
                # What a screen's last control opens is the next screen.
                if control is not None:
                    self.settle(picture, after, element)
                return after
        # A click says where it went, for the one reading the fault: the point clicked, the
        # box now and a picture of the screen.
        where = " (clicked at %s; its box now %s)" % (self.centre, extents(element.node)) if self.reach else ""
        self.report("fault", r, label, action, "nothing happened" + where)
        if self.reach and self.plan.get("pictures"):
            save_picture(os.path.join(self.plan["pictures"], "fault-%s-%s.png" % (
                self.screen["name"].replace("/", "-"), re.sub(r"[^A-Za-z0-9]+", "-", label)[:40])))
        return None

    def check_focus_moved(self, r, label):
        """After a click that changed the screen (the page or step gave way to another), an
        element that shows has the keyboard focus: the next Tab starts there, and a screen
        reader says where the user is."""
        def focused():
            return any("focused" in e.states and e.showing() and e.depth > 1 for e in self.picture().elements or ())

        if wait_for(focused, bound=5) is None:
            self.report("fault", r, label, "click", "it changed the screen, and the focus is on nothing that shows")

    # Reach -------------------------------------------------------------------------------

    def reachable(self, element):
        """Brings the control into sight as a mouse user does (the wheel over what holds it),
        checks that it lies whole inside everything that holds it on the bus (its card, its
        list, its window) and on the screen, and rests the pointer on its centre, kept for the
        click. Each way out of reach is a fault; false when its centre cannot be clicked."""
        r, label, node = element.role, element.name, element.node
        screen = screen_box()
        last = None
        for _ in range(60):
            box, around = settled_extents(node), holders(node)
            if box is None and around:
                # Shown under the pointer only (a row's copy button): the pointer on the part of
                # its row in sight (an expanded row can be taller than its list, its centre
                # outside the window).
                pointer_to(centre_in_sight(around[0][2], [b for _, _, b in around[1:]] + ([screen] if screen else [])))
                box = settled_extents(node)
            if box is None:
                self.report("fault", r, label, "click", "it has no size")
                return False
            # What shows the control: the lists that scroll it, its window and the screen (a
            # row or a card holding it moves with it).
            spans = [b for holder_role, _, b in around if holder_role in VIEW_ROLES or b is around[-1][2]] \
                + ([screen] if screen else [])
            top = max(b[1] for b in spans)
            bottom = min(b[1] + b[3] for b in spans)
            # In sight: whole, or, taller than the view, from its top; a text editor, which
            # scrolls its own lines, once a few lines of it show.
            if (box[1] >= top - 1 and box[1] + box[3] <= bottom + 1) or (box[3] > bottom - top and box[1] >= top - 1
                                                                          and box[1] <= top + 40) \
                    or (r in TEXT_ROLES and min(box[1] + box[3], bottom) - max(box[1], top) >= min(box[3], 30)):
                break
            if box == last:
                self.report("fault", r, label, "click", "the wheel does not bring it into sight: %s, the view %d-%d"
                            % (box, top, bottom))
                return False
            last = box
            left = max(b[0] for b in spans)
            right = min(b[0] + b[2] for b in spans)
            below = box[1] + box[3] > bottom
            # The wheel near the edge it comes in at, over what holds it.
            x = min(max(box[0] + box[2] // 2, left + 2), right - 2)
            y = bottom - 8 if below else top + 8
            pointer_to((x, y))
            for _ in range(3):
                subprocess.run(["xdotool", "click", "5" if below else "4"], check=True, timeout=60)
            # A click on a list still gliding only stops it. On a busy machine the glide's
            # frames can stall for a moment, the box standing still between two of them.
            settled_extents(node, still=1.0)
        else:
            self.report("fault", r, label, "click", "the wheel does not bring it into sight")
            return False
        box, around = extents(node), holders(node)
        if box is None:
            self.report("fault", r, label, "click", "it has no size")
            return False
        # A text editor scrolls its lines inside its frame: its box is as tall as its text, and
        # the click goes to the middle of the part in sight.
        editor = r in TEXT_ROLES
        if editor:
            spans = [b for _, _, b in around] + ([screen] if screen else [])
            top = max([box[1]] + [b[1] for b in spans])
            bottom = min([box[1] + box[3]] + [b[1] + b[3] for b in spans])
            self.centre = (box[0] + box[2] // 2, (top + bottom) // 2)
        else:
            self.centre = (box[0] + box[2] // 2, box[1] + box[3] // 2)
        window = around[-1] if around else None
        centre_box = (self.centre[0], self.centre[1], 1, 1)
        for what, outer in (("the screen", screen), ("its window", window[2] if window else None)):
            if outer is not None and not inside(centre_box, outer):
                self.report("fault", r, label, "click", "out of reach: %s, its centre outside %s %s"
                            % (box, what, outer))
                return False
        for holder_role, holder_name, outer in around + ([("screen", "", screen)] if screen else []):
            if not inside(box, outer, vertical=not editor):
                if (r, label, "reaches out") not in self.checked:
                    self.checked.add((r, label, "reaches out"))
                    self.report("fault", r, label, "click", "%s reaches out of its %s %s %s"
                                % (box, holder_role, holder_name, outer))
                break
        pointer_to(self.centre)
        return True

    def check_reach(self, picture):
        """Every element of the screen that is not a control (texts, rows, chips) lies across
        inside everything that holds it: a long text is cut within its card, never drawn past
        it. (Up and down, a list scrolls what it holds out of sight.) Each fault told once."""
        for e in self.scope(picture)[1:]:
            if not e.showing() or e.is_control() or e.role in WINDOW_ROLES:
                continue
            box = extents(e.node)
            if box is None:
                continue
            for holder_role, holder_name, outer in holders(e.node):
                if not inside(box, outer, vertical=False):
                    key = (e.role, e.name, "reach")
                    if key not in self.checked:
                        self.checked.add(key)
                        self.report("fault", e.role, e.name[:80], "reach", "%s is wider than its %s %s %s"
                                    % (box, holder_role, holder_name[:40], outer))
                    break

    def settle(self, before, after, opener):
        """Closes what the press opened, through the bus as a screen reader user does (a key
        reaches a program on the accessibility bus late, and then the wrong window): a new
        window with one of the plan's close controls; a drop-down's list by choosing another
        entry (then the one chosen before again, through the drop-down); another popup with one
        of the close controls in it. Escape only where none is found."""
        if after.left():
            return
        known = [w.node for w in before.windows()]
        new = [w for w in after.windows() if w.node not in known and w.name not in self.plan.get("lasting", ())]
        for window in new:
            self.current = None
            self.close_window(window)
        if new:
            return
        entries = after.popup_entries()
        if entries:
            self.current = None
            original = next((e.name for e in entries if e.chosen()), None)
            entry = next((e for e in entries if not e.chosen()), entries[0])
            if self.press_entry(after, entry, opener) and original not in (None, entry.name) \
                    and press(opener.node):
                back = wait_for(lambda: (lambda p: p if find_in(p.popup_entries(), original) else None)(self.picture()),
                                bound=10)
                if back is not None:
                    self.press_entry(back, find_in(back.popup_entries(), original), opener)
            return
        if after.popups() > before.popups():
            self.current = None
            closer = next((e for e in after.elements if e.depth > 1 and e.is_control()
                           and any(e.matches(spec) for spec in self.plan.get("close", ()))), None)
            if closer is None or not press(closer.node):
                key("Escape")
            if not wait_for(lambda: self.picture().popups() <= before.popups(), bound=30):
                self.report("fault", "", "", "close", "the popup a press opened does not close")

    def press_entry(self, picture, entry, opener):
        """Presses an entry of an open list; true when that had an effect. A list still open
        afterwards is closed through its drop-down."""
        action = entry.actions[0] if entry.actions else None
        picture.opened(), picture.clipboard(), picture.written()
        heard = self.events.start()
        effect = action is not None and do(entry.node, action)
        if effect:
            what, after = self.wait_change(picture, heard=heard)   # stops listening when done
        else:
            self.events.stop()
            what, after = None, None
        if what is None:
            self.report("fault", entry.role, entry.name, action or "Press",
                        "nothing happened" if effect else "no press offered")
        else:
            self.report("pressed", entry.role, entry.name, action, what)
            after = self.quiet(after)
        if (after or self.picture()).popup_entries():
            self.current = None
            if not press(opener.node):
                key("Escape")
            wait_for(lambda: not self.picture().popup_entries(), bound=30)
        return what is not None

    def close_window(self, window):
        gone = lambda: all(w.node != window.node for w in self.picture().windows())  # noqa: E731
        elements = [e for e in look(window.node) if e.is_control()]
        tried = []
        for spec in self.plan.get("close", ()):
            target = find_in(elements, spec)
            if target is None:
                continue
            if press(target.node) and wait_for(gone, bound=30):
                return
            tried.append(target.name)
        # Else the window manager closes it, as its title bar's button does (once the window
        # is where the bus says it is: a busy window manager may still be placing it). Told,
        # so that a close control that does nothing is seen.
        self.report("note", window.role, window.name, "close", "%s; closed with Alt+F4" % (
            "pressed %s, and it stayed" % ", ".join(tried) if tried else "it has no close control"))
        x11 = wait_for(lambda: x11_window(window), bound=30)
        if x11 is not None:
            subprocess.run(["xdotool", "windowactivate", "--sync", x11], timeout=60, capture_output=True)
            chord("Alt_L", "F4")
        if x11 is None or not wait_for(gone, bound=30):
            self.report("fault", window.role, window.name, "close", "a window a press opened does not close")

    def walk_control(self, control):
        r, label, _ = control
        picture, element = self.located(control)
        if element is None:
            if picture is not None:
                print("gone|%s|%s|%s" % (self.screen["name"], r, label), flush=True)
            return picture is not None
        # A choice acts only when it changes, unless the screen's choices act each time.
        choice = r in CHOSEN_ROLES and not self.screen.get("choices_act")
        if element.node in self.pressed or (choice and element.chosen()):
            return True
        if self.reach and label in self.plan.get("look", ()):
            # Measured, not clicked: it would end the walk's program or its session.
            self.pressed.append(element.node)
            if self.reachable(element):
                print("reached|%s|%s|%s" % (self.screen["name"], r, label), flush=True)
            return True
        wanted = [element.actions[0]]
        second = next((n for n in element.actions if n.lower() in ("press", "toggle") and n != wanted[0]), None)
        if self.reach:
            # A switch is clicked again, which sets it back (and must act too): the rest of the
            # walk meets the program as it was.
            if element.role in TOGGLE_ROLES:
                wanted.append(wanted[0])
        elif second is not None:
            wanted.append(second)
        # The choice made before in its group (a row may be made anew when the choice changes:
        # it is found again by its role and name).
        made = chosen_sibling(self.scope(picture), element) if choice else None
        made = "%s:%s" % (made.role, made.name) if made is not None else None

        def choose_again():
            again = find_in(self.scope(self.picture()), made) if made else None
            return again is not None and press(again.node)

        for index, action in enumerate(wanted):
            if index > 0:
                picture, element = self.located(control)
                if element is None:
                    return picture is not None
                if choice and element.chosen():
                    # Set back, so that the second action has something to do.
                    if not choose_again():
                        return True
                    picture = wait_for(lambda: (lambda p: p if not self.locate(p, control) or not self.locate(p, control).chosen() else None)(self.picture()), bound=10)
                    if picture is None:
                        return True
                    self.quiet(picture)
                    picture, element = self.located(control)
                    if element is None:
                        return picture is not None
            after = self.press_and_check(control, picture, element, action)
            if after is not None and after.left():
                return False
        self.pressed.append(element.node)
        # The choice made before comes back, so that the rest of the screen stays as it was.
        if made is not None and choose_again():
            self.quiet(self.picture())
        return True

    def fill(self, spec, text):
        """Types `text` into the field `spec` (given the focus through its action), as a user
        fills a form before pressing its button."""
        field = find_in(self.scope(self.fresh()), spec)
        if field is None or not do(field.node, "SetFocus") \
                or not wait_for(lambda: "focused" in Element(field.node, 0).states, bound=10):
            print("cannot fill %r on %s" % (spec, self.screen["name"]), file=sys.stderr)
            return False
        type_text(text)
        # The field's text is read up to 200 characters.
        if wait_for(lambda: text[:200] in Element(field.node, 0).text, bound=30) is None:
            print("cannot fill %r on %s: the text typed did not arrive" % (spec, self.screen["name"]), file=sys.stderr)
            return False
        return True

    def check_elements(self):
        """Every element of the program as a screen reader meets it: none with the role
        "unknown", no alert that has neither a name nor a place (one that says nothing). Each
        fault is told once, with where it lies (the named elements above it)."""
        def visit(node, path, depth):
            if node is None or depth > 60:
                return
            r, label, fault = role(node), name(node), None
            if r == "unknown":
                fault = "the role says nothing"
            elif r == "alert" and not label.strip():
                place = bounds(node)
                if place is not None and place[2] == 0 and place[3] == 0:
                    fault = "announced with no name and no place"
            where = " > ".join(path[-3:])
            if fault and (r, label, where, fault) not in self.checked:
                self.checked.add((r, label, where, fault))
                self.report("fault", r, label, "", "%s (in %s)" % (fault, where))
            inner = path + [label] if label else path
            for i in range(safe(node.get_child_count, 0)):
                visit(safe(lambda: node.get_child_at_index(i), None), inner, depth + 1)

        visit(app_named(self.application), [], 0)

    def rows_placed(self, spec):
        """The rows `spec` names on the screen, in the order of the bus, as (name, x, y, width, height); rows
        a list keeps hidden for later (no size) are left out."""
        placed = []
        for e in self.scope(self.picture()):
            if row_of(e, spec):
                place = extents(e.node)
                if place is not None:
                    placed.append((e.name,) + place)
        return placed

    def check_scroll(self, spec):
        before = self.rows_placed(spec)
        if not before:
            self.report("fault", "", spec, "scroll", "no rows to scroll")
            return
        # Over the topmost row the list made, at its top while it is not scrolled yet; else over
        # the middle one, in its view (it makes a few more above and below than it shows).
        by_top = sorted(before, key=lambda row: row[2])
        last = [None]

        def still():
            """The rows once they stand still: the same at the same places half a second apart."""
            now = self.rows_placed(spec)
            settled, last[0] = now == last[0], now
            if not settled:
                time.sleep(0.5)
            return now if settled else None

        after = before
        for _, x, y, width, height in (by_top[0], by_top[len(by_top) // 2]):
            subprocess.run(["xdotool", "mousemove", str(x + width // 2), str(y + height // 2)], check=True)
            for button, clicks in (("5", 15), ("4", 5)):
                for _ in range(clicks):
                    subprocess.run(["xdotool", "click", button], check=True)
                    time.sleep(0.05)
            last[0] = None
            after = wait_for(still, bound=30) or self.rows_placed(spec)
            if after != before:
                break
        self.current = None
        if after == before:
            self.report("fault", "", spec, "scroll", "the list did not scroll")
            return
        # Top to bottom, then left to right.
        places = [(y, x) for _, x, y, _, _ in after]
        if places != sorted(places):
            self.report("fault", "", spec, "scroll", "read out of screen order after a scroll: "
                        + ", ".join("%s (%d,%d)" % (n, x, y) for n, x, y, _, _ in after))
            return
        print("scrolled|%s|%s|%d" % (self.screen["name"], spec, len(after)), flush=True)

    def walk_screen(self, screen):
        self.screen = screen
        self.events.ignored = [re.compile(pattern) for pattern in screen.get("volatile", ())]
        self.current = None
        self.rows = {}
        if self.before is not None:
            self.arrive(self.before)
        picture = self.entered()
        if picture is None:
            return False
        self.check_elements()
        if self.reach:
            self.check_reach(picture)
        if self.plan.get("pictures"):
            save_picture(os.path.join(self.plan["pictures"], screen["name"].replace("/", "-") + ".png"))
        self.current = None
        # Forms are filled once their fields show (a section opened by a press shows its own).
        unfilled = [tuple(entry) for entry in screen.get("fill", ())]

        def fill_what_shows():
            for spec, text in list(unfilled):
                if find_in(self.scope(self.fresh()), spec) is not None:
                    self.current = None
                    unfilled.remove((spec, text))
                    if not self.fill(spec, text):
                        return False
            return True

        # The controls to press before the others, in order (one that opens a form, the form's
        # button once it is filled); then every control. Controls that come on the screen
        # meanwhile (a button enabled, a row added) are pressed after the others.
        seen = set()
        for spec in screen.get("first", ()):
            if not fill_what_shows():
                return False
            self.current = None
            picture = wait_for(lambda: (lambda p: p if find_in(self.scope(p), spec) else None)(self.picture()))
            target = find_in(self.scope(picture), spec) if picture is not None else None
            control = next((c for c in self.controls(picture) if target is not None
                            and c[:2] == (target.role, target.name)), None) if picture is not None else None
            if control is None:
                self.report("fault", "", spec, "", "no such control")
                continue
            seen.add(control)
            if not self.walk_control(control):
                return False
        # A window still fading in shows its controls a moment later.
        if not screen.get("first") and "*" not in screen.get("skip", ()):
            wait_for(lambda: any(e.is_control() for e in self.scope(self.picture())[1:]), bound=30)
            self.current = None
        queue = [c for c in self.controls(self.fresh()) if c not in seen]
        seen.update(queue)
        while queue and len(seen) < MAX_CONTROLS:
            if not fill_what_shows():
                return False
            control = queue.pop(0)
            if not self.walk_control(control):
                print("lost: after %s on %s" % (control[1], screen["name"]), flush=True)
                return False
            if not queue:
                later = self.entered()
                queue = [c for c in (self.controls(later) if later is not None else []) if c not in seen]
                seen.update(queue)
        # The lists are scrolled once their controls are pressed (a list scrolled leaves the
        # page where it was).
        for spec in screen.get("scroll", ()):
            if self.entered() is not None:
                self.check_scroll(spec)
        for spec in screen.get("last", ()):
            # A window still fading in shows its controls a moment later.
            picture = self.entered() and wait_for(
                lambda: (lambda p: p if find_in(self.scope(p), spec) else None)(self.picture()), bound=30)
            target = find_in(self.scope(picture), spec) if picture is not None else None
            if target is None:
                self.report("fault", "", spec, "", "no such control")
                continue
            self.press_and_check(None, picture, target, target.actions[0])
        self.before = screen
        return True


def x11_window(window):
    """The X window of an element of the bus that is a window: the visible one of its name
    where the bus says it is, of its size (a program may show two windows of one name: the
    main window and the voice-profile run)."""
    place = bounds(window.node)
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^%s$" % re.escape(window.name)],
                           capture_output=True, text=True, timeout=60).stdout.split()
    best, best_distance = None, None
    for candidate in found:
        if place is None:
            return candidate
        shell = subprocess.run(["xdotool", "getwindowgeometry", "--shell", candidate], capture_output=True,
                               text=True, timeout=60).stdout
        geometry = dict(line.split("=", 1) for line in shell.split() if "=" in line)
        far = [abs(int(geometry.get(key, -999)) - value)
               for key, value in zip(("X", "Y", "WIDTH", "HEIGHT"), place)]
        if max(far) < 60 and (best_distance is None or sum(far) < best_distance):
            best, best_distance = candidate, sum(far)
    return best


def row_of(element, spec):
    wanted_role, _, start = spec.partition(":") if ":" in spec else ("", "", spec)
    return element.name.startswith(start) and (not wanted_role or element.role == wanted_role)


def chosen_sibling(elements, element):
    """The other choice of `element`'s group (its siblings of its role) that is made."""
    index = next((i for i, e in enumerate(elements) if e.node == element.node), None)
    if index is None:
        return None
    parent = next((i for i in range(index - 1, -1, -1) if elements[i].depth < element.depth), None)
    if parent is None:
        return None
    return next((e for e in subtree(elements, parent)[1:] if e.depth == element.depth and e.role == element.role
                 and e.node != element.node and e.chosen()), None)


def press_every(application, plan, reach=False):
    if wait_for(lambda: app_named(application)) is None:
        print("no %s on the bus" % application, file=sys.stderr)
        return 1
    walk = Walk(application, plan, reach)
    for screen in plan["screens"]:
        if not walk.walk_screen(screen):
            return 1
    return 0


def main():
    if sys.argv[1:2] in (["--every"], ["--reach"]):
        return press_every(sys.argv[2], json.loads(sys.argv[3]), reach=sys.argv[1] == "--reach")
    return press_names(sys.argv[1], sys.argv[2:])


sys.exit(main())
