# What the tests' AT-SPI scripts share: the program found on the bus by its name, its elements
# walked, and each element's role, name and states read without failing on an element that went
# away meanwhile. Imported by the scripts beside it and by tests/app/data/*.py.
import os
import subprocess
import sys
import time
import warnings

import gi
gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

# On a busy machine the program can answer a call late; libatspi's own wait for a reply is
# shorter than that, and a press it gives up on fails the walk. A minute is a bound only a
# program that never answers reaches.
Atspi.set_timeout(60000, 60000)

# libatspi renamed get_action_name; the old name is what Debian 12's version offers everywhere.
warnings.filterwarnings("ignore", category=DeprecationWarning)


# The tests' key tool (tests/support/PersonKeysMain.cpp), given to every script the tests run:
# it knows a person's pace and has the X server time each key, so a busy machine never holds a
# key into auto-repeat; these functions only name the keys. The server's auto-repeat is set as a
# desktop sets it (500 ms, 30 a second) before the first key, unless the script set a rate of its
# own. Without the tool (a script run by hand) xdotool stands in.
PERSON_KEYS = os.environ.get("ORVELLA_PERSON_KEYS")
_rate_set = False


def _keys(*steps, capture=False):
    global _rate_set
    if not _rate_set:
        repeat_rate(500, 30)
    return subprocess.run([PERSON_KEYS] + [str(step) for step in steps], check=True, capture_output=capture, text=True)


def repeat_rate(delay_ms, per_second):
    """The server's auto-repeat on: the first repeat `delay_ms` after a key went down, then
    `per_second` a second."""
    global _rate_set
    if PERSON_KEYS:
        subprocess.run([PERSON_KEYS, "rate", str(delay_ms), str(per_second)], check=True)
    else:
        subprocess.run(["xset", "r", "rate", str(delay_ms), str(per_second)], check=True)
    _rate_set = True


def key(*names):
    """Taps each key in turn, as a person does."""
    if PERSON_KEYS:
        _keys(*[step for key_name in names for step in ("tap", key_name)])
        return
    subprocess.run(["xdotool", "key", "--delay", "40"] + list(names), check=True)


def hold(name, ms):
    """Holds the key down for `ms` ms: the server repeats it meanwhile."""
    if PERSON_KEYS:
        _keys("hold", name, ms)
        return
    subprocess.run(["xdotool", "keydown", name, "sleep", str(ms / 1000), "keyup", name], check=True)


def chord(modifier, letter):
    """A shortcut as a person presses it: the modifier down a moment before its key."""
    if PERSON_KEYS:
        _keys("chord", modifier, letter)
        return
    subprocess.run(["xdotool", "key", "%s+%s" % (modifier, letter)], check=True)


def type_text(text):
    """Types `text` a key at a time, as a person types."""
    if PERSON_KEYS:
        refused = _keys("type", text, capture=True)
        if not refused.stdout:
            return
    subprocess.run(["xdotool", "type", "--delay", "150", text], check=True)


def app_named(wanted):
    """The application of that name on the bus, or None. One that leaves the bus while it is
    asked its name (the program quitting under a walk) is not there; any other error is raised."""
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is None:
            continue
        try:
            name = app.get_name()
        except GLib.Error as error:
            if error.domain != "atspi_error" or error.code != 0:   # 0: the application is gone
                raise
            continue
        if name == wanted:
            return app
    return None


def safe(call, default):
    try:
        return call()
    except Exception:
        return default


def walk(node, out, depth=0):
    if node is None or depth > 60:
        return
    out.append(node)
    for i in range(safe(node.get_child_count, 0)):
        walk(safe(lambda: node.get_child_at_index(i), None), out, depth + 1)


def nodes(node):
    out = []
    walk(node, out)
    return out


def role(node):
    return safe(node.get_role_name, "")


def name(node):
    return safe(node.get_name, "") or ""


def has(node, state):
    return safe(lambda: node.get_state_set().contains(state), False)


def action_names(node):
    """The names of the element's actions, in the order it offers them; [] when it has none."""
    action = safe(node.get_action_iface, None)
    if action is None:
        return []
    return [safe(lambda: action.get_action_name(i), "") for i in range(safe(action.get_n_actions, 0))]


def spec_matches(node, spec):
    """Whether the element is the one `spec` names: ROLE:NAME or NAME, a NAME ending in "*" the
    start of one (a "!" at the end, a walk's own mark, is no part of the name)."""
    wanted_role, _, wanted = spec.rpartition(":") if ":" in spec else ("", "", spec)
    if wanted_role and role(node) != wanted_role:
        return False
    label = name(node)
    wanted = wanted.rstrip("!")
    return label.startswith(wanted[:-1]) if wanted.endswith("*") else label == wanted


def find(root, spec):
    """The first element under `root` (itself included) that `spec` names and that shows, else
    the first at all; None when there is none."""
    first = None
    for node in nodes(root):
        if spec_matches(node, spec):
            if has(node, Atspi.StateType.SHOWING):
                return node
            first = first or node
    return first


def do(node, action):
    """Runs the element's action named `action`; false when it does not offer it, or when the
    program did not answer the call (a press must not wait for what it started)."""
    names = action_names(node)
    if action not in names:
        return False
    try:
        node.get_action_iface().do_action(names.index(action))
        return True
    except Exception as error:
        print("%s on %s|%s did not return: %s" % (action, role(node), name(node), error), file=sys.stderr, flush=True)
        return False


def press(node, wanted=("press", "toggle", "click")):
    """Runs the element's first action of those `wanted` (lower case), as a screen reader
    presses; false when it has none or the program did not answer."""
    action = next((n for n in action_names(node) if n.lower() in wanted), None)
    return action is not None and do(node, action)


def bounds(node):
    """Where the element lies on the screen, (x, y, width, height); None when it cannot be read."""
    rect = safe(lambda: node.get_extents(Atspi.CoordType.SCREEN), None)
    return (rect.x, rect.y, rect.width, rect.height) if rect is not None else None


def extents(node):
    """The element's box on the screen, (x, y, width, height); None when it has no size."""
    found = bounds(node)
    return found if found is not None and found[2] > 0 and found[3] > 0 else None


def wait_for(condition, bound=30):
    """The first true value of `condition`, asked every 0.1 s; None when `bound` s pass first."""
    deadline = time.time() + bound
    while True:
        value = condition()
        if value or time.time() >= deadline:
            return value or None
        time.sleep(0.1)


class Events:
    """What the program `application` tells the bus as it changes, heard from the walk's start:
    a state, a child, a name, a text or a window that came, went or changed. A change that comes
    and goes between two readings of the tree (a row hidden and shown again, a toast raised and
    taken away at once) is heard here though no reading saw it.

    Only changes a user meets count: the keyboard focus moving (a click gives a button the focus
    whatever the button then does), a window made active, a caret moved, a button shown as held
    down and a tool tip under the pointer are none. Events are dispatched while the walk waits
    (`pump`) and while libatspi waits for a reply.

    A walk that counts what a key did names the `kinds` and `states` it hears ("focused" among
    them: `focused` is then the control that took the keyboard focus last, a window being none)
    and an `accept` that judges each event: it gives the kind the event counts as, or None when
    it counts for nothing; the events counted are kept until `take()`."""

    KINDS = ("object:state-changed", "object:children-changed", "object:property-change:accessible-name",
             "object:property-change:accessible-description", "object:property-change:accessible-value",
             "object:text-changed", "object:value-changed", "window:create", "window:destroy")
    # The states whose change a user sees or hears; "focused", "active", "armed", "pressed" and
    # the like change under the walk's own press.
    STATES = ("checked", "selected", "expanded", "collapsed", "enabled", "sensitive", "showing",
              "visible", "indeterminate")
    # How long the program must have said nothing before a press for what follows to be the
    # press's: a change already under way goes on a moment.
    CALM = 0.3

    def __init__(self, application, kinds=KINDS, states=STATES, accept=None):
        self.application = application
        self.states = states
        self.accept = accept   # (kind, detail, source) -> the kind it counts as, or None
        self.ignored = []      # regular expressions: names of elements that change by themselves
        self.heard = []        # (time, what) of each counted event while recording, else []
        self.kept = []         # (kind, detail, source) of each event `accept` counted, until take()
        self.recording = False
        self.last = 0.0        # when the last counted event came, recording or not
        self.focused = None    # the control that took the keyboard focus last
        self.senders = {}      # each program's root seen: whether it is the one listened to
        self.listener = Atspi.EventListener.new(self._heard)
        for kind in kinds:
            self.listener.register(kind)
        self.pump()

    @staticmethod
    def pump(seconds=0.0):
        """Dispatches what the bus has brought, for `seconds` at least."""
        context = GLib.MainContext.default()
        deadline = time.time() + seconds
        while True:
            while context.pending():
                context.iteration(False)
            if time.time() >= deadline:
                return
            time.sleep(min(0.02, max(0.0, deadline - time.time())))

    def _heard(self, event):
        kind = event.type or ""
        if kind.startswith("object:state-changed:") and kind.split(":")[2] not in self.states:
            return
        if kind.startswith("object:text-changed") and "caret" in kind:
            return
        # The program that sent it, known by its root (one per program, kept by libatspi).
        sender = event.sender
        ours = self.senders.get(sender) if sender is not None else None
        if ours is None:
            app = sender if sender is not None else safe(lambda: event.source.get_application(), None)
            ours = app is not None and name(app) == self.application
            if sender is not None:
                self.senders[sender] = ours
        if not ours:
            return
        # A child that came or went is the event's data.
        source, child = event.source, event.any_data if kind.startswith("object:children-changed") \
            and isinstance(event.any_data, Atspi.Accessible) else None
        if "tool tip" in (role(source), role(child) if child is not None else ""):
            return
        if self.ignored and any(pattern.fullmatch(name(source)) for pattern in self.ignored):
            return
        if kind == "object:state-changed:focused":
            parent = safe(source.get_parent, None)
            if event.detail1 != 1 or (parent is not None and role(parent) == "application"):
                return  # a window is no control
            self.focused = source
        if self.accept is not None:
            kind = self.accept(kind, event.detail1, source)
            if kind is None:
                return
            self.kept.append((kind, event.detail1, source))
        self.last = time.time()
        if self.recording and not self.heard:
            what = "%s on %s|%s" % (kind, role(source), name(source))
            if child is not None:
                what += " (%s|%s)" % (role(child), name(child))
            self.heard.append((self.last, what))

    def start(self, bound=3.0):
        """Starts listening for a press's effect once the program has been calm a moment (up to
        `bound` s); false when it never was (something on it changes by itself): its events
        then tell nothing of the press."""
        deadline = time.time() + bound
        while True:
            self.pump()
            if time.time() - self.last >= self.CALM:
                break
            if time.time() >= deadline:
                self.recording = False
                return False
            self.pump(0.05)
        self.heard = []
        self.recording = True
        return True

    def stop(self):
        self.pump()
        self.recording = False

    def effect(self):
        """The first change heard since start(), or None."""
        self.pump()
        return self.heard[0][1] if self.recording and self.heard else None

    def calm_since(self, seconds):
        """Whether nothing was heard for `seconds`."""
        self.pump()
        return time.time() - self.last >= seconds

    def take(self):
        """The events counted since the last take()."""
        self.pump()
        kept, self.kept = self.kept, []
        return kept
