#pragma once

#include <QList>
#include <QString>

#include <memory>
#include <optional>

// The focused accessible object of the desktop, read over AT-SPI2: its role, its text, caret
// and selection.
//
// A focus tracker listens to "object:state-changed:focused" from the first use on and keeps
// the last object that gained the focus; when that object is not focused any more, or belongs
// to another process than the active window's, the reader walks the active frame of the
// window's application for the focused object instead.
//
// The queries go in rounds, each sent at once: a busy application answers whatever is queued
// each time its event loop comes round, so a read costs it a few of its turns (two or three for
// the tracked field), not one per query. A round that takes `callTimeoutMs` (the D-Bus default
// is 25 s, which would freeze a dictation) or most of it gives up, and so does a read past
// `readBudgetMs`; the whole read is then `Status::GaveUp` and nothing more is asked. An
// application whose event loop is busy a tenth of a second at a time still answers a round well
// within the bound.
//
// Threads: the tracker lives on the main thread (libatspi, whose events arrive through the
// GLib main context that Qt's event loop runs; libatspi is not thread-safe). The reads speak
// to the accessibility bus through QtDBus and may run on any thread, so that a dictation reads
// the focused field on a task while the main thread goes on.
class AtspiFocus
{
public:
    static constexpr int callTimeoutMs = 1000;
    static constexpr int readBudgetMs = 3000;

    enum class Status {
        Unavailable, // no accessibility bus
        GaveUp,      // the application did not answer in time: nothing is known of its focus
        NoElement,   // nothing focused that the application exposes
        Found,
    };

    // What the reader needs of the focused object. Offsets count code points (AT-SPI's unit).
    struct Element
    {
        bool password = false;  // a password field: nothing else is read from it
        bool editable = false;  // it holds editable text: `text` is all of it
        bool textRole = false;  // entry, text, paragraph, document text, combo box or terminal
        // A web page's document itself (a page none of whose fields has the focus), or a
        // document frame.
        bool document = false;
        QString text;
        qsizetype cursor = -1;  // code points before the caret (the selection start), -1 unknown
        // The caret's offset as the toolkit gives it (CaretOffset): where a selection made with
        // the keys has its moving end. -1 unknown.
        qsizetype caret = -1;
        QString selectedText;
    };

    struct Result
    {
        Status status = Status::Unavailable;
        Element element;
    };

    enum class BusState {
        Unavailable, // no accessibility bus on the session bus (or it did not answer)
        WasOn,
        TurnedOn,    // it was off; we switched `org.a11y.Status.IsEnabled` on
    };

    static AtspiFocus &shared();

    // Makes sure the accessibility bus is enabled and libatspi is connected to it, and starts
    // the focus tracker. Cheap after the first call; returns how the bus was found on the
    // first call and `WasOn` afterwards (or `Unavailable` while it cannot be reached). Main
    // thread.
    BusState ensureEnabled();
    // Whether ensureEnabled() has connected the tracker. Any thread.
    bool isEnabled() const;

    // The focused object of process `pid` (0: whichever process has it). Any thread (the
    // program reads on a task); blocks for the queries (within readBudgetMs and one round more).
    Result focused(qint64 pid);
    // The same, but of the text only the selection (`selectedText`; `text` and `cursor` are not
    // read): a cheap look at what the user's keys selected. Any thread.
    Result selection(qint64 pid);

    // Which children of one level the walk for the focused object goes into, from their states
    // (nothing where a child did not tell them): those shown that do not manage their own
    // descendants. A toolkit that tells none of them shown although some are visible does not
    // tell it below its windows (GTK 4.8 says "showing" of a window alone): its visible ones are
    // gone into.
    static QList<bool> walkedInto(const QList<std::optional<quint64>> &states);

    ~AtspiFocus();

private:
    AtspiFocus();
    Result read(qint64 pid, bool selectionOnly);
    struct Private;
    std::unique_ptr<Private> d;
};
