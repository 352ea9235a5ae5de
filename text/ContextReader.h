#pragma once

#include "Graphemes.h"

#include <QString>
#include <QStringList>

#include <optional>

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
    // The focused application did not answer the read in time: its field's text, caret and
    // selection are not known (and empty here), which is not an empty field.
    bool untrusted = false;
    // The focus is on a document that takes no text (a web page none of whose fields has the
    // focus): a paste there goes nowhere.
    bool documentWithoutField = false;
};

// Takes the snapshot. Called on the main thread; never fails and never hangs (every query of
// another process is bounded, and a query that gives up counts as a failed one).
Context read();

// The snapshot without the clipboard (clipboardText is left empty), from any thread: what a
// dictation reads on a task, so that no answer of the focused application holds up the main
// thread. Bounded like read().
Context readWithoutClipboard();

// The clipboard's part of the snapshot (its first 2000 characters, nothing for a secret).
// Main thread: the clipboard's owner answers there.
QString clipboardText();

// What the snapshot is made from. `read()` uses the desktop's (SystemContextProvider: X11,
// AT-SPI and the clipboard); tests give `read(Provider &)` a fake.
class Provider
{
public:
    struct App
    {
        QString name;
        QString id;
        qint64 pid = 0;
    };

    // The focused object of the frontmost application, as far as accessibility shows it.
    // Offsets count code points.
    struct Element
    {
        bool password = false; // a password field: never read
        bool editable = false; // it holds editable text (its value is a string): `text`
        bool textRole = false; // entry, text, paragraph, document text, combo box or terminal
        bool document = false; // a web page's document itself, or a document frame
        QString text;
        qsizetype cursor = -1; // code points before the caret or the selection start; -1 unknown
        QString selectedText;
    };

    enum class Access {
        Untrusted, // accessibility is off: ask nothing more
        GaveUp,    // the application did not answer in time: ask nothing more
        NoElement,
        Found,
    };

    virtual ~Provider() = default;
    virtual std::optional<App> frontmostApp() = 0;
    // The focused element of process `pid` (0 when no application is frontmost).
    virtual Access focusedElement(qint64 pid, Element *element) = 0;
    // The title of the frontmost application's focused window.
    virtual QString windowTitle() = 0;
    // The plain text on the clipboard (empty for none, for an image, for a secret).
    virtual QString clipboardText() = 0;
};

// The snapshot algorithm over any provider.
Context read(Provider &provider);

// Text cut to user-perceived characters (grapheme clusters).
using Graphemes::firstCharacters;
using Graphemes::lastCharacters;

} // namespace ContextReader
