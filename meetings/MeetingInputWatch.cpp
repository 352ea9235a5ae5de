#include "MeetingInputWatch.h"

#include "AppLog.h"
#include "MeetingFile.h"

#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// A loss told by anything but the microphone's own word is the sound server's.
InputLoss named(InputLoss why)
{
    return why == InputLoss::NoMicrophone ? InputLoss::NoMicrophone : InputLoss::SoundServer;
}

QString untilText(InputLoss why)
{
    return why == InputLoss::NoMicrophone ? u"nothing is recorded until a microphone is connected"_s
                                          : u"nothing is recorded until the sound server is back"_s;
}

} // namespace

void MeetingInputWatch::begin(const std::shared_ptr<MeetingMicrophone> &microphone, double elapsed)
{
    meeting_ = std::make_shared<int>(0);
    lostAt_.reset();
    lastTry_.reset();
    startedAt_.reset();
    preparing_ = false;
    ready_ = false;
    if (!microphone || microphone->startRecording())
        return;
    // Its input is not ready (its engine was stopped, or its server or microphone is missing):
    // readied in a task, and the start is answered then.
    startedAt_ = elapsed;
    prepare(microphone, elapsed);
}

void MeetingInputWatch::tick(const std::shared_ptr<MeetingMicrophone> &microphone, double elapsed)
{
    if (!microphone)
        return;
    if (ready_) {
        answered(microphone, elapsed);
        return;
    }
    if (startedAt_) {
        // The start waits for the sound server: past the limit, that server does not answer.
        if (!lostAt_ && elapsed - *startedAt_ >= startLimit)
            lose(*startedAt_, InputLoss::SoundServer);
        return;
    }
    if (!lostAt_) {
        if (microphone->isHearing())
            return;
        lose(elapsed, microphone->loss());
    }
    if (preparing_ || (lastTry_ && elapsed - *lastTry_ < retryInterval))
        return;
    prepare(microphone, elapsed);
}

void MeetingInputWatch::prepare(const std::shared_ptr<MeetingMicrophone> &microphone, double elapsed)
{
    lastTry_ = elapsed;
    preparing_ = true;
    std::weak_ptr<int> meeting = meeting_;
    std::shared_ptr<MeetingClock> clock = clock_;
    clock_->runTask([this, meeting, clock, microphone] {
        microphone->prepare();
        clock->postToMain([this, meeting] {
            if (!meeting.lock())
                return; // the meeting ended (or the watch is gone)
            preparing_ = false;
            ready_ = true;
        });
    });
}

void MeetingInputWatch::answered(const std::shared_ptr<MeetingMicrophone> &microphone, double elapsed)
{
    ready_ = false;
    const bool recording = microphone->reconnect() && microphone->isHearing();
    const std::optional<double> started = std::exchange(startedAt_, std::nullopt);
    if (!recording) {
        if (lostAt_)
            noteWhy(microphone->loss());
        else
            lose(started.value_or(elapsed), microphone->loss()); // nothing was recorded since the start
        return;
    }
    if (!lostAt_)
        return; // the start records, a moment after the meeting's
    const Gap gap{*lostAt_, elapsed, why_};
    lostAt_.reset();
    appLog(u"[Murmo] Meeting input back: nothing was recorded from %1 to %2"_s.arg(MeetingFile::elapsedString(gap.from),
                                                                                  MeetingFile::elapsedString(gap.to)));
    if (hooks_.resumed)
        hooks_.resumed(gap);
}

std::optional<MeetingInputWatch::Gap> MeetingInputWatch::end(double elapsed)
{
    meeting_ = std::make_shared<int>(0); // an answer still under way is dropped
    lastTry_.reset();
    startedAt_.reset();
    preparing_ = false;
    ready_ = false;
    if (!lostAt_)
        return std::nullopt;
    const Gap gap{*lostAt_, std::max(*lostAt_, elapsed), why_};
    lostAt_.reset();
    return gap;
}

QString MeetingInputWatch::gapText(const Gap &gap)
{
    const QString why = gap.why == InputLoss::NoMicrophone ? u"no microphone was connected"_s
                                                           : u"the sound server could not be reached"_s;
    return u"[Not recorded from %1 to %2: %3]"_s.arg(MeetingFile::elapsedString(gap.from),
                                                      MeetingFile::elapsedString(gap.to), why);
}

void MeetingInputWatch::lose(double elapsed, InputLoss why)
{
    lostAt_ = elapsed;
    why_ = named(why);
    appLog(u"[Murmo] ERROR: Meeting input lost at %1: "_s.arg(MeetingFile::elapsedString(elapsed)) + untilText(why_));
    if (hooks_.lost)
        hooks_.lost();
}

// A reconnect that failed may have found another thing missing (the server back without a
// microphone, or the microphone gone with it): the page says what is missing now.
void MeetingInputWatch::noteWhy(InputLoss why)
{
    if (named(why) == why_)
        return;
    why_ = named(why);
    appLog(u"[Murmo] Meeting input still lost: "_s + untilText(why_));
    if (hooks_.lost)
        hooks_.lost();
}
