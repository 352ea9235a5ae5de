#!/usr/bin/python3
# Holds Return and then Space on every focus stop of the program's windows, as a person's
# finger rests on a key, and checks that each hold acts once where a tap acts: on the control
# that had the focus when the key went down, and on nothing that came of it.
#
#   held_key_walk.py PLAN
#
# PLAN is a JSON object:
#   {"application": "Orvella",
#    "screens": [SCREEN, ...],
#    "conditions": [[DELAY, PER_SECOND, WORKERS], ...],  # the server's auto-repeat for a
#                             # hold, and the stress-ng workers for each processor this process
#                             # may run on that work beside it while the key is down (0: none)
#    "alternate": true,       # optional: each hold takes one condition in turn (a stop's
#                             # Return and Space two different ones), instead of every
#                             # condition for every hold
#    "data": FOLDER,          # the program's data folder: a file written there is an act
#    "opened": FILE,          # what the program handed the desktop to open, a line each
#    "requests": FILE,        # the number of requests the program sent, kept up by the test
#    "close": [NAME, ...],    # controls that close a window a key opened (else Escape)
#    "skip": [NAME, ...]}     # controls never pressed (they are on every page, or quit)
# and each SCREEN:
#   {"name": "Settings/Writing",      # printed with each line
#    "window": "Orvella",             # the window whose stops are walked
#    "enter": [ROLE:NAME, ...],       # pressed in order through AT-SPI to bring the screen up
#                                     # (NAME alone, or a start of one ending in "*"); a tab or
#                                     # choice already chosen is not pressed unless it ends in "!",
#                                     # one ending in "?" only where it shows
#    "back": [ROLE:NAME, ...],        # optional: pressed first, when showing, to come back from
#                                     # where a key led (a "Back" button)
#    "anchor": ROLE:NAME,             # optional: an element only this screen shows
#    "within": ROLE:NAME,             # optional: only the stops inside this element (a sheet)
#    "skip": [NAME, ...],             # optional: stops not held on here ("*": all)
#    "ignore": [COUNT, ...],          # optional: what the program does here by itself, not
#                                     # counted (a live meeting's requests)
#    "rows": [NAME-START, ...],       # optional: rows of a list, of which the first two are
#                                     # held on
#    "last": [NAME, ...],             # optional: held on once each after the others, with
#                                     # Return in the first condition (they leave the screen,
#                                     # and a control of what came must have the focus);
#                                     # "default": the window itself (its default button)
#    "then": WINDOW}                  # optional: after the last, this window has a focused
#                                     # control (it came up with the keyboard)
#
# On each stop (Tab goes from one to the next, round the screen) the walk first taps Return
# (90 ms), then holds it 1.5 s in each condition (or in the condition of its turn); then the
# same with Space. Without stress-ng the walk runs without load, and says so on stderr. What a press did
# is counted from what the program announced on the accessibility bus meanwhile (checked,
# selected and expanded states that changed, windows made, other controls that took the focus)
# and what it did outside (files written, requests sent, things handed to the desktop). A hold
# may do no more of any of these than the tap did, and, outside a text field, not nothing where
# the tap acted. Each tap and hold comes 600 ms after the walk's last key at the earliest (the
# program drops a press too soon after something arrived); a tap is made once, what it set
# going counted however late it comes. Where a key types (Space in a text field, Return in a
# multi-line one) only windows, states and focus count. A tap that changed the screen (a window
# came and took the keyboard, the screen gave way to another) leaves the keyboard focus on a
# control of what came, or it is a fault; a hold of that key leaves it where the tap's did, or
# where the tap's screen moves it by itself (a second, uncounted tap shows it), else it went on
# through the screen the tap brought. A button does something on Return exactly where it
# does on Space. What a press opened is closed again with Escape (or a "close" control), and the
# keyboard focus must then be back on the stop that opened it; a press that led to another
# screen is followed by the way back.
#
# Prints "held|SCREEN|ROLE|NAME|KEY|CONDITION|COUNTS" for every press (CONDITION "tap" for the
# tap; COUNTS "checked=1 files=1 ..."), and "fault|SCREEN|ROLE|NAME|KEY|WHAT" for each fault.
# Exit status 0 when every screen was walked (faults or not), 1 when a screen could not be
# brought up or the program left.
import ctypes
import json
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # no cache files in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from atspi_common import (Atspi, Events, action_names, app_named, chord, do, find, has, hold, key, name,  # noqa: E402
                          nodes, press, repeat_rate, role, safe, spec_matches, wait_for)

# When the walk's last key came up (the key tool returns once the server has it).
LAST_KEY = [0.0]


def _timed(press_keys):
    def timed(*args):
        try:
            return press_keys(*args)
        finally:
            LAST_KEY[0] = time.time()
    return timed


key, hold, chord = _timed(key), _timed(hold), _timed(chord)
# The program takes a focus moved by anything but the user's keys (a screen reader, the walk's
# SetFocus) as something that arrived: a press within 400 ms of the user's last key is meant
# for what was there before, and acts on nothing. A key after a SetFocus comes later than that.
ARRIVAL = 0.6

HOLD_MS = 1500
# A setting is saved on a worker thread of the program: on a loaded machine its file comes after
# the press that changed it has settled. A press that did anything is given this long for its
# late files, and so is the walk's own press that set a choice back.
WRITE_GRACE = 1.0
# A press has settled once nothing it set going has been heard of for this long.
QUIET = 0.35
SETTLE_BOUND = 30
MAX_STOPS = 120
TEXT_ROLES = ("text", "entry", "password text", "terminal")
WINDOW_ROLES = ("frame", "window", "dialog")
SHEET_ROLES = ("dialog", "menu", "popup menu", "list", "combo box")
# A control of these roles is a button: Return and Space do the same on it.
BUTTON_ROLES = ("push button", "toggle button", "check box", "link", "switch", "combo box")
CHOSEN_ROLES = ("radio button", "page tab", "radio menu item")
CONTROL_ROLES = BUTTON_ROLES + CHOSEN_ROLES + TEXT_ROLES + ("list item", "menu item", "check menu item", "slider",
                                                          "spin button", "tree item")
COUNTS = ("checked", "selected", "expanded", "popups", "windows", "focus", "files", "requests", "opened")
# What a popup of a window shows as on the bus (a drop-down's list, a menu, a sheet).
POPUP_ROLES = ("dialog", "menu", "popup menu", "alert dialog")
# What a key that types may do beside typing.
TYPING_COUNTS = ("checked", "selected", "popups", "windows", "opened", "requests")


START = time.time()
# HELD_KEY_WALK_TRACE=FILE: each line printed, with its time, and how the screens were entered
# and walked, appended to FILE (to follow a slow or lost walk).
TRACE = open(os.environ["HELD_KEY_WALK_TRACE"], "a") if os.environ.get("HELD_KEY_WALK_TRACE") else None


def note(text):
    """A word on stderr (printed with a failed walk), and in the trace."""
    print(text, file=sys.stderr, flush=True)
    if TRACE:
        TRACE.write("%7.2f %s\n" % (time.time() - START, text))
        TRACE.flush()


def report(*fields):
    print("|".join(str(f) for f in fields), flush=True)
    if TRACE:
        TRACE.write("%7.2f %s\n" % (time.time() - START, "|".join(str(f) for f in fields)))
        TRACE.flush()


# Files written ------------------------------------------------------------------------------

class Writes:
    """The files written in the data folder (and the folders in it), by inotify: a file closed
    after writing or renamed into place, lock files and a save's temporary files apart."""
    IN_CLOSE_WRITE, IN_MOVED_TO, IN_NONBLOCK = 0x8, 0x80, 0o4000
    NAMES = re.compile(r".*\.(json|journal|md|txt)$")

    def __init__(self, folder):
        self.libc = ctypes.CDLL("libc.so.6", use_errno=True)
        self.fd = self.libc.inotify_init1(self.IN_NONBLOCK)
        self.seen = []
        self.last = 0.0
        for path in [folder] + [os.path.join(folder, d) for d in ("meetings",)]:
            if os.path.isdir(path):
                self.libc.inotify_add_watch(self.fd, path.encode(), self.IN_CLOSE_WRITE | self.IN_MOVED_TO)

    def read(self):
        try:
            data = os.read(self.fd, 65536)
        except (BlockingIOError, OSError):
            return
        offset = 0
        while offset + 16 <= len(data):
            _, _, _, length = struct.unpack_from("iIII", data, offset)
            filename = data[offset + 16:offset + 16 + length].rstrip(b"\0").decode(errors="replace")
            offset += 16 + length
            if self.NAMES.fullmatch(filename):
                self.seen.append(filename)
                self.last = time.time()

    def take(self):
        self.read()
        seen, self.seen = self.seen, []
        return seen


# What the program announces ------------------------------------------------------------------

def same(a, b):
    return a is not None and b is not None and a == b


def window_of(node):
    """The window an element lies in (its ancestor just below the application)."""
    last = node
    for _ in range(80):
        parent = safe(last.get_parent, None)
        if parent is None or role(parent) == "application":
            return last
        last = parent
    return last


def sheet_of(node, window):
    """The popup, sheet or list an element lies in, below its window; None when it has none."""
    current = node
    for _ in range(80):
        current = safe(current.get_parent, None)
        if current is None or same(current, window) or role(current) == "application":
            return None
        if role(current) in SHEET_ROLES and role(current) != "list" or (
                role(current) == "list" and has(current, Atspi.StateType.MODAL)):
            return current
    return None


def chosen(node):
    return has(node, Atspi.StateType.CHECKED) or has(node, Atspi.StateType.SELECTED)


# The walk -------------------------------------------------------------------------------------

class Walk:
    def __init__(self, plan):
        self.plan = plan
        self.application = plan["application"]
        # The program's announcements on the bus, as they come: states that changed, controls
        # that took the focus, popups that came, windows made.
        self.popups = []  # popups that came, as long as they may be open
        self.heard = Events(self.application, kinds=("object:state-changed", "window:create"),
                            states=("checked", "selected", "expanded", "focused", "showing"), accept=self.counted)
        self.writes = Writes(plan["data"]) if plan.get("data") else None
        self.load = None
        self.rate = None
        self.opened_holds = []  # what the windows the last press opened hold
        self.focus_names = []  # the controls the last press gave the focus to
        self.came = []         # the windows the last press made
        # (window, anchor, role, name) of the stops held on, on any screen: a control a page's
        # sections share is held on once; a screen with an anchor of its own (a step, a
        # meeting's page) has controls of its own.
        self.walked = set()
        self.screen = None
        self.turn = 0  # the stops held on so far

    def counted(self, kind, detail, source):
        """What an announcement counts as: only a popup that came counts of what shows (a page's
        parts show and hide as it changes)."""
        if kind != "object:state-changed:showing":
            return kind
        if detail != 1 or role(source) not in POPUP_ROLES:
            return None
        self.popups.append(source)
        return "popups"

    # Outside effects --------------------------------------------------------------------------

    def lines(self, path):
        try:
            with open(path or "", "rb") as f:
                return f.read().count(b"\n")
        except OSError:
            return 0

    def requests(self):
        try:
            with open(self.plan.get("requests") or "", "r") as f:
                return int(f.read().strip() or 0)
        except (OSError, ValueError):
            return 0

    def app(self):
        return app_named(self.application)

    def windows(self):
        """The program's windows that show."""
        app = self.app()
        children = (safe(lambda: app.get_child_at_index(i), None) for i in range(safe(app.get_child_count, 0))) \
            if app is not None else ()
        return [w for w in children if w is not None and has(w, Atspi.StateType.SHOWING)]

    def window(self):
        """The screen's window: of two of its name (the onboarding over the main window) the
        active one, else the one opened last."""
        app = self.app()
        found = []
        for i in range(safe(app.get_child_count, 0) if app else 0):
            child = safe(lambda: app.get_child_at_index(i), None)
            if child is not None and name(child) == self.screen["window"] and has(child, Atspi.StateType.SHOWING):
                found.append(child)
        active = [w for w in found if has(w, Atspi.StateType.ACTIVE)]
        return (active or found or [None])[-1]

    def scope(self):
        window = self.window()
        within = self.screen.get("within")
        if window is None or not within:
            return window
        return find(window, within)

    # Load and repeat rate ---------------------------------------------------------------------

    def set_rate(self, delay, per_second):
        if self.rate != (delay, per_second):
            repeat_rate(delay, per_second)
            self.rate = (delay, per_second)

    @staticmethod
    def stress(workers, seconds):
        """stress-ng's CPU workers, in a process group of their own; None without stress-ng. They
        end with the walk whatever ends it (the parent's death signal; its workers watch their
        parent), and after `seconds` at the latest."""
        if workers <= 0:
            return None
        if shutil.which("stress-ng") is None:
            note("no stress-ng: the walk runs without load")
            return None
        libc = ctypes.CDLL("libc.so.6", use_errno=True)
        PR_SET_PDEATHSIG = 1
        return subprocess.Popen(["stress-ng", "--cpu", str(workers), "--timeout", str(seconds)],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True,
                                preexec_fn=lambda: libc.prctl(PR_SET_PDEATHSIG, signal.SIGTERM))

    @staticmethod
    def unstress(process):
        if process is None:
            return
        try:
            os.killpg(process.pid, signal.SIGTERM)
            process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()
        except ProcessLookupError:
            process.wait()

    def loaded(self, per_processor):
        """While a key is down: `per_processor` workers for each processor of this process."""
        if per_processor and self.load is None:
            self.load = self.stress(per_processor * len(os.sched_getaffinity(0)), 120)
        elif not per_processor:
            self.unstress(self.load)
            self.load = None

    def conditions(self, key_index):
        """The conditions of the next hold: all of them, or the one whose turn it is (the
        stop's Return and Space take two that follow each other, and each stop starts one
        further on)."""
        conditions = self.plan["conditions"]
        if not self.plan.get("alternate"):
            return conditions
        return [conditions[(self.turn + key_index) % len(conditions)]]

    # One press --------------------------------------------------------------------------------

    def settle(self, since):
        """Waits until nothing the last key set going has been heard of for QUIET s, and the
        program answers the bus; bound only a hung program reaches."""
        deadline = time.time() + SETTLE_BOUND
        # A request sent or a thing handed to the desktop is heard of too (a window may come
        # of its answer).
        outside = (self.requests(), self.lines(self.plan.get("opened")))
        outside_last = 0.0
        while time.time() < deadline:
            self.heard.pump()
            if self.writes:
                self.writes.read()
            now_outside = (self.requests(), self.lines(self.plan.get("opened")))
            if now_outside != outside:
                outside, outside_last = now_outside, time.time()
            latest = max(since, self.heard.last, self.writes.last if self.writes else 0.0, outside_last)
            if time.time() - latest >= QUIET:
                # The program's main thread is free: it answers.
                app = self.app()
                if app is None or safe(app.get_child_count, None) is None:
                    return
                self.heard.pump()
                if max(self.heard.last, self.writes.last if self.writes else 0.0) <= latest:
                    return
            time.sleep(0.05)

    def measured(self, stop, keys, typing, late=False):
        """Runs `keys` (a function that presses) on the stop and counts what it did. The
        selections and focus inside a window it opened are that window's own (a file dialog
        selecting its folder); what a held key did there shows in what the window holds
        afterwards (`self.opened_holds`, compared with the tap's). `late`: counts what came
        since the last count ended, against the state before that count's keys."""
        if late:
            opened, requests, before = self.baseline
        else:
            self.heard.take()
            self.popups = []
            if self.writes:
                self.writes.take()
            opened, requests = self.lines(self.plan.get("opened")), self.requests()
            before = self.windows()
            self.baseline = (opened, requests, before)
        home = window_of(stop)
        keys()
        self.settle(time.time())
        events = self.heard.take()
        # A window the bus did not announce (Qt announces no window it shows without
        # activating, nor always one it makes) is one that shows now and did not before.
        events += [("window:create", 1, w) for w in self.windows()
                   if not any(same(w, b) for b in before)
                   and not any(kind == "window:create" and same(w, source) for kind, _, source in events)]
        counts = dict.fromkeys(COUNTS, 0)
        focused = []
        windows = []
        self.came = []
        self.focus_names = []
        for kind, detail, source in events:
            if kind == "window:create":
                counts["windows"] += 1
                windows.append(source)
                self.came.append(source)
            elif kind in ("object:state-changed:focused", "object:state-changed:selected") \
                    and not same(window_of(source), home):
                continue
            elif kind == "object:state-changed:focused":
                # A control the key may act on next (a transcript's line that takes the focus
                # when the transcript opens is read, not pressed).
                if role(source) in CONTROL_ROLES and not same(source, stop) and not any(same(source, f) for f in focused):
                    focused.append(source)
                    self.focus_names.append("%s %s" % (role(source), name(source)))
            elif kind == "popups":
                counts["popups"] += 1
            else:
                counts[kind.rsplit(":", 1)[1]] += 1
        counts["focus"] = len(focused)
        self.opened_holds = sorted("%s:%s" % (role(n), name(n)) for w in windows for n in nodes(w)
                             if role(n) not in ("", "invalid"))
        counts["files"] = len(self.writes.take()) if self.writes else 0
        counts["requests"] = self.requests() - requests
        counts["opened"] = self.lines(self.plan.get("opened")) - opened
        if typing:
            for count in COUNTS:
                if count not in TYPING_COUNTS:
                    counts[count] = 0
        for count in self.screen.get("ignore", ()):
            counts[count] = 0
        return counts

    def late_files(self, counts):
        """The files a counted press set going that came after its count: waited for where it
        did anything (a check box's state, a delete's focus move)."""
        if not self.writes or not any(counts.values()):
            return 0
        time.sleep(WRITE_GRACE)
        return len(self.writes.take())

    @staticmethod
    def text(counts):
        return " ".join("%s=%d" % (k, v) for k, v in counts.items() if v) or "nothing"

    # Coming back after a press ----------------------------------------------------------------

    def focused(self):
        self.heard.pump()
        focus = self.heard.focused
        if focus is not None and has(focus, Atspi.StateType.FOCUSED):
            return focus
        window = self.window()
        found = None
        for node in nodes(window) if window is not None else ():
            if not same(node, window) and has(node, Atspi.StateType.FOCUSED):
                found = node
        return found

    def focus_on(self, node):
        """Gives the keyboard focus to `node` as a screen reader does; true once it has it."""
        # A control busy for a moment after its press ("Make notes" while the notes are asked
        # for) takes the focus once it is enabled again.
        if node is not None:
            wait_for(lambda: has(node, Atspi.StateType.ENABLED) or not self.alive(node), bound=10)
        if node is None or not do(node, "SetFocus"):
            note("no SetFocus on %s %s: %s" % (role(node), name(node), action_names(node) if node else None))
            return False
        if wait_for(lambda: has(node, Atspi.StateType.FOCUSED), bound=10) is not None:
            self.rest()
            return True
        now = self.focused()
        note("SetFocus on %s %s left the focus on %s %s" % (role(node), name(node), role(now) if now else "nothing",
                                                           name(now) if now else ""))
        return False

    def alive(self, node):
        return node is not None and not has(node, Atspi.StateType.DEFUNCT) and role(node) not in ("", "invalid")

    def close(self, what, stop, key_name):
        """Closes a window or sheet a key opened: a "close" control in it (with Return where it
        has the focus, as a person closes a message), else Escape. The focus must then come back
        to the stop that opened it."""
        closer = None
        for spec in self.plan.get("close", ()):
            closer = find(what, spec)
            if closer is not None:
                break
        if closer is not None and has(closer, Atspi.StateType.FOCUSED):
            key("Return")
        elif closer is None or not press(closer):
            key("Escape")
        if not wait_for(lambda: not self.alive(what), bound=20):
            self.fault(stop, key_name, "what it opened (%s %s) does not close" % (role(what), name(what)))
            return False
        self.settle(time.time())
        back = wait_for(lambda: self.alive(stop) and has(stop, Atspi.StateType.FOCUSED), bound=5)
        if not back:
            now = self.focused()
            self.fault(stop, key_name, "the focus does not come back to it when what it opened closes (it is on %s %s)"
                       % (role(now) if now else "nothing", name(now) if now else ""))
        return True

    def restore(self, stop, key_name, known):
        """Brings the screen back with the focus on the stop, after a press on it; the stop to
        go on with (another when this one went, a row deleted), or None when the screen is gone
        for good. `known`: the stop's (role, name), as it was before the press."""
        self.heard.pump()
        # A window the press made, whether it took the keyboard or not.
        for came in self.came:
            if self.alive(came) and has(came, Atspi.StateType.SHOWING) and not same(came, self.window()):
                self.close(came, stop, key_name)
        opened = [p for p in self.popups if self.alive(p) and has(p, Atspi.StateType.SHOWING)]
        self.popups = []
        if opened or (self.alive(stop) and has(stop, Atspi.StateType.EXPANDED)):
            # A drop-down's list or a menu open (the focus may stay on what opened it).
            key("Escape")
            # A drop-down says so itself (its list may stay on the bus, hidden, showing or not).
            if not wait_for(lambda: not (self.alive(stop) and has(stop, Atspi.StateType.EXPANDED))
                            if self.alive(stop) and has(stop, Atspi.StateType.EXPANDABLE)
                            else not any(self.alive(p) and has(p, Atspi.StateType.SHOWING) for p in opened),
                            bound=20):
                self.fault(known, key_name, "the popup it opened does not close")
            self.settle(time.time())
            if self.alive(stop) and not has(stop, Atspi.StateType.FOCUSED):
                now = self.focused()
                self.fault(known, key_name, "the focus does not come back to it when the popup it opened closes "
                           "(it is on %s %s)" % (role(now) if now else "nothing", name(now) if now else ""))
        focus = self.focused()
        if focus is not None and (same(focus, stop) or (role(focus), name(focus)) == known) and self.up():
            return focus  # (the same control, made anew when its list changed)
        window = self.window()
        if focus is not None:
            home = window_of(focus)
            if window is None and not any(same(home, w) for w in self.came):
                pass  # the key closed the screen's window (its "Not now"): the focus went back
            elif window is None or not same(home, window):
                self.close(home, stop, key_name)
            else:
                sheet = sheet_of(focus, window)
                within = self.scope()
                if sheet is not None and not (within is not None and same(sheet, within)):
                    self.close(sheet, stop, key_name)
        if not self.alive(stop) or not has(stop, Atspi.StateType.SHOWING) or (role(stop), name(stop)) != known:
            # Gone, going or left behind: a list or a step made anew shows the same control as
            # a new element.
            stop = wait_for(lambda: self.find_stop(known), bound=10) if self.up() else None
        if stop is not None and self.up():
            if not has(stop, Atspi.StateType.FOCUSED) and not self.focus_on(stop):
                self.fault(known, key_name, "cannot be given the focus again")
            return stop
        if self.up():
            # The stop went (a row deleted): the focus is on what came in its place.
            focus = self.focused()
            scope = self.scope()
            if focus is None:
                self.fault(known, key_name, "when it went, the focus went to no control")
                key("Tab")
                self.settle(time.time())
                focus = self.focused()
            if focus is not None and scope is not None and same(window_of(focus), window_of(scope)):
                return focus
        # Led to another screen: back the way the screen came.
        if not self.enter():
            return None
        again = wait_for(lambda: self.find_stop(known), bound=10)
        if again is not None and self.focus_on(again):
            return again
        if again is None:
            # It went for good (it turned something on): on with the control that has the focus.
            focus = self.focused()
            if focus is None:
                key("Tab")
                self.settle(time.time())
                focus = self.focused()
            if focus is not None:
                return focus
        note("cannot find %s %s again on %s (%s)" % (known[0], known[1], self.screen["name"],
                                                     "it is not there" if again is None else "it takes no focus"))
        return None

    def find_stop(self, known):
        scope = self.scope()
        if scope is None:
            return None
        wanted_role, wanted_name = known
        first = None
        for node in nodes(scope):
            if role(node) == wanted_role and name(node) == wanted_name and action_names(node):
                # One that shows, of a step or page that was and one that is. (A control that
                # offers no action yet is still coming in.)
                if has(node, Atspi.StateType.SHOWING):
                    return node
                first = first or node
        return first

    # Screens ------------------------------------------------------------------------------------

    def up(self):
        scope = self.scope()
        if scope is None:
            return False
        anchor = self.screen.get("anchor")
        if anchor and find(scope if not self.screen.get("within") else self.window(), anchor) is None:
            return False
        app = self.app()
        for spec in self.screen.get("enter", ()):
            if ":" in spec and spec.split(":")[0] in CHOSEN_ROLES:
                node = find(app, spec)
                if node is not None and not chosen(node):
                    return False
        return True

    def way_back(self, app):
        return self.present(app, self.screen.get("back", ()))

    def present(self, app, specs):
        """A control matching one of `specs` to press: one that shows, else one in the window
        the keyboard is in (a step that came a moment ago may not say yet that it shows)."""
        focus = self.focused()
        in_focus = None
        for node in nodes(app):
            if not any(spec_matches(node, spec) for spec in specs) or not action_names(node):
                continue
            if has(node, Atspi.StateType.SHOWING):
                return node
            if in_focus is None and focus is not None and same(window_of(node), window_of(focus)) \
                    and has(node, Atspi.StateType.VISIBLE):
                in_focus = node
        return in_focus

    def enter(self):
        """Brings the screen up through AT-SPI presses; false when it cannot. Where a key led on
        (the next step, a meeting's page), a "back" control that shows comes first."""
        for attempt in range(8):
            if self.up() or (attempt > 0 and wait_for(self.up, bound=2)):
                return True
            app = self.app()
            if app is None:
                return False
            back = self.way_back(app)
            if TRACE:
                w = self.window()
                print("enter", self.screen["name"], "attempt", attempt, "window", w is not None and has(w, Atspi.StateType.ACTIVE),
                      "anchor", self.screen.get("anchor") and find(w, self.screen["anchor"]) is not None,
                      "back", back is not None, "windows", [(name(c), has(c, Atspi.StateType.ACTIVE)) for c in
                      (safe(lambda: app.get_child_at_index(i), None) for i in range(safe(app.get_child_count, 0))) if c],
                      "focus", role(self.focused()) if self.focused() else None, name(self.focused()) if self.focused() else None,
                      file=TRACE, flush=True)
            if back is not None and press(back):
                self.settle(time.time())
                continue
            for spec in self.screen.get("enter", ()):
                if spec.endswith("?"):
                    # Pressed only where it shows (a step the way back may have gone back to).
                    node = self.present(self.app(), [spec[:-1]])
                    if node is not None and press(node):
                        self.settle(time.time())
                    continue
                # One that shows and can be pressed (a window or step still coming has neither).
                node = wait_for(lambda: (lambda n: n if n is not None and has(n, Atspi.StateType.SHOWING)
                                         and action_names(n) else None)(find(self.app(), spec)), bound=30) \
                    or find(self.app(), spec)
                if node is None:
                    note("cannot enter %s: no %r" % (self.screen["name"], spec))
                    return False
                if role(node) in CHOSEN_ROLES and chosen(node) and not spec.endswith("!"):
                    continue
                if not press(node):
                    note("cannot enter %s: %r has no press" % (self.screen["name"], spec))
                    return False
                self.settle(time.time())
            if wait_for(self.up, bound=10):
                return True
        note("cannot enter %s" % self.screen["name"])
        return False

    def fault(self, stop, key_name, what):
        """A fault of the stop (an element, or its (role, name) once it may be gone)."""
        kind, label = stop if isinstance(stop, tuple) else (role(stop), name(stop)) if stop is not None else ("", "")
        report("fault", self.screen["name"], kind, label, key_name, what)

    # Holding keys on a stop -------------------------------------------------------------------

    def typing(self, stop, key_name):
        if role(stop) not in TEXT_ROLES:
            return False
        return key_name == "space" or has(stop, Atspi.StateType.MULTI_LINE)

    def clear_typed(self, stop, before):
        """Takes back what a key typed into an empty field (a search field filters by it)."""
        for _ in range(3):
            if before != 0 or not self.alive(stop) or not has(stop, Atspi.StateType.FOCUSED) \
                    or self.characters(stop) == 0:
                return
            chord("Control_L", "a")
            key("BackSpace")
            self.settle(time.time())
            wait_for(lambda: self.characters(stop) == 0, bound=5)
        note("%s %s keeps what was typed" % (role(stop), name(stop)))

    def characters(self, stop):
        text = safe(stop.get_text_iface, None)
        return safe(text.get_character_count, 0) if text is not None else 0

    @staticmethod
    def chosen(node):
        """Whether a choice (a radio button, or a page tab of a row of tabs) is the chosen one."""
        return has(node, Atspi.StateType.CHECKED) or (role(node) == "page tab" and has(node, Atspi.StateType.SELECTED))

    @staticmethod
    def chosen_sibling(stop):
        """The radio button (or page tab) of the stop's group that is chosen, when another than
        the stop: the nearest one, under the stop's parent or up to three levels above."""
        if role(stop) not in ("radio button", "page tab") or Walk.chosen(stop):
            return None
        around = stop
        for _ in range(4):
            around = safe(around.get_parent, None)
            if around is None:
                return None
            for node in nodes(around):
                if role(node) == role(stop) and Walk.chosen(node) and not same(node, stop):
                    return node
        return None

    def set_back(self, stop, made, known):
        """Chooses the choice made before (its (role, name)) again, so that the next key has
        something to choose."""
        if made is None or not self.alive(stop) or not self.chosen(stop):
            return stop
        stop = stop if (role(stop), name(stop)) == known else self.find_stop(known)
        sibling = self.find_stop(made)
        if sibling is None or not press(sibling):
            return stop
        wait_for(lambda: self.chosen(sibling) or not self.alive(sibling), bound=10)
        self.settle(time.time())
        if self.writes:
            time.sleep(WRITE_GRACE)  # its save, which is no key's
            self.writes.take()
        again = stop if self.alive(stop) and (role(stop), name(stop)) == known else self.find_stop(known)
        if again is None or not self.focus_on(again):
            self.fault(known, "", "cannot be given the focus again")
        return again

    def changed_screen(self, left=False):
        """Whether the last press changed the screen: a window came and took the keyboard, or the
        screen's page or step gave way to another. `left`: the press left the screen for good (a
        control held last), which changed it unless the window closed and none came."""
        if any(self.alive(w) and has(w, Atspi.StateType.ACTIVE) for w in self.came):
            return True
        if not left and self.up():
            return False
        window = self.window()
        # (A window that closed gave the keyboard back where it was before.)
        return window is not None and has(window, Atspi.StateType.ACTIVE)

    def landing(self, left=False):
        """Where the last press put the keyboard focus when it changed the screen: the control of
        what came that has it (None when none has), and the window that came (None for a page or
        step that came in the screen's window); (None, None) when it changed nothing."""
        if not self.changed_screen(left):
            return None, None
        came = [w for w in self.came if self.alive(w) and has(w, Atspi.StateType.ACTIVE)]
        where = came[-1] if came else None

        def in_what_came():
            focus = self.focused()
            if focus is None or not has(focus, Atspi.StateType.SHOWING):
                return None
            return focus if where is None or same(window_of(focus), where) else None

        return wait_for(in_what_came, bound=5), where

    def check_focus_moved(self, known, key_name, left=False):
        """After a press that changed the screen, a control of what came has the keyboard focus:
        a screen reader says where the user is, and the next Tab starts there. The control."""
        if not self.changed_screen(left):
            return None
        landed, where = self.landing(left)
        if landed is None:
            now = self.focused()
            self.fault(known, key_name, "it changed the screen, and the focus is %s" % (
                "nowhere" if now is None else "on %s %s, %s" % (role(now), name(now), "outside the window that came"
                                                                if where is not None else "hidden")))
        return landed

    @staticmethod
    def called(node):
        return "%s %s" % (role(node), name(node)) if node is not None else "nothing"

    def held_landing(self):
        """Where a hold left the keyboard focus, after a tap of its key changed the screen: on a
        control of what came, or (the hold came back) of the screen walked."""
        # The screen changes a moment after the key where the tap's did (a step that moves on
        # after the choice).
        wait_for(self.changed_screen, bound=5)
        if not self.changed_screen():
            return self.called(self.focused())
        return self.called(self.landing()[0])

    def lands_by_itself(self, stop, key_name, known, made, wanted):
        """Whether the screen a tap of the key brings moves the keyboard focus on to `wanted` by
        itself, where a hold's focus landed and the tap's did not: the program moves the focus
        after an arrival (a "Turn on" that goes once its permission is read hands it to
        "Continue"), and whether that came before a landing was read depends on timing alone. A
        hold that went on through the screen its tap brought lands where no tap's screen goes
        by itself. Tapped again (uncounted), and waited for up to a bound only that reaches.
        The stop to go on with (None when the screen is gone for good), and whether it did."""
        stop = self.restore(stop, key_name, known)
        if stop is not None:
            stop = self.set_back(stop, made, known)
        if stop is None:
            return None, False
        self.rest()
        self.measured(stop, lambda: key(key_name), False)
        came = wait_for(lambda: self.called(self.landing()[0]) == wanted, bound=SETTLE_BOUND) is not None
        if self.writes:
            time.sleep(WRITE_GRACE)  # the uncounted tap's own saves
            self.writes.take()
        return stop, came

    @staticmethod
    def rest():
        """Waits out the program's arrival rule since the walk's own last key (a press within
        400 ms of the input that brought something is meant for what was there before), so
        that every tap and hold is a press the program must act on."""
        time.sleep(max(0.0, ARRIVAL - (time.time() - LAST_KEY[0])))

    def hold_on(self, stop):
        """Return, then Space: a tap, then a hold in each condition. The stop to go on with."""
        label, kind = name(stop), role(stop)
        made = self.chosen_sibling(stop)
        made = (role(made), name(made)) if made is not None else None
        taps = {}
        again = {}  # whether the key acted in a hold after its tap
        for key_index, key_name in enumerate(("Return", "space")):
            typing = self.typing(stop, key_name)
            before = self.characters(stop) if typing else None
            shown_checked = has(stop, Atspi.StateType.CHECKED)
            self.rest()
            tap = self.measured(stop, lambda: key(key_name), typing)
            if not typing and not any(tap.values()):
                # On a loaded machine the program can read the tap after the walk has heard
                # nothing for a while and the bus has answered: what comes during a rest is the
                # tap's. The key is never tapped again: a control that lost the first key it
                # got did so where a user met it.
                time.sleep(1.0)
                tap = self.measured(stop, lambda: None, typing, late=True)
            if not typing:
                tap["files"] += self.late_files(tap)
            holds = self.opened_holds
            report("held", self.screen["name"], kind, label, key_name, "tap", self.text(tap))
            # Where the tap's screen change put the focus: the program moves it there once the
            # new screen is built, which on a loaded machine can come after the tap was counted
            # (a step that moves on a moment after the choice), even within a hold's count.
            landed = set()
            if not typing:
                # (A screen swapped in, whose focus went nowhere, counts nothing.)
                node = self.check_focus_moved((kind, label), key_name)
                if node is not None:
                    landed.add(self.called(node))
                    # And where it rests once the screen is in: the program may move it on.
                    self.settle(time.time())
                    rest = self.landing()[0]
                    if rest is not None:
                        landed.add(self.called(rest))
                    if TRACE:
                        print("%7.2f landed %s" % (time.time() - START, " or ".join(sorted(landed))), file=TRACE, flush=True)
            taps[key_name] = tap
            again[key_name] = False
            if typing:
                self.clear_typed(stop, before)
            stop = self.restore(stop, key_name, (kind, label))
            if stop is None:
                return None
            stop = self.set_back(stop, made, (kind, label))
            if stop is None:
                return None
            for delay, per_second, loaded in self.conditions(key_index):
                condition = "%d/%d%s" % (delay, per_second, " loaded %d" % loaded if loaded else "")
                self.set_rate(delay, per_second)
                before = self.characters(stop) if typing else None
                target = stop

                def held():
                    self.loaded(loaded)
                    try:
                        hold(key_name, HOLD_MS)
                    finally:
                        self.loaded(0)

                # A button that shows what it did for a moment ("Copy" reads "Copied", checked,
                # for 1.5 s) shows nothing new for a press that comes meanwhile: the hold waits
                # until it reads as before its tap, so that what the hold does can be seen.
                if kind == "push button" and self.alive(target):
                    wait_for(lambda: has(target, Atspi.StateType.CHECKED) == shown_checked
                             or not self.alive(target), bound=10)
                self.rest()
                counts = self.measured(target, held, typing)
                if not typing and any(tap.values()) and not any(counts.values()):
                    time.sleep(1.0)  # what the program does late is the hold's too
                    counts = self.measured(target, lambda: None, typing, late=True)
                    if not any(counts.values()):
                        # A held key the program took for one still down, or a control that acts
                        # only on a quick press: the user's key did nothing.
                        self.fault((kind, label), key_name, "held in %s it did nothing where a tap acts (%s)"
                                   % (condition, self.text(tap)))
                if not typing:
                    counts["files"] += self.late_files(counts)
                again[key_name] = again[key_name] or any(counts.values())
                report("held", self.screen["name"], kind, label, key_name, condition, self.text(counts))
                # A key whose tap moved the focus (to a step or window it brought, counted or
                # found where it landed) is judged by what it did there and where it landed
                # (below): where the program itself moves the focus after an arrival (a card that
                # changes once a permission is read) the number of moves depends on timing alone.
                more = [c for c in COUNTS if counts[c] > tap[c] and not (c == "focus" and (tap[c] >= 1 or landed))]
                if more:
                    self.fault((kind, label), key_name, "held in %s it did more than a tap: %s (a tap: %s)%s"
                               % (condition, self.text(counts), self.text(tap),
                                  "; the focus went to " + ", ".join(self.focus_names) if "focus" in more else ""))
                if self.opened_holds != holds:
                    came = sorted(set(self.opened_holds) - set(holds))
                    went = sorted(set(holds) - set(self.opened_holds))
                    self.fault((kind, label), key_name, "held in %s it acted in the window it opened: %s" % (
                        condition, "; ".join(["now " + ", ".join(came[:3])] * bool(came) + ["no more " + ", ".join(went[:3])] * bool(went))))
                # A key whose tap changed the screen leaves the focus where the tap's screen puts
                # it: a hold that walked on through that screen (its repeats pressed the control
                # the tap gave the focus to) lands on what came of it, the screen passed through
                # never announced.
                if landed and not typing:
                    where = self.held_landing()
                    if TRACE:
                        print("%7.2f held, landed %s" % (time.time() - START, where), file=TRACE, flush=True)
                    if where not in landed:
                        stop, by_itself = self.lands_by_itself(stop, key_name, (kind, label), made, where)
                        note("%s %s %s held in %s landed on %s, a tap on %s: a tap's screen %s there by itself"
                             % (self.screen["name"], kind, label, condition, where, " or ".join(sorted(landed)),
                                "moves" if by_itself else "does not move"))
                        if stop is None:
                            return None
                        if not by_itself:
                            self.fault((kind, label), key_name, "held in %s it went on: the focus landed on %s, "
                                       "where a tap's lands on %s" % (condition, where, " or ".join(sorted(landed))))
                if typing:
                    self.clear_typed(stop, before)
                stop = self.restore(stop, key_name, (kind, label))
                if stop is None:
                    return None
                stop = self.set_back(stop, made, (kind, label))
                if stop is None:
                    return None
        # A button takes Return where it takes Space; one that acts only once (it turned
        # something on, and then acted no more) is not asked again.
        if kind in BUTTON_ROLES and any(taps["Return"].values()) != any(taps["space"].values()) \
                and (not any(taps["Return"].values()) or again["Return"]):
            acts, idle = ("Space", "Return") if any(taps["space"].values()) else ("Return", "Space")
            self.fault((kind, label), "", "%s does nothing where %s acts" % (idle, acts))
        self.turn += 1
        return stop

    def hold_last(self, spec):
        """A control that leaves the screen for good: Return held once, in the first condition
        (on the window itself for "default": its default button). It may lead on once: one
        window, one other control given the focus; a window that came meanwhile stays."""
        scope = self.scope()
        if spec == "default":
            stop, kind = scope, "window"
        else:
            stop = find(scope, spec) if scope is not None else None
            if stop is None or not self.focus_on(stop):
                report("fault", self.screen["name"], "", spec, "Return", "cannot be given the focus")
                return
            kind = role(stop)
        delay, per_second, _ = self.plan["conditions"][0]
        self.set_rate(delay, per_second)
        counts = self.measured(stop, lambda: hold("Return", HOLD_MS), False)
        report("held", self.screen["name"], kind, spec, "Return", "%d/%d" % (delay, per_second), self.text(counts))
        if kind != "window":
            self.check_focus_moved((kind, spec), "Return", left=True)
        if counts["windows"] > 1 or counts["focus"] > 1:
            self.fault((kind, spec), "Return", "held, it led on more than once: %s%s" % (
                self.text(counts), "; the focus went to " + ", ".join(self.focus_names) if counts["focus"] > 1 else ""))
        closed = [name(w) for w in self.came if not (self.alive(w) and has(w, Atspi.StateType.SHOWING))]
        if closed:
            self.fault((kind, spec), "Return", "held, it closed the window that came of it (%s)" % ", ".join(closed))

    def walk_screen(self, screen):
        self.screen = screen
        if not self.enter():
            return False
        skip = set(screen.get("skip", ())) | set(screen.get("last", ())) | set(self.plan.get("skip", ()))
        rows = dict.fromkeys(screen.get("rows", ()), 0)
        seen = []
        stop = self.focused()
        scope = self.scope()
        if "*" in skip:
            stop = None
        if "*" not in skip and (stop is None or scope is None or not self.inside(stop, scope)):
            key("Tab")
            self.settle(time.time())
            stop = self.focused()
        for _ in range(MAX_STOPS if "*" not in skip else 0):
            if stop is None:
                report("fault", screen["name"], "", "", "Tab", "no control has the focus")
                break
            here = (role(stop), name(stop))
            if TRACE:
                print("%7.2f stop %s" % (time.time() - START, here), file=TRACE, flush=True)
            # Round the screen: the same element again (two controls may share a role and a
            # name: the sidebar's "Sign in" and the account section's), or a name come round
            # a third time (a list made anew).
            if any(same(stop, s) for s in seen) or [(role(s), name(s)) for s in seen].count(here) >= 2:
                break
            seen.append(stop)
            walked = (screen["window"], screen.get("anchor", "")) + here
            held = "*" not in skip and here[1] not in skip and walked not in self.walked \
                and here[0] not in WINDOW_ROLES and self.inside(stop, self.scope())
            row = next((r for r in rows if here[1].startswith(r)), None) if held else None
            if row is not None:
                rows[row] += 1
            if held and (row is None or rows[row] <= 2):
                self.walked.add(walked)
                stop = self.hold_on(stop)
                if stop is None:
                    if self.app() is None:
                        print("lost: the program left on %s" % screen["name"])
                        return False
                    note("cannot come back to %s" % screen["name"])
                    return False
            before = stop
            key("Tab")
            self.settle(time.time())
            stop = self.focused()
            if same(stop, before):
                break  # the screen's one control
        for spec in screen.get("last", ()):
            self.hold_last(spec)
        then = screen.get("then")
        if then:
            self.screen = dict(screen, window=then, within=None, anchor=None, enter=[])
            if wait_for(lambda: self.window() is not None and self.focused() is not None, bound=30) is None:
                report("fault", screen["name"], "", then, "", "the window came without the keyboard focus on a control")
        return self.app() is not None

    def inside(self, node, scope):
        """Whether the element is one of the screen's: under its scope, or for a sheet (which
        keeps the keyboard to itself) anywhere in its window."""
        if scope is None:
            return False
        if self.screen.get("within") and same(window_of(node), window_of(scope)):
            return True
        current = node
        for _ in range(80):
            if same(current, scope):
                return True
            current = safe(current.get_parent, None)
            if current is None:
                return False
        return False


def main():
    plan = json.loads(sys.argv[1])
    if wait_for(lambda: app_named(plan["application"]), bound=60) is None:
        note("no %s on the bus" % plan["application"])
        return 1
    walk = Walk(plan)
    try:
        for screen in plan["screens"]:
            if not walk.walk_screen(screen):
                return 1
    finally:
        walk.loaded(0)
    return 0


sys.exit(main())
