/*
 * Turns the result of each poll into at most one start or end of a call. While a call is current,
 * update() only looks for signs of life through isStillLive(); otherwise it times a candidate.
 * Both periods are measured between the `now` values passed in, so they end only at a poll.
 */
#include "CallTracker.h"

#include <QRegularExpression>
#include <QUrl>

#include <algorithm>

using namespace Qt::StringLiterals;

std::optional<CallTracker::Transition> CallTracker::update(std::optional<CallApp> detected, const QDateTime &now,
                                                           const CallEvidence &evidence)
{
    if (current) {
        if (detected == current || isStillLive(*current, evidence)) {
            lastLive = now;
            return std::nullopt;
        }
        // With polls every 2.5 s and the last evidence at 0 s, 12.5 s of silence keeps the call
        // and 15 s ends it.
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
    // A different application restarts the wait. Seen first at 0 s, it is too young at 2.5 s and
    // starts at 5 s.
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

bool CallTracker::isStillLive(CallApp app, const CallEvidence &evidence)
{
    const bool hasAudio = std::any_of(evidence.snapshots.begin(), evidence.snapshots.end(),
                                      [&](const AudioProcessSnapshot &snapshot) {
                                          return (snapshot.isRunningInput || snapshot.isRunningOutput)
                                              && CallApps::matchesBundleID(app, snapshot.bundleID, evidence.runningAppIDs);
                                      });
    if (!hasAudio || app != CallApp::meet)
        return hasAudio;
    return std::any_of(evidence.titles.begin(), evidence.titles.end(), &CallTracker::isMeetWindowTitle);
}

bool CallTracker::isMeetWindowTitle(const QString &title)
{
    // Case matters here: "Meet - abc" matches, "Meeting - abc" does not, because a dash or colon
    // must follow the word.
    static const QRegularExpression meetTitle(u"(^|\\s)Meet\\s*[-\u2013\u2014:]"_s,
                                              QRegularExpression::UseUnicodePropertiesOption);
    static const QString host = QUrl(CallApps::meetServiceUrl()).host().toLower();
    const QString lower = title.toLower();
    return lower.contains(u"google meet"_s) || lower.contains(host) || meetTitle.match(title).hasMatch();
}
