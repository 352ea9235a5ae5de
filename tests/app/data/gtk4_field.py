'''A GTK 4 text view for the session tests: one window titled "gtk4-field" with the view in a
scrolled window, as an editor has it. Every 100 ms it
writes the view's text to the file named by its argument. Lines on standard input drive it:
"set TEXT" (the text as one JSON string; the cursor goes to its end) and "selectall".
Started with /usr/bin/python3 gtk4_field.py <file>.'''

import sys

import gi
gi.require_version('Gtk', '4.0')
from gi.repository import GLib, Gtk

from field_commands import follow_commands, write_atomically

out = sys.argv[-1]
loop = GLib.MainLoop()
window = Gtk.Window(title='gtk4-field')
window.set_default_size(600, 100)
view = Gtk.TextView()
scrolled = Gtk.ScrolledWindow()
scrolled.set_child(view)
window.set_child(scrolled)
buffer = view.get_buffer()
window.connect('close-request', lambda *_: loop.quit())
window.present()


def text():
    return buffer.get_text(buffer.get_start_iter(), buffer.get_end_iter(), True)


def set_text(value):
    buffer.set_text(value)
    buffer.place_cursor(buffer.get_end_iter())


def write_text():
    write_atomically(out, text())
    return True


GLib.timeout_add(100, write_text)
follow_commands(set_text, lambda: buffer.select_range(buffer.get_start_iter(), buffer.get_end_iter()))
loop.run()
