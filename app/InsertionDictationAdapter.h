/*
 * Declares the implementation of DictationInsertion that the dictation can call through that
 * interface; it has no fields, so nothing is remembered here between calls.
 */
#pragma once

#include "DictationPorts.h"

// The dictation's view of text insertion, the edit keys and the clipboard (TextInsertion.h).
class InsertionDictationAdapter final : public DictationInsertion
{
public:
    void rememberStart() override;
    void rememberTarget() override;
    // An empty `verdict` is allowed; otherwise it receives whether the text was delivered and, on
    // failure, the clipboard state and paste keys.
    void insertText(const QString &text, const std::optional<QString> &precedingText, Verdict verdict) override;
    void copyToClipboard(const QString &text) override;
    void takeBackBeforeCursor(const QString &characters, std::function<void(bool)> done) override;
    bool followsLastInsertion(const QString &lastText) override;
    bool postUndoKeys() override;
    bool postSelectAllKeys() override;
    QString primarySelectionText() override;
    std::optional<QString> clipboardText() override;
    SavedClipboard saveClipboard() override;
    bool postCopyKeys() override;
    void restoreClipboard(const SavedClipboard &saved) override;
    int clipboardChangeCount() override;
};
