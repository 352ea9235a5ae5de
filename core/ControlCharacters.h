#pragma once

#include <QString>

// A recogniser's transcript and a language model's answer are text, and reach the clipboard, a
// paste into the focused application and the log. A control character in them must reach none
// of these: an escape sequence drives a terminal (clears its screen, ends a bracketed paste so
// that what follows runs as typed), a carriage return overwrites the log line it stands in,
// ^C interrupts. Pure and safe from any thread.

// `text` without the C0 controls (U+0000-U+001F) other than the line feed and the tab, without
// DEL (U+007F) and without the C1 controls (U+0080-U+009F). CR LF becomes LF, and a lone CR, a
// next line (NEL, U+0085), a line tabulation (VT) and a form feed (FF), which end a line, become
// a line feed.
QString withoutControlCharacters(const QString &text);
