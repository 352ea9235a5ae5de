#include "MeetingInputWatch.h"

#include "AppLog.h"
#include "MeetingFile.h"

#include <algorithm>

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

void MeetingInputWatch::begin(MeetingMicrophone *microphone, double elapsed)
{
    lostAt_.reset();
    lastTry_.reset();
    if (microphone && !microphone->isHearing()) {
        lastTry_ = elapsed; // the start has just tried
        lose(elapsed, microphone->loss());
    }
}

void MeetingInputWatch::tick(MeetingMicrophone *microphone, double elapsed)
{
    if (!microphone)
        return;
    if (!lostAt_) {
        if (microphone->isHearing())
            return;
        lose(elapsed, microphone->loss());
    }
    if (lastTry_ && elapsed - *lastTry_ < retryInterval)
        return;
    lastTry_ = elapsed;
    if (!microphone->reconnect() || !microphone->isHearing()) {
        noteWhy(microphone->loss());
        return;
    }
    const Gap gap{*lostAt_, elapsed, why_};
    lostAt_.reset();
    appLog(u"[Murmo] Meeting input back: nothing was recorded from %1 to %2"_s.arg(MeetingFile::elapsedString(gap.from),
                                                                                  MeetingFile::elapsedString(gap.to)));
    if (hooks_.resumed)
        hooks_.resumed(gap);
}

std::optional<MeetingInputWatch::Gap> MeetingInputWatch::end(double elapsed)
{
    if (!lostAt_)
        return std::nullopt;
    const Gap gap{*lostAt_, std::max(*lostAt_, elapsed), why_};
    lostAt_.reset();
    lastTry_.reset();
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
