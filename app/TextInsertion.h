#pragma once

#include "ContextReader.h"

#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>

class QMimeData;

// Text insertion: the one way dictated text reaches the focused application. insertText puts
// the text on the clipboard, pastes it with a synthetic Ctrl+V (Ctrl+Shift+V in a terminal
// emulator) and, one second later, gives the clipboard back to what it held before (every
// format: text, rich text, images, file lists), unless somebody copied something meanwhile.
//
// Pasting needs an X display with XTest and XInput2 ("trusted"); without one nothing is
// pasted, the text stays on the clipboard and an alert says so once per process.
//
// Main thread only. insertText blocks it for up to 300 ms while the clipboard settles and for
// 50 ms between the paste key's press and release.

// Inserts `text` at the cursor of the focused application. An empty text does nothing. One
// space goes in front when needsLeadingSpace(precedingText, text); no preceding text never
// needs one.
void insertText(const QString &text, const std::optional<QString> &precedingText);

// Sends the paste keys to the focused application. Returns true when the paste was skipped
// because pasting is impossible here (then the alert is queued); false otherwise, also when
// the key events could not be made (logged).
bool pasteViaCmdV();

// The alert that pasting is impossible, shown at most once per process; modal.
void showAccessibilityAlert();

// Gives the clipboard back to what the latest insertion replaced, unless it changed since the
// insertion. Called one second after each insertion whose paste was not skipped (only the
// latest insertion's timer acts) and when the program quits.
void restorePreviousClipboard();

// Puts `text` on the clipboard and nothing else: no save, no restore.
void copyToClipboard(const QString &text);

// Selects `count` characters to the left of the cursor with Shift+Left presses, 4 ms apart.
void selectLastPastedText(int count);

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
// program and is never sent: the selection is there already, in the PRIMARY selection. So:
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
