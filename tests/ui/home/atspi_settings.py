#!/usr/bin/python3
# Prints every element of the application named argv[1] on the AT-SPI bus as
# "role|name|states|value" once the tree holds an element whose name is argv[2]; states are the
# comma-separated ones of checked, enabled, focusable, focused; value is a combo box's shown
# entry (its text, else its first child's name). Waits up to 30 s.
import sys
import time

import gi
gi.require_version("Atspi", "2.0")
from gi.repository import Atspi

STATES = [("checked", Atspi.StateType.CHECKED), ("enabled", Atspi.StateType.ENABLED),
          ("focusable", Atspi.StateType.FOCUSABLE), ("focused", Atspi.StateType.FOCUSED)]


def value_of(node):
    if node.get_role_name() != "combo box":
        return ""
    try:
        text = node.get_text_iface()
        if text is not None:
            shown = text.get_text(0, text.get_character_count())
            if shown:
                return shown
    except Exception:
        pass
    try:
        value = node.get_value_iface()
        if value is not None:
            return value.get_text() if hasattr(value, "get_text") else ""
    except Exception:
        pass
    return node.get_description() or ""


def dump(node, out):
    state_set = node.get_state_set()
    states = ",".join(name for name, state in STATES if state_set.contains(state))
    out.append("%s|%s|%s|%s" % (node.get_role_name(), node.get_name() or "", states, value_of(node)))
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is not None:
            dump(child, out)


def main():
    wanted, needle = sys.argv[1], sys.argv[2]
    deadline = time.time() + 30
    out = []
    while time.time() < deadline:
        desktop = Atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(i)
            if app is not None and app.get_name() == wanted:
                out = []
                dump(app, out)
                if any(line.split("|")[1] == needle for line in out):
                    print("\n".join(out))
                    return 0
        time.sleep(0.3)
    print("\n".join(out))
    print("no element named %r in %s on the accessibility bus" % (needle, wanted), file=sys.stderr)
    return 1


sys.exit(main())
