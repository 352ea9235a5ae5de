'''A GTK 4 text view for the session tests: one window titled "gtk4-field" with the view in a
scrolled window, as an editor has it. Every 100 ms it
writes the view's text to the file named by its argument. Lines on standard input drive it:
"set TEXT" (the text as one JSON string; the cursor goes to its end) and "selectall".
Started with /usr/bin/python3 gtk4_field.py <file>.'''

import json
import os
import sys

import gi
gi.require_version('Gtk', '4.0')
from gi.repository import GLib, Gtk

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


def write_text():
    with open(out + '.part', 'w', encoding='utf-8') as f:
        f.write(text())
    os.replace(out + '.part', out)
    return True


pending = [b'']


def commands(fd, _condition):
    data = os.read(fd, 65536)
    if not data:
        return False
    pending[0] += data
    *lines, pending[0] = pending[0].split(b'\n')
    for line in lines:
        line = line.decode('utf-8')
        if line.startswith('set '):
            buffer.set_text(json.loads(line[4:]))
            buffer.place_cursor(buffer.get_end_iter())
        elif line == 'selectall':
            buffer.select_range(buffer.get_start_iter(), buffer.get_end_iter())
    return True


GLib.timeout_add(100, write_text)
GLib.unix_fd_add_full(GLib.PRIORITY_DEFAULT, sys.stdin.fileno(), GLib.IOCondition.IN | GLib.IOCondition.HUP,
                      commands)
loop.run()
