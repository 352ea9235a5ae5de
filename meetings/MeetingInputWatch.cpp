#include "MeetingInputWatch.h"

#include "AppLog.h"
#include "MeetingFile.h"

#include <algorithm>

using namespace Qt::StringLiterals;

void MeetingInputWatch::begin(MeetingMicrophone *microphone, double elapsed)
{
    lostAt_.reset();
    lastTry_.reset();
    if (microphone && !microphone->isHearing()) {
        lastTry_ = elapsed; // the start has just tried
        lose(elapsed);
    }
}

void MeetingInputWatch::tick(MeetingMicrophone *microphone, double elapsed)
{
    if (!microphone)
        return;
    if (!lostAt_) {
        if (microphone->isHearing())
            return;
        lose(elapsed);
    }
    if (lastTry_ && elapsed - *lastTry_ < retryInterval)
        return;
    lastTry_ = elapsed;
    if (!microphone->reconnect() || !microphone->isHearing())
        return;
    const double from = *lostAt_;
    lostAt_.reset();
    appLog(u"[Murmo] Meeting input back: nothing was recorded from %1 to %2"_s.arg(MeetingFile::elapsedString(from),
                                                                                  MeetingFile::elapsedString(elapsed)));
    if (hooks_.resumed)
        hooks_.resumed(from, elapsed);
}

std::optional<std::pair<double, double>> MeetingInputWatch::end(double elapsed)
{
    if (!lostAt_)
        return std::nullopt;
    const double from = *lostAt_;
    lostAt_.reset();
    lastTry_.reset();
    return std::pair{from, std::max(from, elapsed)};
}

QString MeetingInputWatch::gapText(double from, double to)
{
    return u"[Not recorded from %1 to %2: the sound server could not be reached]"_s.arg(MeetingFile::elapsedString(from),
                                                                                         MeetingFile::elapsedString(to));
}

void MeetingInputWatch::lose(double elapsed)
{
    lostAt_ = elapsed;
    appLog(u"[Murmo] ERROR: Meeting input lost at %1: nothing is recorded until the sound server is back"_s.arg(
        MeetingFile::elapsedString(elapsed)));
    if (hooks_.lost)
        hooks_.lost();
}
