#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The take-back of a spoken correction: the end of the last insertion is taken out of the way of
// the paste that replaces it (TextInsertion.h).

// Takes `characters` (the end of the last insertion, just before the cursor) out of the way of
// the next insertion, which replaces them, exactly or not at all, and calls `done` (main thread,
// perhaps before this returns): true once they are selected (a text field) or deleted (a
// terminal, where Shift+Left arrives as an escape sequence), false when nothing was taken (the
// reason logged; a field is left as it was, without a selection). 4 ms between presses; the keys
// reach the X server before `done` is called.
//
// Toolkits step over characters of several code points differently (Graphemes::
// stepsAlikeInEveryField), so in a field where they would differ the field's selection is read
// over AT-SPI before the first key, then one Shift+Left is sent at a time and the selection read
// back until it is `characters`; where it cannot be read, or becomes something else, every
// Shift+Left sent is undone and nothing is taken. A browser, whose cursor steps over one
// character as Qt counts them per press, is selected by the count where its page does not
// tell its selection. In a terminal only what this program's record says it typed last into the
// focused window, with nothing typed there since (lastInsertionIntoFocusedWindow()), and never a
// line break, is deleted, with as many BackSpace presses as readline needs for it (Graphemes::
// terminalBackSpaces).
void takeBackBeforeCursor(const QString &characters, std::function<void(bool taken)> done);

// How the take-back reads a field's selection back, by the toolkit behind the field. Pure.
namespace FieldSelection {

enum class Toolkit { Other, Chromium, Firefox };

// The toolkit of an application, from its identifiers (WM_CLASS parts).
Toolkit toolkitOf(const QStringList &applicationIds);

// Whether the toolkit's cursor steps over one user-perceived character (Graphemes::
// characterCount) per press: the browsers'.
bool stepsByGraphemes(Toolkit toolkit);

// `text` as the read-back compares it: without U+FEFF, which Firefox's accessible text puts
// after every character outside the Basic Multilingual Plane.
QString comparable(QString text);

// The selection of a field as read over AT-SPI, comparable(): `selectedText` (what the selection's
// offsets cut from the text); in Chromium, whose selection offsets are off by one for every
// character outside the Basic Multilingual Plane before them, the code points of `wholeText`
// between the caret (`caret`, as the toolkit gives it, which is right there) and `anchor` (where
// the caret stood before the first Shift+Left). Nothing when Chromium's offsets are unknown or
// beyond its text.
std::optional<QString> selectionAsRead(const QString &wholeText, qsizetype caret, const QString &selectedText,
                                       Toolkit toolkit, qsizetype anchor);

} // namespace FieldSelection
