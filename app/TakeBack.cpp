#include "TakeBack.h"

#include "AppLog.h"
#include "AtspiFocus.h"
#include "Graphemes.h"
#include "Tasks.h"
#include "TextInsertion.h"
#include "XInputKeys.h"
#include "XTestKeys.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>

#include <utility>

namespace FieldSelection {

Toolkit toolkitOf(const QStringList &applicationIds)
{
    static const QStringList chromium = {QStringLiteral("chromium"), QStringLiteral("chromium-browser"),
                                         QStringLiteral("google-chrome")};
    static const QStringList firefox = {QStringLiteral("firefox"), QStringLiteral("firefox-esr")};
    for (const QString &id : applicationIds) {
        if (chromium.contains(id.toLower()))
            return Toolkit::Chromium;
        if (firefox.contains(id.toLower()))
            return Toolkit::Firefox;
    }
    return Toolkit::Other;
}

bool stepsByGraphemes(Toolkit toolkit)
{
    return toolkit == Toolkit::Chromium || toolkit == Toolkit::Firefox;
}

QString comparable(QString text)
{
    return text.remove(QChar(0xFEFF));
}

std::optional<QString> selectionAsRead(const QString &wholeText, qsizetype caret, const QString &selectedText,
                                       Toolkit toolkit, qsizetype anchor)
{
    if (toolkit != Toolkit::Chromium)
        return comparable(selectedText);
    if (caret < 0 || anchor < 0)
        return std::nullopt;
    // The code points between the caret and the anchor, as UTF-16 positions of the text.
    const qsizetype from = std::min(caret, anchor);
    const qsizetype to = std::max(caret, anchor);
    qsizetype points = 0;
    qsizetype start = -1;
    qsizetype i = 0;
    for (; i < wholeText.size() && points < to; ++points) {
        if (points == from)
            start = i;
        i += wholeText.at(i).isHighSurrogate() && i + 1 < wholeText.size() ? 2 : 1;
    }
    if (points == from)
        start = i;
    if (points < to || start < 0)
        return std::nullopt; // offsets beyond the text: not this field's
    return comparable(wholeText.sliced(start, i - start));
}

} // namespace FieldSelection

namespace {

using FieldSelection::Toolkit;

// A field's selection read back after the take-back's keys: how long an application has to show
// the step of one key press (a busy one answers the read only when its event loop comes round),
// and the pause between reads that found it not moved yet.
constexpr int kSelectionStepBoundMs = 3000;
// A field that answered before and then misses a read (its program busy for a moment, a loaded
// machine) is asked again, up to twice a read's whole bound after the key.
constexpr int kUnreadStepBoundMs = 2 * AtspiFocus::readBudgetMs;
constexpr int kSelectionReadPauseMs = 10;
constexpr int kSelectPauseMs = 4;

// Sends `count` presses of `key` with `modifiers`, 4 ms apart. Answers how many were sent: all
// of them, or fewer when XTest could not make one (logged).
qsizetype sendPresses(const QList<quint32> &modifiers, quint32 key, qsizetype count)
{
    for (qsizetype i = 0; i < count; ++i) {
        if (!XTestKeys::sendChord(modifiers, key)) {
            appLog(QStringLiteral("[Murmo] ERROR: takeBackBeforeCursor: XTest could not make a key event — %1 of %2 keys sent")
                       .arg(i)
                       .arg(count));
            return i;
        }
        QThread::msleep(kSelectPauseMs);
    }
    return count;
}

// Gives a selection made with `count` Shift+Left back: Shift+Right undoes each step exactly,
// where Right would leave some fields' caret inside the text.
void giveBackSelection(qsizetype count)
{
    sendPresses({XKeysym::ShiftL}, XKeysym::Right, count);
}

// Selects `characters`, as Qt counts them, with one Shift+Left each, in a field whose toolkit
// steps over one of them per press; true when every key was sent (a selection begun is given
// back otherwise).
bool selectByCount(const QString &characters)
{
    const qsizetype count = Graphemes::characterCount(characters);
    const qsizetype sent = sendPresses({XKeysym::ShiftL}, XKeysym::Left, count);
    if (sent == count) {
        noteTakenBack(characters);
        return true;
    }
    giveBackSelection(sent);
    return false;
}

// The field's selection as read over AT-SPI: whether the field answered (a focused text), its
// caret and what it shows selected (FieldSelection::selectionAsRead against `anchor`).
struct Reading
{
    bool answered = false;
    bool gaveUp = false; // the application did not answer in time (busy), which tells nothing of its field
    qsizetype caret = -1;
    QString selected;
};

Reading readSelection(qint64 pid, Toolkit toolkit, qsizetype anchor)
{
    // Chromium's selection is read from its whole text, which only the full read gives.
    const AtspiFocus::Result read =
        toolkit == Toolkit::Chromium ? AtspiFocus::shared().focused(pid) : AtspiFocus::shared().selection(pid);
    const AtspiFocus::Element &element = read.element;
    if (read.status == AtspiFocus::Status::GaveUp)
        return {.gaveUp = true};
    if (read.status != AtspiFocus::Status::Found || !(element.editable || element.textRole))
        return {};
    const std::optional<QString> selected =
        FieldSelection::selectionAsRead(element.text, element.caret, element.selectedText, toolkit,
                                        anchor < 0 ? element.caret : anchor);
    if (!selected)
        return {};
    return {.answered = true, .caret = element.caret, .selected = *selected};
}

// Selects `characters` left of the cursor of a field whose toolkit may step over them otherwise
// than Qt counts them: one Shift+Left at a time, each read back over AT-SPI until the field shows
// it, until the selection is `characters`. The field is read before the first key (asked again
// while its application is too busy to answer, within twice a read's bound): one that does not
// tell its selection gets no key and the take-back is refused, but for a toolkit known to step
// one character per press (a browser whose page is not on the bus), which is selected by the
// count.
// A selection that becomes anything else (longer, or not the end of `characters`), a field that
// stops answering (a missed read is asked again, within twice a read's bound) or does not move,
// and a bound on the steps end it: every Shift+Left sent is undone with a Shift+Right and the
// take-back refused.
class SelectionSteps final : public QObject
{
public:
    SelectionSteps(QString characters, qint64 pid, Toolkit toolkit, QString application,
                   std::function<void(bool)> done)
        : QObject(qApp), characters_(std::move(characters)), wanted_(FieldSelection::comparable(characters_)),
          pid_(pid), toolkit_(toolkit), application_(std::move(application)), done_(std::move(done)),
          maxSteps_(characters_.size() + 4)
    {
    }

    void start()
    {
        QElapsedTimer asked;
        asked.start();
        readFirst(asked);
    }

private:
    enum class Read { Moved, Unchanged, Unreadable };

    void readFirst(QElapsedTimer asked)
    {
        runTask([pid = pid_, toolkit = toolkit_] { return readSelection(pid, toolkit, -1); }, this,
                [this, asked](const Reading &read) {
                    if (read.gaveUp && asked.elapsed() <= kUnreadStepBoundMs) {
                        afterDelay(kSelectionReadPauseMs, this, [this, asked] { readFirst(asked); });
                        return;
                    }
                    if (!read.answered) {
                        if (FieldSelection::stepsByGraphemes(toolkit_)) {
                            appLog(QStringLiteral("[Murmo] The selection in %1 cannot be read back: \"%2\" is selected by its count")
                                       .arg(application_, characters_));
                            finish(selectByCount(characters_), QStringLiteral("its keys could not be sent"));
                            return;
                        }
                        finish(false, QStringLiteral("%1 did not tell its selection").arg(application_));
                        return;
                    }
                    anchor_ = read.caret;
                    selected_ = read.selected;
                    step();
                });
    }

    void step()
    {
        if (++steps_ > maxSteps_) {
            finish(false, QStringLiteral("the selection did not reach the text to replace"));
            return;
        }
        if (sendPresses({XKeysym::ShiftL}, XKeysym::Left, 1) != 1) {
            finish(false, QStringLiteral("its keys could not be sent"));
            return;
        }
        ++sent_;
        const QElapsedTimer sent = [] { QElapsedTimer t; t.start(); return t; }();
        waitForMove(sent);
    }

    // Reads the selection on a task until it differs from the last one read (the field showed
    // the press), or the bound passes.
    void waitForMove(QElapsedTimer sent)
    {
        runTask(
            [pid = pid_, toolkit = toolkit_, anchor = anchor_, last = selected_] {
                const Reading read = readSelection(pid, toolkit, anchor);
                if (!read.answered)
                    return std::pair{Read::Unreadable, QString()};
                return std::pair{read.selected == last ? Read::Unchanged : Read::Moved, read.selected};
            },
            this, [this, sent](std::pair<Read, QString> read) {
                if (read.first == Read::Unreadable) {
                    if (sent.elapsed() > kUnreadStepBoundMs) {
                        finish(false, QStringLiteral("its selection could not be read back"));
                        return;
                    }
                    afterDelay(kSelectionReadPauseMs, this, [this, sent] { waitForMove(sent); });
                    return;
                }
                if (read.first == Read::Unchanged) {
                    if (sent.elapsed() > kSelectionStepBoundMs) {
                        finish(false, QStringLiteral("the selection did not move"));
                        return;
                    }
                    afterDelay(kSelectionReadPauseMs, this, [this, sent] { waitForMove(sent); });
                    return;
                }
                selected_ = read.second;
                if (selected_ == wanted_)
                    finish(true, {});
                else if (selected_.size() < wanted_.size() && wanted_.endsWith(selected_))
                    step();
                else
                    finish(false, QStringLiteral("the selection became \"%1\"").arg(Graphemes::lastCharacters(selected_, 20)));
            });
    }

    void finish(bool taken, const QString &why)
    {
        if (!taken) {
            giveBackSelection(sent_);
            appLog(QStringLiteral("[Murmo] ERROR: Correction not applied: %1; the text was left as it was").arg(why));
        } else if (sent_ > 0) {
            noteTakenBack(characters_);
        }
        const auto done = std::exchange(done_, nullptr);
        deleteLater();
        if (done)
            done(taken);
    }

    QString characters_;
    QString wanted_; // characters_ as the read-back is compared
    qint64 pid_;
    Toolkit toolkit_;
    QString application_;
    std::function<void(bool)> done_;
    qsizetype anchor_ = -1; // the caret before the first key
    QString selected_;      // as read last
    qsizetype steps_ = 0;
    qsizetype sent_ = 0; // Shift+Left presses sent
    qsizetype maxSteps_;
};

} // namespace

void takeBackBeforeCursor(const QString &characters, std::function<void(bool)> done)
{
    if (characters.isEmpty()) {
        done(true);
        return;
    }
    const XTestKeys::FocusedWindow focused = XTestKeys::focusedWindow();
    if (isTerminal(focused.ids)) {
        // BackSpace deletes what it reaches: only what this program typed last, while nothing
        // else was typed there since, and never across a line break, which a shell may have run.
        if (!lastInsertionIntoFocusedWindow().endsWith(characters)) {
            appLog(QStringLiteral("[Murmo] ERROR: Correction not applied: %1 is a terminal, which takes no selection, and its line may no longer end with the last dictation")
                       .arg(applicationName(focused)));
            done(false);
            return;
        }
        if (characters.contains(u'\n') || characters.contains(u'\r')) {
            appLog(QStringLiteral("[Murmo] ERROR: Correction not applied: %1 is a terminal, and the text to replace holds a line break")
                       .arg(applicationName(focused)));
            done(false);
            return;
        }
        // As many presses as the line editor takes to delete these characters, which is not
        // always the count of characters (a flag takes two).
        const std::optional<qsizetype> presses = Graphemes::terminalBackSpaces(characters);
        if (!presses) {
            appLog(QStringLiteral("[Murmo] ERROR: Correction not applied: %1 is a terminal, and how many BackSpace presses delete \"%2\" is not known")
                       .arg(applicationName(focused), characters));
            done(false);
            return;
        }
        if (sendPresses({}, XKeysym::BackSpace, *presses) != *presses) {
            done(false);
            return;
        }
        noteTakenBack(characters);
        done(true);
        return;
    }
    // A field. Where every toolkit steps over the characters alike, as many Shift+Left as there
    // are characters select them; otherwise the field's own steps are followed, read back over
    // the accessibility bus, or nothing is done.
    if (Graphemes::stepsAlikeInEveryField(characters)) {
        done(selectByCount(characters));
        return;
    }
    const Toolkit toolkit = FieldSelection::toolkitOf(focused.ids);
    if (focused.pid <= 0 || !AtspiFocus::shared().isEnabled()) {
        if (FieldSelection::stepsByGraphemes(toolkit)) {
            done(selectByCount(characters));
            return;
        }
        appLog(QStringLiteral("[Murmo] ERROR: Correction not applied: how %1 steps over \"%2\" is not known, and its selection cannot be read back")
                   .arg(applicationName(focused), characters));
        done(false);
        return;
    }
    (new SelectionSteps(characters, focused.pid, toolkit, applicationName(focused), std::move(done)))->start();
}
