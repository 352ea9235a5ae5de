#!/usr/bin/python3
# Opens every drop-down, menu and sheet of the running program's main window, the way a
# keyboard user does, and closes each one again: the control gets the focus through AT-SPI,
# Space opens it (Return for a button that opens a sheet), then every other popup is closed
# with Escape and the rest choose the next entry with Down and Return. Pages are then left
# while their popups' items still exist: the next section, the next sidebar tab.
#
#   popup_walk.py APPLICATION TAB[/SECTION][+] ...
#   popup_walk.py APPLICATION --leave-open NAME TAB[/SECTION][+]
#
# A step ending in "+" names a page that builds itself between frames after it is chosen (the
# meetings tab): the walk waits until a control that opens a popup shows on it.
#
# With --leave-open, only the control named NAME on that page is opened and its next entry
# highlighted with Down (a sheet is left as it opened, its first control focused); the walk ends
# once the bus shows that entry highlighted (selected), and the popup stays open for a picture.
#
# Prints one line per popup opened ("opened|<tab>|<section>|<role>|<name>|<how closed>") and
# "lost: <reason>" when the program left the bus. Exit status 0 when every step happened, 1
# otherwise. Waits are bounded by the bus (every query waits for the program's answer); each
# wait for a state gives up after 30 s.
import os
import sys
import time

sys.dont_write_bytecode = True  # no cache files in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from atspi_common import Atspi, app_named, has, key, name, nodes, press, role, wait_for  # noqa: E402

POPUP_ROLES = {"list item", "menu item", "dialog"}


def showing(node):
    return has(node, Atspi.StateType.SHOWING)


def waited(condition, what):
    """Whether `condition` came true within 30 s; says what did not come."""
    if wait_for(condition):
        return True
    print("timed out waiting for %s" % what, file=sys.stderr)
    return False


def focus(node):
    action = node.get_action_iface()
    if action is not None:
        for i in range(action.get_n_actions()):
            if action.get_action_name(i) == "SetFocus":
                return action.do_action(i)
    component = node.get_component_iface()
    return component is not None and component.grab_focus()


def focused(node):
    return has(node, Atspi.StateType.FOCUSED)


def selected(node):
    return has(node, Atspi.StateType.SELECTED)


def highlighted_entry(app):
    for n in nodes(app):
        if role(n) == "list item" and showing(n) and selected(n):
            return name(n)
    return None


def popup_count(app):
    return sum(1 for n in nodes(app) if role(n) in POPUP_ROLES and showing(n))


def select(app, tab_role, label):
    for n in nodes(app):
        if role(n) == tab_role and name(n) == label:
            return press(n)
    print("no %s named %r" % (tab_role, label), file=sys.stderr)
    return False


def openers(app):
    # Pickers and menu pickers are combo boxes; the profile sheet opens from its button.
    found = []
    # Controls below the fold count too: focusing one scrolls the page to it.
    for n in nodes(app):
        if role(n) == "combo box" or (role(n) == "push button" and name(n) == "Edit profile details"):
            found.append(n)
    # Sheets first: a choice made in a picker may hide the button that opens one.
    return sorted(found, key=lambda n: role(n) != "push button")


def main():
    application = sys.argv[1]
    steps = sys.argv[2:]
    leave_open = None
    if steps[:1] == ["--leave-open"]:
        leave_open, steps = steps[1], steps[2:]
    app = None
    if not waited(lambda: app_named(application) is not None, "the program on the bus"):
        return 1
    app = app_named(application)
    opened = 0
    for step in steps:
        built_later = step.endswith("+")
        tab, _, section = step.rstrip("+").partition("/")
        if not select(app, "page tab", tab):
            return 1
        if section and not select(app, "page tab", section):
            return 1
        if built_later and not waited(lambda: len(openers(app)) > 0, "the controls of %r" % step):
            return 1
        # A page without popups is still entered and left.
        # The same control is found again by its place: choosing re-renders nothing above it.
        for index in range(len(openers(app))):
            controls = openers(app)
            if index >= len(controls):
                break
            control = controls[index]
            label = name(control)
            if leave_open is not None and label != leave_open:
                continue
            before = popup_count(app)
            if not focus(control):
                print("%r cannot take the focus" % label, file=sys.stderr)
                return 1
            if not waited(lambda: focused(control), "focus on %r" % label):
                return 1
            # The reader names the control before the user presses it: a key pressed at the
            # very moment the focus lands somewhere new acts on nothing (ActivationKeys).
            time.sleep(0.5)
            key("Return" if role(control) == "push button" else "space")
            if not waited(lambda: popup_count(app) > before, "the popup of %r" % label):
                return 1
            if leave_open is not None:
                # A sheet is left as it opened, its first control focused; a list moves on to
                # its next entry.
                if role(control) != "push button":
                    entry = highlighted_entry(app)
                    key("Down")
                    if not waited(lambda: highlighted_entry(app) not in (None, entry),
                                    "the entry after %r highlighted in %r" % (entry, label)):
                        return 1
                print("opened|%s|%s|%s|%s|left open" % (tab, section, role(control), label), flush=True)
                return 0
            if role(control) == "push button" or opened % 2 == 0:
                key("Escape")
                how = "escape"
            else:
                key("Down", "Return")
                how = "chose"
            if not waited(lambda: popup_count(app) <= before, "the popup of %r to close" % label):
                return 1
            opened += 1
            print("opened|%s|%s|%s|%s|%s" % (tab, section, role(control), label, how), flush=True)
        if app_named(application) is None:
            print("lost: after %s" % step)
            return 1
    if leave_open is not None:
        print("no control named %r" % leave_open, file=sys.stderr)
        return 1
    return 0


sys.exit(main())
