#pragma once

#include "ContextReader.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QMimeData;
namespace XTestKeys { struct FocusedWindow; }

// Text insertion: the one way dictated text reaches the focused application. insertText puts
// the text on the clipboard, pastes it with the application's paste keys (pasteKeysFor) and,
// once the application has fetched the text (and at least one second after the keys), gives
// the clipboard back to what it held before (every format: text, rich text, images, file
// lists), unless somebody copied something meanwhile.
//
// A paste counts as delivered only when the application it was meant for asked this process
// for the text (SelectionRequestWatch) within pasteFetchBoundMs() and got it: a request that
// comes once the clipboard no longer holds the text (Qt refuses it) is a paste that did not
// happen, unless the clipboard's new owner holds the same text (a clipboard manager took it
// over, and the application's next request gets it there), and one for another format is not
// yet an answer. Until the application has asked, the other applications' requests for the
// clipboard wait (at most until the bound): a clipboard manager that reads every new copy and
// then takes the clipboard over with it would otherwise take it first, and the application's
// fetch would go to the manager, unseen. Such a manager's copy of the text is no copy of the
// user's: the user's clipboard still comes back. One that ignores its paste keys
// (xterm given Ctrl+Shift+V) or stays busy longer leaves the text on the clipboard, and the
// failure is logged with the application's name and reported to the caller. An application
// that is busy for a few seconds still gets the text, and the user's clipboard comes back only
// after it did; one that fetches it after the bound (the failure already reported) gives the
// user's clipboard back all the same, unless a newer insertion came first.
//
// Before the keys the clipboard is claimed until the X server says this program holds it: a
// clipboard that cannot be taken (its owner takes it back at every claim, or its newer copy
// wins each one for a whole second) pastes nothing, since the window would get that owner's
// text; the text is then in the History only, and the verdict says so.
//
// Pasting needs an X display with XTest and XInput2 ("trusted"); without one nothing is
// pasted, the text stays on the clipboard and an alert says so once per process.
//
// Main thread only. insertText blocks it for up to 1 s while the clipboard is claimed against
// another application's newer copy (the X server refuses a claim older than that copy until Qt
// has heard of it) and for 50 ms between the paste key's press and release.

// How long a focused application has to fetch a pasted text: long enough for a program that
// is busy for a few seconds when the keys arrive, short enough to report a paste that did not
// land while the user still remembers the dictation.
constexpr int kPasteFetchBoundMs = 6000;

// The bound in force: kPasteFetchBoundMs, or the positive number of milliseconds in
// ORVELLA_PASTE_FETCH_BOUND_MS (read at every insertion). Tests on a busy machine, where the
// window they paste into can take longer than a user's program would, set a longer one there.
int pasteFetchBoundMs();

// The keys that paste in an application, from its identifiers (WM_CLASS parts or desktop-file
// id): Ctrl+V; Ctrl+Shift+V in terminal emulators (VTE terminals, Konsole, kitty, Alacritty,
// ...), where Ctrl+V reaches the shell as a control key; Shift+Insert, with the PRIMARY
// selection set as well, in the terminals that bind no clipboard key (xterm, urxvt).
enum class PasteKeys { Invalid, ControlV, ControlShiftV, ShiftInsert };
PasteKeys pasteKeysFor(const QStringList &applicationIds);
// The keys as the user reads them: "Ctrl+V", "Ctrl+Shift+V", "Shift+Insert".
QString pasteKeysLabel(PasteKeys keys);

// Where the text of an insertion that did not reach its application is.
struct NotDelivered
{
    // It waits on the clipboard (and on the PRIMARY selection where the keys are Shift+Insert),
    // where `keys`, those of the application it was meant for, paste it. Otherwise it is not
    // there: the clipboard could not be taken, or another application's copy or a newer
    // insertion took its place.
    bool onClipboard = false;
    PasteKeys keys = PasteKeys::ControlV;
};

// One verdict per insertion: exactly one of the two is called (main thread), the first
// perhaps before insertText returns.
struct InsertOptions
{
    // The application fetched the text (or, where no fetch can be watched, such as this
    // program's own windows, the paste keys were sent).
    std::function<void()> onDelivered;
    // The text did not reach the application: the focus had moved to another window since
    // rememberPasteTarget(), pasting is impossible here, the clipboard could not be taken, the
    // focused application did not fetch the text in time, or a newer insertion replaced it on
    // the clipboard before it did.
    std::function<void(const NotDelivered &)> onNotDelivered;
};

// Inserts `text` at the cursor of the focused application. An empty text does nothing (and
// gets no verdict). One space goes in front when needsLeadingSpace(precedingText, text); no
// preceding text never needs one.
void insertText(const QString &text, const std::optional<QString> &precedingText,
                const InsertOptions &options = {});

// Remembers the window focused now as the one the following insertions are meant for (taken
// when the dictation's hotkey is released). When another window has the focus at the
// insertion (another application's, or another window of the same application), nothing is
// pasted there: the text stays on the clipboard and the failure is logged and reported. A
// change of field inside the window still pastes. Without a remembered window every insertion
// goes to the focused application.
void rememberPasteTarget();
void forgetPasteTarget();

// Remembers the window focused now as the one the dictation began in (taken at the hotkey's
// press). When one of this program's own windows has the focus at the insertion and the
// dictation began elsewhere (the window opened by itself meanwhile), nothing is pasted into it:
// the text stays on the clipboard, and the failure is logged and reported. forgetPasteTarget()
// forgets it too.
void rememberDictationStart();

// The program's own record of the text it last inserted into the window focused now (the
// leading space included), for a field whose text cannot be read (a terminal): empty unless
// that window fetched the text less than 120 s ago and no key was typed and no button
// clicked since, as far as the raw key listener can tell.
QString lastInsertionIntoFocusedWindow();

// Notes in the record of the last insertion (lastInsertionIntoFocusedWindow()) that its end,
// `characters`, was taken back before the cursor (takeBackBeforeCursor): the next insertion
// continues the record there.
void noteTakenBack(const QString &characters);

// The application of `window` named for the log: its desktop entry's name, else its WM_CLASS.
QString applicationName(const XTestKeys::FocusedWindow &window);

// Whether one of an application's identifiers (WM_CLASS parts) names a terminal emulator.
bool isTerminal(const QStringList &applicationIds);

// Sends the focused application's paste keys. Returns true when the paste was skipped
// because pasting is impossible here (then the alert is queued); false otherwise, also when
// the key events could not be made (logged).
bool pasteViaCmdV();

// The alert that pasting is impossible, shown at most once per process; modal.
void showAccessibilityAlert();

// Gives the clipboard (and a PRIMARY selection that a Shift+Insert paste replaced) back to
// what the latest insertion replaced, unless it changed since the insertion. Called once the
// application fetched the latest insertion's text, and when the program quits.
void restorePreviousClipboard();

// Puts `text` on the clipboard and nothing else: no save, no restore.
void copyToClipboard(const QString &text);

// What stands before the cursor, for the leading-space decision: no context gives none; a
// known cursor gives the text before it; otherwise, when the last insertion (`lastText` at
// `lastPasteTime`) was less than 120 s ago and the field's whole text ends with it, the whole
// field text; otherwise none.
std::optional<QString> precedingText(const std::optional<ContextReader::Context> &context,
                                     const QString &lastText,
                                     const std::optional<QDateTime> &lastPasteTime,
                                     const QDateTime &now = QDateTime::currentDateTimeUtc());

// The spoken edit actions: Ctrl+Z ("undo") and Ctrl+A ("select_all"), key down then key up.
// In a terminal emulator, where Ctrl+Z would suspend the running program and Ctrl+A is a
// shell or multiplexer key, nothing is sent (logged). False when nothing was sent.
bool postUndoKeys();
bool postSelectAllKeys();

// Command mode's copy of the selection. In a terminal emulator Ctrl+C interrupts the running
// program and is never sent: the selection is there already, in the PRIMARY selection. The
// PRIMARY selection counts only while the focused application owns it: one left over from
// another application (or from this program) is not what the user selected here. So:
//   QString primary = primarySelectionText();          // before anything else
//   auto saved = saveClipboard();
//   bool sent = postCopyKeys();                        // false in a terminal
//   ... 0.35 s later: the clipboard's text when `sent`, else `primary` ...
//   restoreClipboard(saved);                           // when `saved` held anything
QString primarySelectionText();
bool postCopyKeys();

// A copy of every format the clipboard holds now (empty when it holds nothing), and putting
// such a copy back. restoreClipboard of an empty copy clears the clipboard.
std::shared_ptr<const QMimeData> saveClipboard();
void restoreClipboard(const std::shared_ptr<const QMimeData> &saved);

// Our own change count of the clipboard: X11 has none. It grows with every change of the
// clipboard by another application (QClipboard::dataChanged) and with every write of ours.
int clipboardChangeCount();

// The texts of the alert (tests).
QString accessibilityAlertMessage();
QString accessibilityAlertInformativeText();
