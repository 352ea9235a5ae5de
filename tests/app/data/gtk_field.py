'''A GTK text field for the session tests: one window titled "gtk-field" with an entry. Every
100 ms it writes the entry's text to the file named by its argument, and the longest selection
the entry has had (in characters) to that name + ".selection".
Started with /usr/bin/python3 gtk_field.py <file>.'''

import os
import sys

import gi
gi.require_version('Gtk', '3.0')
from gi.repository import GLib, Gtk

out = sys.argv[1]
window = Gtk.Window(title='gtk-field')
window.set_default_size(600, 100)
entry = Gtk.Entry()
window.add(entry)
window.connect('destroy', Gtk.main_quit)
window.show_all()
longest = [0]


def selection_changed(*_):
    bounds = entry.get_selection_bounds()
    if bounds:
        longest[0] = max(longest[0], bounds[1] - bounds[0])


entry.connect('notify::selection-bound', selection_changed)
entry.connect('notify::cursor-position', selection_changed)


def write_text():
    # The selection first: a reader that sees the text sees the selection made before it.
    with open(out + '.selection.part', 'w') as f:
        f.write(str(longest[0]))
    os.replace(out + '.selection.part', out + '.selection')
    with open(out + '.part', 'w') as f:
        f.write(entry.get_text())
    os.replace(out + '.part', out)
    return True


GLib.timeout_add(100, write_text)
Gtk.main()
