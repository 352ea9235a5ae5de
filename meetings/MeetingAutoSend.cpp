/*
 * Counts down one-second ticks and then mails the current meeting's notes in a task. A tick source
 * calls tick(), which lowers the count and at the end calls sendNow(). The mail is fetched only at
 * that moment, so it holds the notes as they are then. The setters store a value and signal real
 * changes only.
 */
#include "MeetingAutoSend.h"

#include "MeetingEmail.h"
#include "Tasks.h"

#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

class TimerTicks final : public MeetingAutoSend::TickSource
{
public:
    TimerTicks() { timer_.setInterval(1000); }

    void start(std::function<void()> tick) override
    {
        timer_.stop();
        // Without this, a restart would leave the earlier callback connected and each timeout
        // would count twice.
        QObject::disconnect(&timer_, nullptr, nullptr, nullptr);
        QObject::connect(&timer_, &QTimer::timeout, &timer_, std::move(tick));
        timer_.start();
    }
    void stop() override { timer_.stop(); }

private:
    QTimer timer_;
};

} // namespace

std::optional<MeetingAutoSend::Mail> MeetingAutoSend::mailOf(const MeetingRecord &record, const QStringList &recipients)
{
    if (!record.enhancedNotes)
        return std::nullopt;
    // The recording's own start wins over the meeting's start time; with neither, the mail carries
    // today's date.
    const std::optional<QDateTime> start = record.recordingStart ? record.recordingStart : record.meetingStartTime;
    return Mail{
        .notes = *record.enhancedNotes,
        .subject = record.subject,
        .meetingDate = MeetingEmail::dateText(start.value_or(QDateTime::currentDateTime())),
        .duration = MeetingEmail::durationText(record.elapsedTime),
        .userNotes = record.userNotes,
        .recipients = recipients,
    };
}

MeetingAutoSend::MeetingAutoSend(Params params, QObject *parent) : QObject(parent), params_(std::move(params))
{
    if (!params_.ticks)
        params_.ticks = std::make_unique<TimerTicks>();
}

MeetingAutoSend::~MeetingAutoSend()
{
    stopTicks();
}

void MeetingAutoSend::start()
{
    // Returns before any state changes, so a countdown already running goes on.
    if (!params_.hasAccount || !params_.hasAccount())
        return;
    setCancelled(false);
    setCompleted(false);
    setCountdown(kCountdownSeconds);
    stopTicks();
    // The tick source belongs to this object, so no tick can outlive it.
    params_.ticks->start([this] { tick(); });
    ticking_ = true;
}

void MeetingAutoSend::cancel()
{
    stopTicks();
    setCountdown(0);
    setCancelled(true);
}

void MeetingAutoSend::clearForNewMeeting()
{
    stopTicks();
    setCountdown(0);
    setCancelled(false);
    setCompleted(false);
}

void MeetingAutoSend::tick()
{
    if (!ticking_)
        return;
    // From 60, 59 ticks bring the count to 1 and the 60th lands here, so the send comes after a
    // full minute.
    if (countdown_ <= 1) {
        stopTicks();
        setCountdown(0);
        sendNow();
        return;
    }
    setCountdown(countdown_ - 1);
}

void MeetingAutoSend::sendNow()
{
    const std::optional<Mail> mail = params_.currentMail ? params_.currentMail() : std::nullopt;
    if (!mail)
        return;
    // The task works on copies of the callback and the mail, so it reads no member of this object.
    runTask([send = params_.send, mail = *mail] { return send && send(mail); }, this, [this](bool sent) {
        // Set before the signal, so that a sendFinished listener already reads the new outcome.
        setCompleted(sent);
        emit sendFinished(sent);
    });
}

void MeetingAutoSend::setCountdown(qint64 value)
{
    if (countdown_ == value)
        return;
    countdown_ = value;
    emit countdownChanged(value);
}

void MeetingAutoSend::setCancelled(bool value)
{
    if (cancelled_ == value)
        return;
    cancelled_ = value;
    emit cancelledChanged(value);
}

void MeetingAutoSend::setCompleted(bool value)
{
    if (completed_ == value)
        return;
    completed_ = value;
    emit completedChanged(value);
}

void MeetingAutoSend::stopTicks()
{
    if (ticking_)
        params_.ticks->stop();
    ticking_ = false;
}
