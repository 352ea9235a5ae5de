#pragma once

#include <QString>
#include <QStringList>

// A snapshot of what the user is typing into, taken when a dictation starts (and again when a
// recording switches to an AI command): the frontmost application, the focused text field,
// the selection, the text before the cursor, the window title and the clipboard.
//
// Every string is empty when its source is missing or unreadable, and both flags are then
// false. Lengths are user-perceived characters (grapheme clusters): `existingText` and
// `textBeforeCursor` keep their last 2000, `clipboardText` its first 2000 and `windowTitle`
// its first 300. The value owns copies of everything it holds.
namespace ContextReader {

struct Context
{
    QString appName;     // the frontmost application's name
    QString appBundleId; // its identifier: the desktop-file id, else the executable name
    QString existingText;
    QString selectedText;
    QString clipboardText;
    bool hasTextField = false;
    QString textBeforeCursor;
    bool cursorKnown = false;
    QString windowTitle;
    QStringList screenTerms; // always empty when read; filled by the holder
};

// Takes the snapshot. Called on the main thread; never fails and never hangs (every query of
// another process is bounded, and a query that gives up counts as a failed one).
Context read();

} // namespace ContextReader
