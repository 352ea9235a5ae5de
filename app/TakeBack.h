#pragma once

#include <QString>

#include <functional>

// The take-back of a spoken correction: the end of the last insertion is taken out of the way of
// the paste that replaces it (TextInsertion.h).

// Takes `characters` (the end of the last insertion, just before the cursor) out of the way of
// the next insertion, which replaces them, exactly or not at all, and calls `done` (main thread,
// perhaps before this returns): true once they are selected (a text field) or deleted (a
// terminal, where Shift+Left arrives as an escape sequence), false when nothing was taken (the
// reason logged). 4 ms between presses; the keys reach the X server before `done` is called.
//
// Toolkits step over characters of several code points differently (Graphemes::
// stepsAlikeInEveryField), so in a field where they would differ one Shift+Left is sent at a
// time and the field's selection read back over AT-SPI until it is `characters`; where it cannot
// be read, or becomes something else, the selection is given up and nothing is taken. In a
// terminal only what this program's record says it typed last into the focused window, with
// nothing typed there since (lastInsertionIntoFocusedWindow()), and never a line break, is
// deleted, with as many BackSpace presses as readline needs for it (Graphemes::
// terminalBackSpaces).
void takeBackBeforeCursor(const QString &characters, std::function<void(bool taken)> done);

