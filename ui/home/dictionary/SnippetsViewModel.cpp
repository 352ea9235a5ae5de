/*
 * Shows the store's snippets and runs the form that adds one. Changes are requested from the
 * store, and reload() rebuilds the list and the usage total from it. The store says at once
 * whether it takes a new snippet, and a receiver hears later whether the file was written, so an
 * error can appear after the form has emptied. One error text serves both adding and deleting;
 * deleteFailed_ records which of them it belongs to.
 */
#include "SnippetsViewModel.h"

#include "SnippetStore.h"
#include "SpacesAndTabs.h"

#include <QPointer>
#include <QRegularExpression>

#include <limits>

using namespace Qt::StringLiterals;

SnippetsViewModel::SnippetsViewModel(DictionaryServices services, QObject *parent)
    : QObject(parent)
    , services_(std::move(services))
    , snippets_(this)
{
    // Connected for later changes; the reload() below does the first fill.
    connect(services_.snippets, &SnippetStore::snippetsChanged, this, &SnippetsViewModel::reload);
    reload();
}

const QSet<QString> &SnippetsViewModel::commonWords()
{
    static const QSet<QString> words{u"thanks"_s, u"hello"_s, u"hi"_s,    u"hey"_s,   u"yes"_s,  u"no"_s,
                                     u"okay"_s,   u"sure"_s,  u"bye"_s,   u"please"_s, u"sorry"_s, u"stop"_s,
                                     u"start"_s,  u"done"_s,  u"next"_s,  u"back"_s};
    return words;
}

bool SnippetsViewModel::isCommonWord(const QString &trigger)
{
    // Any Unicode white space splits, line breaks and the no-break space included.
    static const QRegularExpression whiteSpace(u"\\s+"_s, QRegularExpression::UseUnicodePropertiesOption);
    // " Hello\n" splits into the single piece "hello" and counts as common; "hello there" gives
    // two pieces and does not. An empty trigger gives none, so constFirst() is not reached.
    const QStringList pieces = trigger.toLower().split(whiteSpace, Qt::SkipEmptyParts);
    return pieces.size() == 1 && commonWords().contains(pieces.constFirst());
}

void SnippetsViewModel::setNewTrigger(const QString &text)
{
    if (text == newTrigger_)
        return;
    const bool could = canAdd();
    newTrigger_ = text;
    // This signal also notifies triggerIsCommonWord, which is computed from the trigger.
    emit newTriggerChanged();
    if (could != canAdd())
        emit canAddChanged();
}

void SnippetsViewModel::setNewBody(const QString &text)
{
    if (text == newBody_)
        return;
    const bool could = canAdd();
    newBody_ = text;
    emit newBodyChanged();
    if (could != canAdd())
        emit canAddChanged();
}

bool SnippetsViewModel::canAdd() const
{
    return !trimSpacesAndTabs(newTrigger_).isEmpty()
        && !trimSpacesAndTabs(newBody_).isEmpty();
}

void SnippetsViewModel::setErrorText(const QString &text)
{
    // Reset before the early return, so the flag is cleared even when the new message equals the
    // old one.
    deleteFailed_ = false;
    if (text == errorText_)
        return;
    errorText_ = text;
    emit errorTextChanged();
}

void SnippetsViewModel::addSnippet()
{
    SnippetStore &store = *services_.snippets;
    // The form empties at once; a write that fails takes the snippet back out of the list, and
    // the form gets what was typed back (unless the user typed on meanwhile).
    QPointer<SnippetsViewModel> self(this);
    const QString typedTrigger = newTrigger_;
    const QString typedBody = newBody_;
    // Holds copies of the typed text because the fields are cleared as soon as the store accepts.
    // The QPointer guards against a write that ends after the page is gone.
    const auto written = [self, typedTrigger, typedBody](const WriteOutcome &outcome) {
        if (!self || outcome.written())
            return;
        if (self->newTrigger_.isEmpty() && self->newBody_.isEmpty()) {
            // Going through the setters emits the change signals, so the form and canAdd follow
            // the restored text.
            self->setNewTrigger(typedTrigger);
            self->setNewBody(typedBody);
        }
        self->setErrorText(outcome.userText(u"Couldn't save the snippet"_s));
    };
    // The text is passed untrimmed and canAdd() is not asked: the store decides what it accepts.
    if (store.add(newTrigger_, newBody_, written)) {
        setNewTrigger({});
        setNewBody({});
        setErrorText({});
        return;
    }
    // A refusal carries no reason, so it is worked out here: a trigger the store already holds
    // gives the duplicate message, anything else the incomplete one.
    setErrorText(SnippetStore::hasTrigger(newTrigger_, store.triggers()) ? duplicateText : incompleteText);
}

void SnippetsViewModel::deleteSnippet(int row)
{
    if (row < 0 || row >= snippets_.rows().size())
        return;
    // A write that fails puts the snippet back in the list and says so; the form's own error
    // stays through a delete that went through.
    QPointer<SnippetsViewModel> self(this);
    // The snippet is named by id, since row numbers shift as the store changes.
    services_.snippets->remove(snippets_.rows().at(row).id, [self](const WriteOutcome &outcome) {
        if (!self)
            return;
        // After a failed delete the flag is set, so the next delete that is written clears the
        // message. A duplicate-trigger message leaves the flag false and therefore stays.
        if (!outcome.written())
            self->setErrorText(outcome.userText(u"Couldn't delete the snippet"_s));
        else if (self->deleteFailed_)
            self->setErrorText({});
        // Must come after setErrorText(), which resets the flag to false.
        self->deleteFailed_ = !outcome.written();
    });
}

void SnippetsViewModel::reload()
{
    const QList<Snippet> snippets = services_.snippets->snippets();
    snippets_.setSnippets(snippets);
    qint64 total = 0;
    // Adds up to the largest qint64 and stays there: if the hits exceed the room left, total
    // becomes the maximum. The room is computed first because the sum itself could overflow.
    for (const Snippet &snippet : snippets)
        total = snippet.hits > std::numeric_limits<qint64>::max() - total ? std::numeric_limits<qint64>::max() : total + snippet.hits;
    const QString text = total >= 1 ? u"used %1×"_s.arg(total) : QString();
    // Compared first, so a reload that leaves the total as it was emits nothing.
    if (text != usedText_) {
        usedText_ = text;
        emit usedTextChanged();
    }
}
