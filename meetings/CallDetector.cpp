/*
 * Finds out by polling which call application has a live call. Each poll gathers evidence in a
 * task and returns it to the main thread, where apply() feeds detectLiveApp()'s answer to the
 * tracker and turns its transitions into liveCall_, a signal and a callback. restIfQuiet() then
 * stops the timer when nothing could become a call, and wake() starts it again at the next
 * activity. refresh() switches all this on and off: a null timer_ means off, a stopped one
 * resting.
 */
#include "CallDetector.h"

#include "AppLog.h"
#include "CallActivityWatch.h"
#include "CallEvidenceSource.h"
#include "SystemCallEvidence.h"
#include "Tasks.h"

#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>

#include <algorithm>

using namespace Qt::StringLiterals;

CallDetector::CallDetector(Environment environment, QObject *parent)
    : QObject(parent), environment_(std::move(environment))
{
}

CallDetector::~CallDetector()
{
    // Only a running detector has its activity watched.
    if (timer_)
        stopWatchingActivity();
}

void CallDetector::stopWatchingActivity()
{
    if (const std::shared_ptr<CallActivityWatch> activity = environment_.activity) {
        // Disarmed and marked unwanted before the task is queued, because unwatch() closes nothing
        // while the watch is still wanted. The task holds its own shared pointer, so it can run
        // after the detector is gone.
        activity->disarm();
        activity->setWanted(false);
        Tasks::run([activity] { activity->unwatch(); });
    }
}

void CallDetector::setMeetingWantsCalls(std::function<bool()> meetingWantsCalls)
{
    meetingWantsCalls_ = std::move(meetingWantsCalls);
}

QDateTime CallDetector::now() const
{
    return environment_.now ? environment_.now() : QDateTime::currentDateTime();
}

void CallDetector::refresh()
{
    const bool meetingWants = meetingWantsCalls_ && meetingWantsCalls_();
    const bool shouldRun = (environment_.callDetectionEnabled && environment_.callDetectionEnabled()) || meetingWants;
    if (shouldRun && !timer_) {
        timer_ = new QTimer(this);
        timer_->setInterval(pollIntervalMs);
        // A coarse timer may fire 5 % (125 ms) off, well inside the half second a poll
        // tolerates, and lets the system group wake-ups.
        timer_->setTimerType(Qt::CoarseTimer);
        connect(timer_, &QTimer::timeout, this, &CallDetector::poll);
        timer_->start();
        // Set before the first poll, whose task calls watch(), which opens nothing while unwanted.
        if (environment_.activity)
            environment_.activity->setWanted(true);
        poll();
        appLog(u"[Murmo] Call detection on"_s);
    } else if (!shouldRun && timer_) {
        delete timer_;
        timer_ = nullptr;
        stopWatchingActivity();
        // A fresh tracker keeps an unconfirmed candidate from carrying over into the next run. A
        // live call ends here with the signal alone; onCallEnded is not called.
        tracker_ = CallTracker{};
        if (liveCall_) {
            liveCall_.reset();
            Q_EMIT liveCallChanged();
        }
        appLog(u"[Murmo] Call detection off"_s);
    }
}

namespace {

struct Gathered
{
    CallEvidence evidence;
    bool watching = false;   // activity was watched from before the evidence was gathered
    quint64 generation = 0;  // the activity's generation then
};

} // namespace

bool CallDetector::isResting() const
{
    return timer_ && !timer_->isActive();
}

void CallDetector::poll()
{
    // A timer tick that finds the last poll still out is dropped, so slow gathering does not pile
    // up tasks.
    if (inFlight_)
        return;
    inFlight_ = true;
    std::shared_ptr<CallEvidenceSource> source = environment_.evidence;
    std::shared_ptr<CallActivityWatch> activity = environment_.activity;
    runTask([source, activity] {
        Gathered gathered;
        // Watched first, then the generation, then the evidence: a stream that opens after the
        // generation was read either shows in the evidence or bumps the generation.
        if (activity) {
            gathered.watching = activity->watch();
            gathered.generation = activity->generation();
        }
        if (source)
            gathered.evidence = source->gather();
        return gathered;
    }, this, [this](Gathered gathered) {
        inFlight_ = false;
        // Applied first, since restIfQuiet() judges the tracker as this evidence has left it.
        apply(gathered.evidence);
        restIfQuiet(gathered.evidence, gathered.watching, gathered.generation);
    });
}

void CallDetector::restIfQuiet(const CallEvidence &evidence, bool watching, quint64 generation)
{
    if (!watching || !timer_ || !timer_->isActive())
        return;
    // A current call stays live on playing alone, and a candidate needs the next polls to be
    // confirmed or dropped; otherwise only a recording process could start a call.
    if (tracker_.current || tracker_.candidate)
        return;
    if (std::any_of(evidence.snapshots.begin(), evidence.snapshots.end(),
                    [](const AudioProcessSnapshot &snapshot) { return snapshot.isRunningInput; }))
        return;
    // If the poll read generation 7 and a stream opened since, making it 8, armSince(7) returns
    // false and the timer runs on, so the next poll can see that stream.
    if (environment_.activity->armSince(generation, [self = QPointer<CallDetector>(this)] {
            if (self)
                self->wake();
        }))
        timer_->stop();
}

void CallDetector::wake()
{
    // disarm() cannot call back a wake already handed to the main thread, so it may arrive after
    // detection went off or was started anew with a running timer.
    if (!timer_ || timer_->isActive())
        return;
    timer_->start();
    poll();
}

void CallDetector::apply(const CallEvidence &evidence)
{
    const auto detected = detectLiveApp(evidence.snapshots, evidence.titles, evidence.runningAppIDs);
    const auto transition = tracker_.update(detected, now(), evidence);
    if (!transition)
        return;
    const CallApp app = transition->app;
    if (transition->kind == CallTracker::Transition::Kind::started) {
        appLog(u"[Murmo] Call started: "_s + CallApps::displayName(app));
        // Set and signalled before the callback, so onCallStarted already finds the new state.
        liveCall_ = app;
        Q_EMIT liveCallChanged();
        if (onCallStarted)
            onCallStarted(app);
    } else {
        appLog(u"[Murmo] Call ended: "_s + CallApps::displayName(app));
        liveCall_.reset();
        Q_EMIT liveCallChanged();
        if (onCallEnded)
            onCallEnded(app);
    }
}

QSet<QString> CallDetector::runningAppBundleIDs()
{
    QSet<QString> ids;
    // No window list counts as an empty one, and an application with several windows is entered
    // once.
    for (const auto &window : SystemCallEvidence::x11Windows().value_or(std::vector<SystemCallEvidence::Window>{})) {
        if (!window.appID.isEmpty())
            ids.insert(window.appID);
    }
    return ids;
}

std::optional<CallApp> CallDetector::detectLiveApp(const std::vector<AudioProcessSnapshot> &snapshots,
                                                   const QStringList &titles,
                                                   const QSet<QString> &runningAppIDs)
{
    std::vector<const AudioProcessSnapshot *> recording;
    for (const auto &snapshot : snapshots) {
        if (snapshot.isRunningInput)
            recording.push_back(&snapshot);
    }
    // The order of allCases decides, not that of the snapshots: with two matching applications
    // recording, the one listed first wins. Meet is left for last, as it runs in a browser and a
    // recording browser alone does not prove a call.
    for (CallApp app : CallApps::allCases) {
        if (app == CallApp::meet)
            continue;
        for (const auto *snapshot : recording) {
            if (CallApps::matchesBundleID(app, snapshot->bundleID, runningAppIDs))
                return app;
        }
    }
    if (std::none_of(recording.begin(), recording.end(),
                     [](const auto *snapshot) { return CallApps::isMeetBrowser(snapshot->bundleID); }))
        return std::nullopt;

    // Reached only when a browser is recording, so a Meet title without any recording browser
    // gives no call.
    if (std::any_of(titles.begin(), titles.end(), &CallTracker::isMeetWindowTitle))
        return CallApp::meet;
    return std::nullopt;
}
