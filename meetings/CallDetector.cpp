#include "CallDetector.h"

#include "AppLog.h"
#include "CallEvidenceSource.h"
#include "Config.h"
#include "SystemCallEvidence.h"
#include "Tasks.h"

#include <QRegularExpression>
#include <QTimer>
#include <QUrl>

#include <algorithm>

using namespace Qt::StringLiterals;

CallDetector &CallDetector::shared()
{
    static auto *detector = [] {
        auto *d = new CallDetector();
        d->promptGate_ = &MeetingPromptGate::shared();
        return d;
    }();
    return *detector;
}

CallDetector::CallDetector() : CallDetector(Environment{}) {}

CallDetector::CallDetector(Environment environment, QObject *parent)
    : QObject(parent), environment_(std::move(environment))
{
    if (!environment_.evidence)
        environment_.evidence = std::make_shared<SystemCallEvidence>();
    if (!environment_.callDetectionEnabled)
        environment_.callDetectionEnabled = [] { return Config::shared().callDetection(); };
}

CallDetector::~CallDetector() = default;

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
    const bool shouldRun = environment_.callDetectionEnabled() || meetingWants;
    if (shouldRun && !timer_) {
        timer_ = new QTimer(this);
        timer_->setInterval(pollIntervalMs);
        // A coarse timer may fire 5 % (125 ms) off, well inside the half second a poll
        // tolerates, and lets the system group wake-ups.
        timer_->setTimerType(Qt::CoarseTimer);
        connect(timer_, &QTimer::timeout, this, &CallDetector::poll);
        timer_->start();
        poll();
        appLog(u"[Murmo] Call detection on"_s);
    } else if (!shouldRun && timer_) {
        delete timer_;
        timer_ = nullptr;
        tracker_ = CallTracker{};
        if (liveCall_) {
            liveCall_.reset();
            Q_EMIT liveCallChanged();
        }
        appLog(u"[Murmo] Call detection off"_s);
    }
}

void CallDetector::poll()
{
    if (inFlight_)
        return;
    inFlight_ = true;
    std::shared_ptr<CallEvidenceSource> source = environment_.evidence;
    runTask([source] { return source->gather(); }, this, [this](CallEvidence evidence) {
        inFlight_ = false;
        apply(evidence);
    });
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

    if (std::any_of(titles.begin(), titles.end(), &CallTracker::isMeetWindowTitle))
        return CallApp::meet;
    return std::nullopt;
}
