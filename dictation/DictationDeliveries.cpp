// The main-thread ends of a dictation: the deliveries (plain text, a snippet, an AI command's
// answer, a spoken correction), the one sound each ends with, and the texts of their cards.
#include "DictationController.h"

#include "AppLog.h"
#include "Config.h"
#include "DictationText.h"
#include "LearnedTerms.h"
#include "MainThreadQueue.h"
#include "SpokenCorrection.h"
#include "VocabularyStore.h"

#include <QDir>

using namespace DictationText;
using namespace Qt::StringLiterals;

struct DictationController::InsertionVerdict
{
    QString text; // as inserted
    quint64 run = 0; // the processing run that inserted it (0: none, a correction's paste)
    std::optional<DictationInsertion::Outcome> outcome; // the insertion's verdict, once known
    std::optional<bool> beepWhenDelivered; // set at the delivery's sound step
};

std::shared_ptr<DictationController::InsertionVerdict>
DictationController::insertWithVerdict(const QString &text, const std::optional<QString> &preceding,
                                       std::function<void()> onDelivered)
{
    auto verdict = std::make_shared<InsertionVerdict>();
    verdict->text = text;
    verdict->run = shared_->processingRun.load();
    ports_.insertion->insertText(text, preceding,
                                 [self = QPointer(this), verdict, onDelivered](const DictationInsertion::Outcome &outcome) {
        if (verdict->outcome)
            return; // one verdict
        verdict->outcome = outcome;
        if (outcome.delivered && onDelivered)
            onDelivered();
        if (self && verdict->beepWhenDelivered)
            self->tellVerdict(*verdict);
    });
    // An empty text is not inserted and gets no verdict.
    return text.isEmpty() ? nullptr : verdict;
}

std::shared_ptr<DictationController::InsertionVerdict> DictationController::keepForTheUser(const QString &text)
{
    appLog(u"[Murmo] ERROR: Not pasted: the focus is on a page, in none of its fields; the text is on the clipboard"_s);
    ports_.insertion->copyToClipboard(text);
    auto verdict = std::make_shared<InsertionVerdict>();
    verdict->text = text;
    verdict->run = shared_->processingRun.load();
    verdict->outcome = DictationInsertion::Outcome{.delivered = false, .onClipboard = true, .pasteKeys = u"Ctrl+V"_s};
    return verdict;
}

void DictationController::playAfterVerdict(const std::shared_ptr<InsertionVerdict> &verdict, bool beepWhenDelivered)
{
    if (!verdict) {
        playVerdictSound(true, beepWhenDelivered);
        return;
    }
    verdict->beepWhenDelivered = beepWhenDelivered;
    if (verdict->outcome)
        tellVerdict(*verdict);
}

void DictationController::tellVerdict(const InsertionVerdict &verdict)
{
    const DictationInsertion::Outcome &outcome = *verdict.outcome;
    playVerdictSound(outcome.delivered, verdict.beepWhenDelivered.value_or(false));
    if (!outcome.delivered)
        tellNotTyped(outcome, verdict.text, verdict.run);
}

// A text that did not reach the application is told as every failure is (tellFailure), sounds
// on or off, with where it waits and Copy for it; the verdict's own sound has played. Once a
// newer dictation holds the pill (a verdict that came late, as the fetch bound's), the card
// would take the pill's place: the desktop's notification tells it instead.
void DictationController::tellNotTyped(const DictationInsertion::Outcome &outcome, const QString &text, quint64 run)
{
    const QString why =
        notTypedText(outcome.onClipboard ? outcome.pasteKeys : QString(), Config::shared().historyEnabled());
    const quint64 processing = shared_->processingRun.load();
    if (isRecording_ || (processing != 0 && processing != run)) {
        if (env_.tell)
            env_.tell(notTypedTitle(), why);
        return;
    }
    tellFailure(notTypedTitle(), why, text, false);
}

void DictationController::playVerdictSound(bool delivered, bool beepWhenDelivered)
{
    if (!Config::shared().playSounds())
        return;
    if (!delivered || beepWhenDelivered)
        ports_.sounds->beep();
    else
        ports_.sounds->playEnd();
}

bool DictationController::performEditActions(const QStringList &actions)
{
    bool performed = true;
    for (const QString &action : actions) {
        if (action == u"undo"_s)
            performed = ports_.insertion->postUndoKeys() && performed;
        else if (action == u"select_all"_s)
            performed = ports_.insertion->postSelectAllKeys() && performed;
        else if (action == u"copy_last"_s && !lastText_.isEmpty())
            ports_.insertion->copyToClipboard(lastText_);
    }
    return performed;
}

bool DictationController::deliverPlain(const Delivery &delivery)
{
    // A cancelled dictation does nothing at all, its spoken edit actions included.
    if (delivery.cancelled && delivery.cancelled->load())
        return false;
    // An edit the application cannot take (Ctrl+Z in a terminal) is not sent: the error sound.
    const bool actionsPerformed = performEditActions(delivery.actions);
    std::shared_ptr<InsertionVerdict> verdict;
    if (delivery.noField) {
        verdict = keepForTheUser(delivery.finalText);
    } else if (!trimWhiteSpace(delivery.finalText).isEmpty()) {
        verdict = insertWithVerdict(delivery.finalText, delivery.precedingText);
        lastText_ = delivery.finalText;
        lastRawText_ = delivery.dictatedText;
        lastPasteTime_ = now();
    }
    if (delivery.rewriteFellBack && (delivery.smartRewrite || delivery.isTranslating))
        appLog(u"[Murmo] AI command fell back to raw transcription — user notified via sound"_s);
    ports_.overlay->hide();
    // After a fallback, or audio that could not be transcribed, the beep takes the end sound's
    // place; a text that did not land beeps in any case. Either way one sound.
    playAfterVerdict(verdict, delivery.rewriteFellBack || delivery.partial || !actionsPerformed);
    return true;
}

void DictationController::insertSnippet(const QString &body, bool partial)
{
    const auto verdict = insertWithVerdict(body, precedingText(capturedContext_));
    ports_.overlay->hide();
    playAfterVerdict(verdict, partial);
}

void DictationController::deliverCommandAnswer(const std::optional<QString> &answer,
                                               const ContextReader::Context &context,
                                               const QString &dictated, double duration, bool partial)
{
    if (answer) {
        lastText_ = *answer;
        std::shared_ptr<InsertionVerdict> verdict;
        // A field that did not answer the read in time is not known to be none: a selection
        // the copy keys found there is the text the answer replaces.
        if (context.hasTextField || (context.untrusted && !trimWhiteSpace(context.selectedText).isEmpty())) {
            verdict = insertWithVerdict(*answer, QString());
            ports_.overlay->hide();
        } else {
            // The card is the answer's only place: shown whatever the pill switch says.
            ports_.overlay->showResult(*answer);
        }
        playAfterVerdict(verdict, partial);
        return;
    }
    if (!trimWhiteSpace(context.selectedText).isEmpty()) {
        // Pasting the instruction would replace the selection it was about: the failure is
        // shown instead and the instruction is kept on the clipboard.
        ports_.insertion->copyToClipboard(dictated);
        tellFailure(commandFailedTitle(), commandFailedText(), dictated);
        return;
    }
    const auto verdict = insertWithVerdict(dictated, QString());
    ports_.overlay->hide();
    playAfterVerdict(verdict, partial);
}

QString DictationController::commandFailedTitle()
{
    return u"AI answer"_s;
}

QString DictationController::commandFailedText()
{
    return u"The AI command failed. Your instruction is on the clipboard."_s;
}

QString DictationController::nothingTypedTitle()
{
    return u"Nothing was typed"_s;
}

QString DictationController::nothingTypedText(const QString &heardWords)
{
    if (heardWords.isEmpty())
        return u"Speech was recorded, but the recogniser made no words of it."_s;
    return u"The recogniser heard “%1” and took it for noise, so nothing was typed."_s.arg(heardWords);
}

QString DictationController::speechDroppedText(SpeechDrop why)
{
    if (why == SpeechDrop::TooShort)
        return u"The hotkey was let go too soon for your words to be transcribed. Hold it while you speak."_s;
    return u"Too little of the recording was speech, so it was not sent to be transcribed."_s;
}

QString DictationController::transcriptionFailedTitle()
{
    return u"Transcription failed"_s;
}

QString DictationController::transcriptionFailedText(const QString &reason, const QString &keptIn)
{
    QString text = reason.isEmpty() ? u"Your speech could not be transcribed."_s : reason;
    if (keptIn.isEmpty())
        return text + u" Nothing was typed."_s;
    QString shown = QDir::cleanPath(keptIn);
    const QString home = QDir::homePath();
    if (shown.startsWith(home + u'/'))
        shown = u"~"_s + shown.mid(home.size());
    return text + u" Nothing was typed; the recording is kept in %1."_s.arg(shown);
}

QString DictationController::notTypedTitle()
{
    return u"Not typed"_s;
}

QString DictationController::notTypedText(const QString &pasteKeys, bool historyKept)
{
    if (!pasteKeys.isEmpty())
        return u"The text is on your clipboard, %1 pastes it."_s.arg(pasteKeys);
    if (historyKept)
        return u"The text is in your History."_s;
    return u"Copy puts the text on your clipboard."_s;
}

QString DictationController::correctionNotAppliedTitle()
{
    return u"Correction not applied"_s;
}

QString DictationController::correctionAlreadyStandsText(const QString &correction)
{
    return u"“%1” is already in your last dictation, so nothing was changed."_s.arg(correction);
}

QString DictationController::correctionMovedOnText()
{
    return u"Your last dictation is no longer where the cursor is (another window has the focus, or you typed or clicked since), so nothing was changed."_s;
}

QString DictationController::correctionRefusedText()
{
    return u"The end of your last dictation could not be replaced in this application, so it was left as it was."_s;
}

void DictationController::tellFailure(const QString &title, const QString &text, const QString &copyText, bool beep)
{
    ports_.overlay->showNotice(title, text, copyText);
    if (beep && Config::shared().playSounds())
        ports_.sounds->beep();
}

// The correction's end when the text stays as it was: the card says why, the error sound plays,
// and nothing is recorded; the previous dictation can still be corrected.
void DictationController::correctionNotApplied(const QString &why)
{
    tellFailure(correctionNotAppliedTitle(), why, QString());
}

void DictationController::applyVoiceCorrection(const QString &correction, double duration)
{
    const SpokenCorrection::Edit edit = SpokenCorrection::applyCorrection(lastText_, correction);
    if (edit.alreadyStands) {
        appLog(u"[Murmo] Voice correction: '%1' already stands in '%2' — nothing changed"_s.arg(correction, lastText_));
        correctionNotApplied(correctionAlreadyStandsText(correction));
        return;
    }
    // The correction takes the end of the last insertion back by its length: only where that
    // insertion still ends before the cursor, in the window that took it.
    if (!ports_.insertion->followsLastInsertion(lastText_)) {
        appLog(u"[Murmo] ERROR: Correction not applied: the focus moved to another window, or keys were typed or "
               "buttons clicked, since the last dictation; the text was left as it was"_s);
        correctionNotApplied(correctionMovedOnText());
        return;
    }
    // What the correction teaches, and its log lines, once the field holds the new text: a
    // correction refused or not pasted changed nothing and teaches nothing.
    auto made = [self = QPointer(this), oldText = lastText_, correction, edit] {
        if (!self)
            return;
        appLog(u"[Murmo] Voice correction: '%1' → replacing with correction '%2'"_s.arg(oldText, correction));
        appLog(u"[Murmo] Voice correction: '%1' → '%2'"_s.arg(oldText, edit.newText));
        if (self->env_.vocabulary && SpokenCorrection::mayLearn(edit, englishWords(*self->shared_)))
            self->env_.vocabulary->add(edit.replacement, {edit.replacedKey}, u"learned"_s);
        if (self->env_.learnedTerms && characterCount(correction) >= 3 && correction.front().isUpper()) {
            self->env_.learnedTerms->addTerm(correction);
            appLog(u"[Murmo] Voice correction learned: '%1'"_s.arg(correction));
        }
    };
    // Only the end that differs is taken back and pasted over (SpokenCorrection::changedEnd).
    const SpokenCorrection::Replacement change = SpokenCorrection::changedEnd(lastText_, edit.newText);
    ports_.insertion->takeBackBeforeCursor(
        change.taken, [self = QPointer(this), newText = edit.newText, pasted = change.text, duration, made](bool taken) {
            if (!self)
                return;
            if (!taken) {
                self->correctionNotApplied(correctionRefusedText());
                return;
            }
            self->env_.schedule(correctionPasteDelayMs, [self, newText, pasted, duration, made] {
                if (self)
                    self->pasteCorrection(newText, pasted, duration, made);
            });
        });
}

void DictationController::pasteCorrection(const QString &newText, const QString &pasted, double duration,
                                          const std::function<void()> &made)
{
    const auto verdict = insertWithVerdict(pasted, QString(), made);
    if (!verdict)
        made(); // nothing to paste: taking the end back was the change
    lastText_ = newText;
    lastPasteTime_ = now();
    ports_.overlay->hide();
    playAfterVerdict(verdict, false);
    runTracedTask([shared = shared_, owner = QPointer(this), text = u"(correction) "_s + newText, duration] {
        recordDelivery(*shared, owner, text, duration);
    });
}
