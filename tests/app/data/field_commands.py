'''What the session tests' text fields share: the text written to a file for the test to read,
and the commands read from standard input ("set TEXT", the text as one JSON string,
"selectall", and where the field takes them: "stall MS", its next selection change holds its
main loop MS milliseconds, so that it answers nothing meanwhile, as a busy program does;
"stalluntil PATH", the same until the file PATH exists, at most a minute; "select START END",
the characters from START to END selected; "locate OFFSET", where on the screen the cursor's
place before character OFFSET is, written to the file's name + ".where" as "X Y").'''

import json
import os
import sys
import time

from gi.repository import GLib


def write_atomically(path, value):
    with open(path + '.part', 'w', encoding='utf-8') as f:
        f.write(value)
    os.replace(path + '.part', path)


def hold_until(path):
    '''Holds the caller (a main loop) until the file `path` exists, at most a minute.'''
    deadline = time.monotonic() + 60
    while not os.path.exists(path) and time.monotonic() < deadline:
        time.sleep(0.01)


def follow_commands(set_text, select_all, stall=None, select=None, locate=None):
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
                set_text(json.loads(line[4:]))
            elif line == 'selectall':
                select_all()
            elif line.startswith('stall ') and stall:
                stall(int(line[6:]))
            elif line.startswith('stalluntil ') and stall:
                stall(line[11:])
            elif line.startswith('select ') and select:
                start, end = line[7:].split()
                select(int(start), int(end))
            elif line.startswith('locate ') and locate:
                locate(int(line[7:]))
        return True

    GLib.unix_fd_add_full(GLib.PRIORITY_DEFAULT, sys.stdin.fileno(),
                          GLib.IOCondition.IN | GLib.IOCondition.HUP, commands)
