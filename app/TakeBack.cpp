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

namespace {

// A field's selection read back after the take-back's keys: how long an application has to show
// the step of one key press (a busy one answers the read only when its event loop comes round),
// and the pause between reads that found it not moved yet.
constexpr int kSelectionStepBoundMs = 3000;
constexpr int kSelectionReadPauseMs = 10;
constexpr int kSelectPauseMs = 4;

// Sends `count` presses of `key` with `modifiers`, 4 ms apart; false when one could not be sent.
bool sendPresses(const QList<quint32> &modifiers, quint32 key, qsizetype count)
{
    for (qsizetype i = 0; i < count; ++i) {
        if (!XTestKeys::sendChord(modifiers, key)) {
            appLog(QStringLiteral("[Murmo] ERROR: selectLastPastedText: XTest event creation failed — aborting selection"));
            return false;
        }
        QThread::msleep(kSelectPauseMs);
    }
    return true;
}

// Selects `characters` left of the cursor of a field whose toolkit may step over them otherwise
// than Qt counts them: one Shift+Left at a time, each read back over AT-SPI until the field shows
// it, until the selection is `characters`. A selection that becomes anything else (longer, or
// not the end of `characters`), a field that stops answering or does not move, and a bound on
// the steps end it: the selection is given up (Right puts the cursor back at its end) and the
// take-back refused.
class SelectionSteps final : public QObject
{
public:
    SelectionSteps(QString characters, qint64 pid, std::function<void(bool)> done)
        : QObject(qApp), characters_(std::move(characters)), pid_(pid), done_(std::move(done)),
          maxSteps_(characters_.size() + 4)
    {
    }

    void start() { step(); }

private:
    enum class Read { Moved, Unchanged, Unreadable };

    void step()
    {
        if (++steps_ > maxSteps_ || !XTestKeys::sendChord({XKeysym::ShiftL}, XKeysym::Left)) {
            finish(false, QStringLiteral("the selection did not reach the text to replace"));
            return;
        }
        const QElapsedTimer sent = [] { QElapsedTimer t; t.start(); return t; }();
        waitForMove(sent);
    }

    // Reads the selection on a task until it differs from the last one read (the field showed
    // the press), or the bound passes.
    void waitForMove(QElapsedTimer sent)
    {
        runTask(
            [pid = pid_, last = selected_] {
                const AtspiFocus::Result read = AtspiFocus::shared().selection(pid);
                if (read.status != AtspiFocus::Status::Found)
                    return std::pair{Read::Unreadable, QString()};
                const QString now = read.element.selectedText;
                return std::pair{now == last ? Read::Unchanged : Read::Moved, now};
            },
            this, [this, sent](std::pair<Read, QString> read) {
                if (read.first == Read::Unreadable) {
                    finish(false, QStringLiteral("its selection could not be read back"));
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
                if (selected_ == characters_)
                    finish(true, {});
                else if (selected_.size() < characters_.size() && characters_.endsWith(selected_))
                    step();
                else
                    finish(false, QStringLiteral("the selection became \"%1\"").arg(Graphemes::lastCharacters(selected_, 20)));
            });
    }

    void finish(bool taken, const QString &why)
    {
        if (!taken) {
            if (!selected_.isEmpty())
                XTestKeys::sendChord({}, XKeysym::Right);
            appLog(QStringLiteral("[Murmo] ERROR: Correction not applied: %1 while the end of the last dictation was selected").arg(why));
        } else {
            noteTakenBack(characters_);
        }
        const auto done = std::exchange(done_, nullptr);
        deleteLater();
        if (done)
            done(taken);
    }

    QString characters_;
    qint64 pid_;
    std::function<void(bool)> done_;
    QString selected_; // as read last
    qsizetype steps_ = 0;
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
        noteTakenBack(characters);
        sendPresses({}, XKeysym::BackSpace, *presses);
        done(true);
        return;
    }
    // A field. Where every toolkit steps over the characters alike, as many Shift+Left as there
    // are characters select them; otherwise the field's own steps are followed, read back over
    // the accessibility bus, or nothing is done.
    if (Graphemes::stepsAlikeInEveryField(characters)) {
        noteTakenBack(characters);
        sendPresses({XKeysym::ShiftL}, XKeysym::Left, Graphemes::characterCount(characters));
        done(true);
        return;
    }
    if (focused.pid <= 0 || !AtspiFocus::shared().isEnabled()) {
        appLog(QStringLiteral("[Murmo] ERROR: Correction not applied: how %1 steps over \"%2\" is not known, and its selection cannot be read back")
                   .arg(applicationName(focused), characters));
        done(false);
        return;
    }
    (new SelectionSteps(characters, focused.pid, std::move(done)))->start();
}
