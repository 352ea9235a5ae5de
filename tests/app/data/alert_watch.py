#!/usr/bin/python3
# Prints every alert the application named argv[1] shows, as a screen reader hears it: one line
# "alert|NAME" each time an element with the role "alert" comes into view or is given a new name
# while in view, flushed at once. Runs until its standard input closes or it is ended.
#
# Alerts are heard from the bridge's events (an element shown, a name changed): a toast whose
# text changes from the change it confirms to the failure that follows is heard twice, as a
# screen reader speaks both (on a busy machine, with the text it has when the event is heard). So that a missed event loses nothing, a look over what is showing
# every two seconds tells an alert in view that no event told since the last look.
import os
import sys
import threading

sys.dont_write_bytecode = True  # no cache files in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from atspi_common import Atspi, app_named, has, name, role, safe  # noqa: E402
from gi.repository import GLib  # noqa: E402

WANTED = sys.argv[1]
in_view = set()   # the alerts in view at the last look
told = set()      # alerts told by events since the last look


def alert_name(node):
    if node is None or role(node) != "alert" or not has(node, Atspi.StateType.SHOWING):
        return None
    return name(node) or None


def tell(text):
    print("alert|%s" % text.replace("\n", " "), flush=True)


def on_event(event):
    source = safe(lambda: event.source, None)
    app = safe(lambda: source.get_application(), None) if source is not None else None
    if app is None or name(app) != WANTED or role(source) != "alert":
        return
    # The name it has when the event is heard: a failure's message stays until the next change.
    text = name(source) or None
    if text:
        told.add(text)
        tell(text)


def showing_alerts(node, out, depth=0):
    # What is not showing holds nothing that is: a page out of view is not walked.
    if node is None or depth > 60 or not has(node, Atspi.StateType.SHOWING):
        return
    text = alert_name(node)
    if text:
        out.add(text)
    for i in range(safe(node.get_child_count, 0)):
        showing_alerts(safe(lambda: node.get_child_at_index(i), None), out, depth + 1)


def look():
    global in_view
    app = app_named(WANTED)
    if app is None:
        return
    now = set()
    for i in range(safe(app.get_child_count, 0)):
        showing_alerts(safe(lambda: app.get_child_at_index(i), None), now)
    for text in now - in_view - told:
        tell(text)
    in_view = now
    told.clear()


def main():
    listener = Atspi.EventListener.new(on_event)
    for kind in ("object:state-changed:showing", "object:property-change:accessible-name"):
        listener.register(kind)
    GLib.timeout_add(2000, lambda: safe(look, None) or True)

    def stdin_closed():
        sys.stdin.read()
        GLib.idle_add(Atspi.event_quit)

    threading.Thread(target=stdin_closed, daemon=True).start()
    print("watching", flush=True)
    Atspi.event_main()
    return 0


sys.exit(main())
