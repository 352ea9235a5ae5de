#pragma once

#include "MeetingFile.h"
#include "MeetingTypes.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// The automatic e-mail of a meeting's notes: once the notes of a meeting that has just stopped
// are ready, a countdown of 60 seconds runs (shown by the meetings tab, which can cancel it);
// when it runs out the notes e-mail goes out and its outcome is published. A failed send is
// not tried again.
//
// States: idle (count 0), running (60 down to 1), sending (count 0, a send under way), done
// (`completed` true when the backend took the e-mail) and cancelled (`cancelled` true, count
// 0). start() enters running from any state, restarting a running countdown from 60.
//
// Main thread only; the send itself runs in a task.
class MeetingAutoSend final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(qint64 countdown READ countdown NOTIFY countdownChanged)
    Q_PROPERTY(bool cancelled READ cancelled NOTIFY cancelledChanged)
    Q_PROPERTY(bool completed READ completed NOTIFY completedChanged)

public:
    // The notes e-mail as it would go out now.
    struct Mail {
        EnhancedMeetingNotes notes;
        QString subject;
        QString meetingDate;  // date text of the meeting's start
        QString duration;     // duration text of the finished meeting
        QString userNotes;
        QStringList recipients;
    };

    // The mail of a finished meeting: its notes, subject, start, elapsed time and user's notes,
    // with the further recipients; nothing when it has no notes.
    static std::optional<Mail> mailOf(const MeetingRecord &record, const QStringList &recipients);

    // Calls its tick function once a second between start() and stop().
    class TickSource
    {
    public:
        virtual ~TickSource() = default;
        virtual void start(std::function<void()> tick) = 0;
        virtual void stop() = 0;
    };

    // Filled by app/ (EngineServices); an empty member means the service is absent.
    struct Params {
        // The current meeting's mail, read on the main thread when the countdown runs out;
        // nothing when the meeting has no notes (then nothing is sent). Unset: none.
        std::function<std::optional<Mail>()> currentMail;
        // Whether an account can send (an account e-mail in the keyring). Unset: no account,
        // no countdown.
        std::function<bool()> hasAccount;
        // Sends (MeetingEmail::sendEnhancedNotesEmail); runs in a task. Unset: nothing is sent
        // (the send fails).
        std::function<bool(const Mail &)> send;
        // Unset: a one-second timer.
        std::unique_ptr<TickSource> ticks;
    };

    static constexpr qint64 kCountdownSeconds = 60;

    explicit MeetingAutoSend(Params params, QObject *parent = nullptr);
    ~MeetingAutoSend() override;

    qint64 countdown() const { return countdown_; }
    bool cancelled() const { return cancelled_; }
    bool completed() const { return completed_; }

    // Starts (or restarts) the countdown from 60; nothing without an account e-mail.
    void start();
    // Stops the countdown and marks it cancelled; a send already under way goes on.
    void cancel();
    // A new meeting starts: the countdown stops without a send and both marks are cleared.
    void clearForNewMeeting();
    // One second has passed: counts down, and after the 60th second sends.
    void tick();
    // Sends the current notes now, in a task; `completed` follows its outcome. Nothing happens
    // when the meeting has no notes.
    void sendNow();

signals:
    void countdownChanged(qint64 countdown);
    void cancelledChanged(bool cancelled);
    void completedChanged(bool completed);
    // A send has finished (on the main thread).
    void sendFinished(bool sent);

private:
    void setCountdown(qint64 value);
    void setCancelled(bool value);
    void setCompleted(bool value);
    void stopTicks();

    Params params_;
    bool ticking_ = false;
    qint64 countdown_ = 0;
    bool cancelled_ = false;
    bool completed_ = false;
};
