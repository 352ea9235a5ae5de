#!/usr/bin/python3
# Prints every element of the application named argv[1] on the AT-SPI bus as
# "role|name|states", one a line, once the tree holds an element whose name is argv[2]; waits up
# to 30 s. states: those of --states (comma-separated, in that order; default "focused") that
# hold, joined by ",". --value adds a fourth column: "number" the current value of a Value
# interface ("%g"), "combo" a combo box's shown entry (its text, else its description),
# "extents" where it lies on the screen ("x,y,width,height" in screen pixels). An element or the
# application that goes while the tree is read (a screen being replaced) has the tree read again;
# any other error ends the script at once.
import argparse
import os
import sys
import time

sys.dont_write_bytecode = True  # no cache files in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from atspi_common import Atspi, bounds  # noqa: E402 (and its bound on a call: an application's late answer)
from gi.repository import GLib  # noqa: E402

# What the bus answers a call on an element that went away: the application's "no such object"
# (Qt's bridge), the bus's word that the application left it or ended before it replied.
# libatspi's own "The application no longer exists" is code 0 of its domain.
GONE_REPLIES = ("No such object path", "was not found in object", "was not provided by any .service files",
                "disconnected from message bus without replying")


def went_away(error):
    """Whether a bus error says the element asked, or its application, is gone."""
    if not isinstance(error, GLib.Error) or error.domain != "atspi_error":
        return False
    return error.code == 0 or any(reply in error.message for reply in GONE_REPLIES)

STATE_TYPES = {"focused": Atspi.StateType.FOCUSED, "selected": Atspi.StateType.SELECTED,
               "checked": Atspi.StateType.CHECKED, "checkable": Atspi.StateType.CHECKABLE,
               "focusable": Atspi.StateType.FOCUSABLE, "enabled": Atspi.StateType.ENABLED,
               "sensitive": Atspi.StateType.SENSITIVE, "showing": Atspi.StateType.SHOWING}


def number_value(node):
    try:
        iface = node.get_value_iface()
        return "%g" % iface.get_current_value() if iface is not None else ""
    except GLib.Error as error:
        return "error: %s" % error  # shown in the failing line


def combo_value(node):
    if node.get_role_name() != "combo box":
        return ""
    try:
        text = node.get_text_iface()
        if text is not None:
            shown = text.get_text(0, text.get_character_count())
            if shown:
                return shown
    except GLib.Error:
        pass  # (the description below)
    try:
        value = node.get_value_iface()
        if value is not None:
            return value.get_text() if hasattr(value, "get_text") else ""
    except GLib.Error:
        pass
    return node.get_description() or ""


def place(node):
    box = bounds(node)
    return "%d,%d,%d,%d" % box if box is not None else "error: no extents"  # shown in the failing line


def dump(node, states, value_of, out):
    state_set = node.get_state_set()
    line = "%s|%s|%s" % (node.get_role_name(), node.get_name() or "",
                         ",".join(name for name in states if state_set.contains(STATE_TYPES[name])))
    if value_of is not None:
        line += "|" + value_of(node)
    out.append(line)
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is not None:
            dump(child, states, value_of, out)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("application")
    parser.add_argument("needle")
    parser.add_argument("--states", default="focused")
    parser.add_argument("--value", choices=["number", "combo", "extents"])
    args = parser.parse_args()
    states = args.states.split(",")
    value_of = {"number": number_value, "combo": combo_value, "extents": place, None: None}[args.value]
    deadline = time.time() + 30
    out = []
    while time.time() < deadline:
        try:
            desktop = Atspi.get_desktop(0)
            for i in range(desktop.get_child_count()):
                app = desktop.get_child_at_index(i)
                if app is not None and app.get_name() == args.application:
                    found = []
                    dump(app, states, value_of, found)
                    out = found
                    if any(line.split("|")[1] == args.needle for line in out):
                        print("\n".join(out))
                        return 0
        except GLib.Error as error:
            if not went_away(error):
                raise
            # An element went while it was read (a screen being replaced): read the tree again.
            print("tree changed while read (%s); reading again" % error, file=sys.stderr)
        time.sleep(0.3)
    print("\n".join(out))
    print("no element named %r in %s on the accessibility bus" % (args.needle, args.application), file=sys.stderr)
    return 1


sys.exit(main())
