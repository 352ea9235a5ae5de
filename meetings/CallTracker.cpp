#include "CallTracker.h"

#include <algorithm>

std::optional<CallTracker::Transition> CallTracker::update(std::optional<CallApp> detected, const QDateTime &now,
                                                           const std::vector<AudioProcessSnapshot> &snapshots,
                                                           const QSet<QString> &runningAppIDs)
{
    if (current) {
        if (detected == current || isStillLive(*current, snapshots, runningAppIDs)) {
            lastLive = now;
            return std::nullopt;
        }
        const double silenceSeconds = lastLive ? double(lastLive->msecsTo(now)) / 1000.0 : 0.0;
        if (silenceSeconds >= endAfterSeconds) {
            const CallApp ended = *current;
            current.reset();
            candidate.reset();
            lastLive.reset();
            return Transition{Transition::Kind::ended, ended};
        }
        return std::nullopt;
    }

    if (!detected) {
        candidate.reset();
        return std::nullopt;
    }
    if (!candidate || candidate->app != *detected)
        candidate = Candidate{*detected, now};
    if (double(candidate->since.msecsTo(now)) / 1000.0 >= confirmAfterSeconds) {
        current = *detected;
        candidate.reset();
        lastLive = now;
        return Transition{Transition::Kind::started, *detected};
    }
    return std::nullopt;
}

bool CallTracker::isStillLive(CallApp app, const std::vector<AudioProcessSnapshot> &snapshots,
                              const QSet<QString> &runningAppIDs)
{
    return std::any_of(snapshots.begin(), snapshots.end(), [&](const AudioProcessSnapshot &snapshot) {
        return (snapshot.isRunningInput || snapshot.isRunningOutput)
            && CallApps::matchesBundleID(app, snapshot.bundleID, runningAppIDs);
    });
}
