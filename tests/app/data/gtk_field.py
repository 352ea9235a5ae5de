'''A GTK text field for the session tests: one window titled "gtk-field" with an entry (or, with
--multiline, a text view). Every 100 ms it writes the field's text to the file named by its
argument, and the longest selection the entry has had (in characters) to that name +
".selection". Lines on standard input drive it: "set TEXT" (the text as one JSON string; the
cursor goes to its end), "selectall" and, for the text view, "stall MS" (its next selection
change holds the main loop MS milliseconds: the field answers nothing on the bus meanwhile),
"stalluntil PATH" (the same until the file PATH exists), "select START END" and "locate OFFSET"
(field_commands.py).
Started with /usr/bin/python3 gtk_field.py [--multiline] <file>.'''

import sys
import time

import gi
gi.require_version('Gtk', '3.0')
from gi.repository import GLib, Gtk

from field_commands import follow_commands, hold_until, write_atomically

multiline = sys.argv[1] == '--multiline'
out = sys.argv[-1]
window = Gtk.Window(title='gtk-field')
window.set_default_size(600, 100)
longest = [0]
stall = [None]  # milliseconds, or the path of a file
if multiline:
    view = Gtk.TextView()
    window.add(view)
    buffer = view.get_buffer()

    def text():
        return buffer.get_text(buffer.get_start_iter(), buffer.get_end_iter(), True)

    def set_text(value):
        buffer.set_text(value)
        buffer.place_cursor(buffer.get_end_iter())

    def select_all():
        buffer.select_range(buffer.get_start_iter(), buffer.get_end_iter())

    def mark_set(_buffer, _where, mark):
        if stall[0] is not None and mark.get_name() in ('insert', 'selection_bound') and buffer.get_has_selection():
            held, stall[0] = stall[0], None
            if isinstance(held, str):
                hold_until(held)
            else:
                time.sleep(held / 1000)

    buffer.connect('mark-set', mark_set)

    def select(start, end):
        buffer.select_range(buffer.get_iter_at_offset(start), buffer.get_iter_at_offset(end))

    def locate(offset):
        place = view.get_iter_location(buffer.get_iter_at_offset(offset))
        x, y = view.buffer_to_window_coords(Gtk.TextWindowType.TEXT, place.x, place.y + place.height // 2)
        origin = view.get_window(Gtk.TextWindowType.TEXT).get_origin()
        write_atomically(out + '.where', '%d %d' % (origin[-2] + x, origin[-1] + y))
else:
    entry = Gtk.Entry()
    window.add(entry)

    def text():
        return entry.get_text()

    def set_text(value):
        entry.set_text(value)
        entry.set_position(-1)

    def select_all():
        entry.select_region(0, -1)

    def selection_changed(*_):
        bounds = entry.get_selection_bounds()
        if bounds:
            longest[0] = max(longest[0], bounds[1] - bounds[0])

    entry.connect('notify::selection-bound', selection_changed)
    entry.connect('notify::cursor-position', selection_changed)
window.connect('destroy', Gtk.main_quit)
window.show_all()


def write_text():
    # The selection first: a reader that sees the text sees the selection made before it.
    write_atomically(out + '.selection', str(longest[0]))
    write_atomically(out, text())
    return True


GLib.timeout_add(100, write_text)
def stall_next(held):
    stall[0] = held


if multiline:
    follow_commands(set_text, select_all, stall_next, select, locate)
else:
    follow_commands(set_text, select_all, stall_next)
Gtk.main()
