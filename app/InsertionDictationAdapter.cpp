/*
 * Forwards the dictation's insertion, key and clipboard requests to the free functions of the same
 * names. The leading :: matters, since without it a call such as postUndoKeys() would find the
 * method itself and recurse. insertText, followsLastInsertion and clipboardText add a translation
 * or a check of their own.
 */
#include "InsertionDictationAdapter.h"

#include "TakeBack.h"
#include "TextInsertion.h"

#include <QClipboard>
#include <QGuiApplication>

void InsertionDictationAdapter::rememberStart() { rememberDictationStart(); }
void InsertionDictationAdapter::rememberTarget() { rememberPasteTarget(); }

void InsertionDictationAdapter::insertText(const QString &text, const std::optional<QString> &precedingText,
                                           Verdict verdict)
{
    // With nobody to tell the outcome, the text goes in without delivery handlers.
    if (!verdict) {
        ::insertText(text, precedingText);
        return;
    }
    ::insertText(text, precedingText,
                 {.onDelivered = [verdict] { verdict({.delivered = true}); },
                  .onNotDelivered = [verdict](const NotDelivered &where) {
                      // Both handlers hold their own copy of verdict, so they do not depend on
                      // this call's parameters still existing.
                      verdict({.delivered = false, .onClipboard = where.onClipboard, .pasteKeys = pasteKeysLabel(where.keys)});
                  }});
}
void InsertionDictationAdapter::copyToClipboard(const QString &text) { ::copyToClipboard(text); }
void InsertionDictationAdapter::takeBackBeforeCursor(const QString &characters, std::function<void(bool)> done)
{
    ::takeBackBeforeCursor(characters, std::move(done));
}
bool InsertionDictationAdapter::followsLastInsertion(const QString &lastText)
{
    // An empty record is refused first, as an empty lastText would match its end. A record "Hello
    // world" follows "world", but not "Hello".
    const QString record = lastInsertionIntoFocusedWindow();
    return !record.isEmpty() && record.endsWith(lastText);
}
bool InsertionDictationAdapter::postUndoKeys() { return ::postUndoKeys(); }
bool InsertionDictationAdapter::postSelectAllKeys() { return ::postSelectAllKeys(); }
QString InsertionDictationAdapter::primarySelectionText() { return ::primarySelectionText(); }

std::optional<QString> InsertionDictationAdapter::clipboardText()
{
    // An image or an absent clipboard gives nullopt, which keeps it apart from text that is empty.
    const QMimeData *data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    if (!data || !data->hasText())
        return std::nullopt;
    return data->text();
}

DictationInsertion::SavedClipboard InsertionDictationAdapter::saveClipboard() { return ::saveClipboard(); }
bool InsertionDictationAdapter::postCopyKeys() { return ::postCopyKeys(); }
void InsertionDictationAdapter::restoreClipboard(const SavedClipboard &saved) { ::restoreClipboard(saved); }
int InsertionDictationAdapter::clipboardChangeCount() { return ::clipboardChangeCount(); }
