/*
 * Keeps the list of replacement rules in step with the vocabulary store and handles the form that
 * adds to it. Adding and deleting go to the store, never to the list directly; the list, the entry
 * count and the hit total are rebuilt in reload(). A store call answers twice: at once, when the
 * operation is accepted or refused, and later through a receiver that learns whether the file was
 * written. The change hooks run around each store call.
 */
#include "ReplacementRulesViewModel.h"

#include "SpacesAndTabs.h"
#include "VocabularyStore.h"

#include <QPointer>

#include <limits>

using namespace Qt::StringLiterals;

ReplacementRulesViewModel::ReplacementRulesViewModel(DictionaryServices services, QObject *parent)
    : QObject(parent)
    , services_(std::move(services))
    , rules_(this)
{
    // The signal covers only later changes, so the constructor also calls reload() for the first
    // fill.
    connect(services_.vocabulary, &VocabularyStore::entriesChanged, this, &ReplacementRulesViewModel::reload);
    reload();
}

void ReplacementRulesViewModel::setNewVariant(const QString &text)
{
    if (text == newVariant_)
        return;
    // canAdd() is computed from the fields, so it is taken before and after the assignment; typing
    // a second letter changes the text but emits no canAddChanged.
    const bool could = canAdd();
    newVariant_ = text;
    emit newVariantChanged();
    if (could != canAdd())
        emit canAddChanged();
}

void ReplacementRulesViewModel::setNewWord(const QString &text)
{
    if (text == newWord_)
        return;
    const bool could = canAdd();
    newWord_ = text;
    emit newWordChanged();
    if (could != canAdd())
        emit canAddChanged();
}

bool ReplacementRulesViewModel::canAdd() const
{
    return !trimSpacesAndTabs(newVariant_).isEmpty()
        && !trimSpacesAndTabs(newWord_).isEmpty();
}

void ReplacementRulesViewModel::addRule()
{
    const QString variant = trimSpacesAndTabs(newVariant_);
    const QString word = trimSpacesAndTabs(newWord_);
    // Checked again here because QML can invoke addRule() whatever canAdd says.
    if (variant.isEmpty() || word.isEmpty())
        return;
    if (beforeChange)
        beforeChange();
    // The form empties at once; a write that fails takes the rule back out of the list, and
    // the form gets what was typed back (unless the user typed on meanwhile).
    QPointer<ReplacementRulesViewModel> self(this);
    // Copies of the untrimmed text, taken before the fields are cleared below, so that a failed
    // write can restore exactly what was typed.
    const QString typedVariant = newVariant_;
    const QString typedWord = newWord_;
    const bool added = services_.vocabulary->add(word, {variant}, u"manual"_s, [self, typedVariant, typedWord](const WriteOutcome &outcome) {
        if (!self || outcome.written())
            return;
        // Both fields must be empty: restoring over a half-typed new rule would mix two rules.
        if (self->newVariant_.isEmpty() && self->newWord_.isEmpty()) {
            self->setNewVariant(typedVariant);
            self->setNewWord(typedWord);
        }
        self->setErrorText(outcome.userText(u"Couldn't save the rule"_s));
    });
    setErrorText(added ? QString() : VocabularyStore::fullText());
    // Only an accepted rule clears the form; after a refusal the text stays for another try.
    if (added) {
        setNewVariant({});
        setNewWord({});
    }
    if (afterChange)
        afterChange();
}

void ReplacementRulesViewModel::deleteRule(int row)
{
    if (row < 0 || row >= rules_.rows().size())
        return;
    // A copy, not a reference: beforeChange may lead to a reload that replaces the rows, and the
    // rule the user picked must stay the same even if its row number no longer fits.
    const ReplacementRuleListModel::Row rule = rules_.rows().at(row);
    if (beforeChange)
        beforeChange();
    // A write that fails puts the rule back in the list.
    QPointer<ReplacementRulesViewModel> self(this);
    services_.vocabulary->removeVariant(rule.entryId, rule.variant, [self](const WriteOutcome &outcome) {
        if (self && !outcome.written())
            self->setErrorText(outcome.userText(u"Couldn't delete the rule"_s));
    });
    // Clears an older message now; a failed write sets a new one later, from the receiver.
    setErrorText({});
    if (afterChange)
        afterChange();
}

void ReplacementRulesViewModel::reload()
{
    const QList<VocabEntry> entries = services_.vocabulary->entries();
    rules_.setEntries(entries);
    entryCount_ = entries.size();
    qint64 total = 0;
    // The sum stops at the largest qint64 instead of overflowing. With total 2 below the maximum
    // and 5 hits, 5 > 2 holds and total becomes the maximum. The test is made by subtraction,
    // which needs hits that are not negative.
    for (const VocabEntry &entry : entries)
        total = entry.hits > std::numeric_limits<qint64>::max() - total ? std::numeric_limits<qint64>::max() : total + entry.hits;
    const QString text = total >= 1 ? u"fixed %1×"_s.arg(total) : QString();
    if (text != fixedText_) {
        fixedText_ = text;
        emit fixedTextChanged();
    }
}

void ReplacementRulesViewModel::setErrorText(const QString &text)
{
    if (text == errorText_)
        return;
    errorText_ = text;
    emit errorTextChanged();
}
