#pragma once

#include "DictionaryServices.h"
#include "ReplacementRuleListModel.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>

// "Always write it your way": the replacement rules of the vocabulary store and the form that
// adds one. Every change goes through the store's own operations (add, removeVariant), which
// work on the entry as it is now, so hits and variants that a running dictation adds meanwhile
// are never overwritten. The list is read from the store again at each change the store
// announces, whoever made it (this form, the word editor, an import, a dictation).
// Main thread only.
class ReplacementRulesViewModel final : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the dictionary card table")
    Q_PROPERTY(ReplacementRuleListModel *rules READ rules CONSTANT)
    Q_PROPERTY(QString newVariant READ newVariant WRITE setNewVariant NOTIFY newVariantChanged)
    Q_PROPERTY(QString newWord READ newWord WRITE setNewWord NOTIFY newWordChanged)
    Q_PROPERTY(bool canAdd READ canAdd NOTIFY canAddChanged)
    Q_PROPERTY(QString fixedText READ fixedText NOTIFY fixedTextChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY errorTextChanged)

public:
    ReplacementRulesViewModel(DictionaryServices services, QObject *parent = nullptr);

    ReplacementRuleListModel *rules() { return &rules_; }
    QString newVariant() const { return newVariant_; }
    void setNewVariant(const QString &text);
    QString newWord() const { return newWord_; }
    void setNewWord(const QString &text);
    // Both sides hold more than spaces and tabs.
    bool canAdd() const;
    // "fixed N×" with the hits of every entry of the store, or empty while there are none.
    QString fixedText() const { return fixedText_; }
    // Why the last change did not go through: a rule refused (the form keeps it), or a write of
    // the file that failed (the change is taken back: an added rule leaves the list and its
    // text returns to the form, a deleted one comes back); empty after a change.
    QString errorText() const { return errorText_; }

    Q_INVOKABLE void addRule();
    Q_INVOKABLE void deleteRule(int row);
    // Reads the store again (the store's change signal calls it).
    Q_INVOKABLE void reload();

    // Entries in the store at the last reload.
    qsizetype entryCount() const { return entryCount_; }

    // Called before a change (so a pending vocabulary edit lands first) and after it.
    std::function<void()> beforeChange;
    std::function<void()> afterChange;

signals:
    void newVariantChanged();
    void newWordChanged();
    void canAddChanged();
    void fixedTextChanged();
    void errorTextChanged();

private:
    void setErrorText(const QString &text);

    DictionaryServices services_;
    ReplacementRuleListModel rules_;
    QString newVariant_;
    QString newWord_;
    QString fixedText_;
    QString errorText_;
    qsizetype entryCount_ = 0;
};
