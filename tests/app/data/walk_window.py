'''A GTK window with the faults the tests' walks (tests/support/atspi_press.py) must tell, for
their own test: "Counts" acts on every press; "Deaf once" does nothing on its first press and
acts from the second on; "Takes the focus" only takes the keyboard focus, as any click gives it;
"Past the card" acts on every press but reaches past the right edge of the frame "Card" that
holds it; "Opens a window" opens the window "walk-note", whose "Close" does nothing (the window
manager closes it); "Blinks" shows that it was pressed in the label at the bottom and takes it
back at once, before any reading of the window can see it (a toast raised and taken away). Each
other act shows in that label until the next. The program is named "walk-window" on the
accessibility bus. Started with /usr/bin/python3 walk_window.py.'''

import gi
gi.require_version('Gtk', '3.0')
from gi.repository import GLib, Gtk

GLib.set_prgname('walk-window')
window = Gtk.Window(title='walk-window')
window.set_default_size(420, 370)
window.set_resizable(False)
column = Gtk.Box(orientation=Gtk.Orientation.VERTICAL, spacing=12, margin=16)
window.add(column)
said = Gtk.Label(label='Nothing yet')
presses = {}


def acts(button, deaf_for=0):
    def pressed(_):
        label = button.get_label()
        presses[label] = presses.get(label, 0) + 1
        if presses[label] > deaf_for:
            said.set_text('%s pressed %d times' % (label, presses[label]))
    button.connect('clicked', pressed)
    return button


column.pack_start(acts(Gtk.Button(label='Counts')), False, False, 0)
column.pack_start(acts(Gtk.Button(label='Deaf once'), deaf_for=1), False, False, 0)
focus_only = Gtk.Button(label='Takes the focus')
focus_only.connect('clicked', lambda button: button.grab_focus())
column.pack_start(focus_only, False, False, 0)
# A layout lays its children where it is told, past its own edge too, and clips their drawing:
# the button's centre is in the card, its right end outside.
card = Gtk.Frame(label='Card')
card.set_size_request(200, 70)
card.set_halign(Gtk.Align.START)
inner = Gtk.Layout()
past = acts(Gtk.Button(label='Past the card'))
past.set_size_request(110, 34)
inner.put(past, 130, 8)
card.add(inner)
column.pack_start(card, False, False, 0)


def open_note(_):
    note = Gtk.Window(title='walk-note')
    note.set_default_size(200, 80)
    note.set_transient_for(window)
    note.add(Gtk.Button(label='Close'))
    note.show_all()


opens = Gtk.Button(label='Opens a window')
opens.connect('clicked', open_note)
column.pack_start(opens, False, False, 0)


def blink(_):
    before = said.get_text()
    said.set_text('Blinks pressed')
    GLib.timeout_add(1, lambda: said.set_text(before))


blinks = Gtk.Button(label='Blinks')
blinks.connect('clicked', blink)
column.pack_start(blinks, False, False, 0)
column.pack_start(said, False, False, 0)
window.connect('destroy', Gtk.main_quit)
window.show_all()
Gtk.main()
