#!/usr/bin/python3
# Presses the push button named argv[2] of the application named argv[1] twice through AT-SPI
# and prints, one a line, the "enabled" and "sensitive" state events that the push button named
# argv[3] sends meanwhile: "enabled 0", "sensitive 0", ... Waits for the application as long as
# that takes: the caller bounds the wait.
#
# The application answers a press at once and presses the button after the answer, in its event
# loop; a call made after the answer is answered after that, so what the press sent has come
# once that call returns. The application sends no events until it has learnt of this script's
# listener from the registry, which comes a moment after the listener is registered: the switch
# is first pressed, without counting, until its events come, and put back so that the target is
# enabled again. Only then are the two presses made whose events are printed.
import os
import sys
import time

sys.dont_write_bytecode = True  # no cache files in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from atspi_common import Atspi, app_named, find, press  # noqa: E402 (and its bound on a call: an application's late answer)
from gi.repository import GLib  # noqa: E402


def application(wanted):
    while True:
        app = app_named(wanted)
        if app is not None and app.get_child_count() > 0:
            return app
        time.sleep(0.3)


def take_events(app_object):
    """Hands every event `app_object`'s application sent so far to the listener: a call to it
    is answered after them."""
    app_object.get_component_iface().get_extents(Atspi.CoordType.SCREEN)
    context = GLib.MainContext.default()
    while context.iteration(False):
        pass


def main():
    app_name, switch_name, target_name = sys.argv[1:4]
    app = application(app_name)
    switch = find(app, "push button:" + switch_name)
    target = find(app, "push button:" + target_name)
    if switch is None or target is None:
        print("no push buttons %s and %s" % (switch_name, target_name), file=sys.stderr)
        return 1

    seen = []

    def on_event(event):
        kind = event.type.split(":")[-1]
        if kind in ("enabled", "sensitive") and (event.source.get_name() or "") == target_name:
            seen.append("%s %d" % (kind, event.detail1))

    listener = Atspi.EventListener.new(on_event)
    listener.register("object:state-changed")

    def press_switch():
        if not press(switch):
            raise SystemExit("%s offers no Press" % switch_name)
        take_events(switch)

    # Until the application sends events: each press flips the target, so their number tells
    # its state. The pause between presses only paces them.
    presses = 0
    while not seen:
        press_switch()
        presses += 1
        if not seen:
            time.sleep(0.1)
    if presses % 2:
        press_switch()

    seen.clear()
    press_switch()
    press_switch()
    print("\n".join(seen))
    return 0


sys.exit(main())
