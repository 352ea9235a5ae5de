#include "CustomVocabularyCardViewModel.h"

#include "Config.h"
#include "SettingsTexts.h"
#include "SpacesAndTabs.h"
#include "VocabularyStore.h"

#include <QPointer>
#include <QRegularExpression>
#include <QSet>

using namespace Qt::StringLiterals;

namespace {

QSet<QString> lowered(const QStringList &words)
{
    QSet<QString> set;
    for (const QString &word : words)
        set.insert(word.trimmed().toLower());
    return set;
}

} // namespace

CustomVocabularyCardViewModel::CustomVocabularyCardViewModel(DictionaryServices services, QObject *parent)
    : QObject(parent)
    , services_(std::move(services))
    , rules_(services_, this)
{
    customTimer_.setSingleShot(true);
    customTimer_.setInterval(services_.commitDelayMs);
    connect(&customTimer_, &QTimer::timeout, this, &CustomVocabularyCardViewModel::commitCustom);
    professionTimer_.setSingleShot(true);
    professionTimer_.setInterval(services_.commitDelayMs);
    connect(&professionTimer_, &QTimer::timeout, this, &CustomVocabularyCardViewModel::commitProfession);

    // A rule for a new word adds that word: a pending edit lands first, the editor shows it after.
    // A rule for a word the store holds, or a deleted rule, leaves the words (and the editor,
    // whose layout is the costly part of a long list) as they are.
    // The store's announcement of the rule's change is left to this, so that a rule costs the
    // comparison of the whole word list only when it added a word.
    rules_.beforeChange = [this] {
        commitPending();
        entriesBeforeRuleChange_ = rules_.entryCount();
        ruleChanging_ = true;
    };
    rules_.afterChange = [this] {
        ruleChanging_ = false;
        // Text whose commit failed stays as typed.
        if (rules_.entryCount() != entriesBeforeRuleChange_ && !customDirty_)
            reloadCustom();
    };

    connect(services_.vocabulary, &VocabularyStore::entriesChanged, this, &CustomVocabularyCardViewModel::storeChanged);
    connect(services_.config, &Config::professionVocabularyChanged, this,
            &CustomVocabularyCardViewModel::professionSettingChanged);

    reloadCustom();
    professionText_ = services_.config->professionVocabulary().join(u", "_s);
}

CustomVocabularyCardViewModel::~CustomVocabularyCardViewModel()
{
    // Nothing is shown any more: the last commit need not be read back.
    disconnect(services_.vocabulary, nullptr, this, nullptr);
    disconnect(services_.vocabulary, nullptr, &rules_, nullptr);
    // A window closed within the commit delay still keeps what was typed.
    commitPending();
}

QStringList CustomVocabularyCardViewModel::parseWords(const QString &text)
{
    static const QRegularExpression separators(u"[,\\n]"_s);
    QStringList words;
    for (const QString &piece : text.split(separators)) {
        const QString word = trimSpacesAndTabs(piece);
        if (!word.isEmpty())
            words.append(word);
    }
    return words;
}

int CustomVocabularyCardViewModel::learnedCount(const QString &text)
{
    return int(text.split(u", "_s, Qt::SkipEmptyParts).size());
}

QString CustomVocabularyCardViewModel::learnedCountText() const
{
    return u"%1 terms"_s.arg(learnedCount(professionText_));
}

QString CustomVocabularyCardViewModel::hintText()
{
    return u"Comma or newline separated — e.g. Kubernetes, Orvella, camelCase"_s;
}

void CustomVocabularyCardViewModel::setCustomText(const QString &text)
{
    if (text == customText_)
        return;
    customText_ = text;
    customDirty_ = true;
    customEditing_ = true;
    customTimer_.start();
    emit customTextChanged();
}

void CustomVocabularyCardViewModel::setProfessionText(const QString &text)
{
    if (text == professionText_)
        return;
    professionText_ = text;
    professionDirty_ = true;
    professionTimer_.start();
    emit professionTextChanged();
}

void CustomVocabularyCardViewModel::commitCustom()
{
    customTimer_.stop();
    if (!customDirty_)
        return;
    customDirty_ = false;
    const QStringList words = parseWords(customText_);
    bool refused = false;
    QPointer<CustomVocabularyCardViewModel> self(this);
    ++customWritesPending_;
    const QList<VocabEntry> dropped = services_.vocabulary->commitWordEdit(
        customBase_, words, restorable_, &refused, [self](const WriteOutcome &outcome) {
            if (self)
                self->customWritten(outcome);
        });
    if (refused) {
        // Kept as typed, unsaved: the next commit tries again.
        --customWritesPending_;
        customDirty_ = true;
        setErrorText(VocabularyStore::fullText());
        return;
    }
    // An entry that came back is the store's again; one dropped now may come back later.
    const QSet<QString> present = lowered(words);
    restorable_.removeIf([&](const VocabEntry &entry) { return present.contains(entry.word.trimmed().toLower()); });
    restorable_.append(dropped);
    customBase_ = words;
    // A word removed here takes its rules with it (and brings them back when restored): the
    // store's announcement of the commit has shown that in the rules list already.
}

void CustomVocabularyCardViewModel::customWritten(const WriteOutcome &outcome)
{
    --customWritesPending_;
    if (outcome.written()) {
        if (customWritesPending_ == 0)
            setErrorText({});
        storeChanged();
        return;
    }
    // The store took the commit back: the editor keeps the user's text, unsaved, over the words
    // the store holds, and the entries it holds again are its own once more.
    customBase_ = services_.vocabulary->sortedWords();
    const QSet<QString> held = lowered(customBase_);
    restorable_.removeIf([&](const VocabEntry &entry) { return held.contains(entry.word.trimmed().toLower()); });
    customDirty_ = true;
    setErrorText(outcome.userText(u"Couldn't save your words"_s));
}

void CustomVocabularyCardViewModel::professionSettingChanged()
{
    // An uncommitted edit is the user's; words the editor already shows stay as typed.
    const QStringList stored = services_.config->professionVocabulary();
    if (professionDirty_ || parseWords(professionText_) == stored)
        return;
    professionText_ = stored.join(u", "_s);
    emit professionTextChanged();
}

void CustomVocabularyCardViewModel::setErrorText(const QString &text)
{
    if (text == errorText_)
        return;
    errorText_ = text;
    emit errorTextChanged();
}

void CustomVocabularyCardViewModel::commitProfession()
{
    professionTimer_.stop();
    if (!professionDirty_ || !services_.setProfessionVocabularyText)
        return;
    professionDirty_ = false;
    ++professionWritesPending_;
    QPointer<CustomVocabularyCardViewModel> self(this);
    services_.setProfessionVocabularyText(professionText_, [self](bool saved) {
        if (self)
            self->professionWritten(saved);
    });
}

void CustomVocabularyCardViewModel::professionWritten(bool saved)
{
    --professionWritesPending_;
    if (saved && professionWritesPending_ > 0)
        return; // a later commit's outcome is the one to show
    // Not saved: kept as typed and uncommitted, so that the next commit writes it again.
    if (!saved)
        professionDirty_ = true;
    const QString error = saved ? QString() : SettingsTexts::saveFailed;
    if (error == learnedErrorText_)
        return;
    learnedErrorText_ = error;
    emit learnedErrorTextChanged();
}

void CustomVocabularyCardViewModel::commitPending()
{
    commitCustom();
    commitProfession();
}

void CustomVocabularyCardViewModel::finishCustomEditing()
{
    commitCustom();
    customEditing_ = false;
    restorable_.clear();
    // The store holds the commit (and what was added meanwhile); text not saved stays.
    if (!customDirty_ && lowered(customBase_) != lowered(services_.vocabulary->sortedWords()))
        reloadCustom();
}

void CustomVocabularyCardViewModel::finishProfessionEditing()
{
    commitProfession();
}

void CustomVocabularyCardViewModel::storeChanged()
{
    // The rules list follows on its own. The editor's layout is the costly part of a long list:
    // a change of order alone (hits counted) leaves it as it is, as does an edit in progress.
    // Nor does text not saved (a failed write), or whose write is still under way (a failed
    // one takes the words back out of the store before its failure is heard).
    if (!customEditing_ && !ruleChanging_ && !customDirty_ && customWritesPending_ == 0
        && lowered(customBase_) != lowered(services_.vocabulary->sortedWords()))
        reloadCustom();
}

void CustomVocabularyCardViewModel::reloadCustom()
{
    customTimer_.stop();
    customDirty_ = false;
    restorable_.clear();
    customBase_ = services_.vocabulary->sortedWords();
    const QString text = customBase_.join(u", "_s);
    if (text != customText_) {
        customText_ = text;
        emit customTextChanged();
    }
}
