#pragma once

#include "CallApp.h"
#include "CallTracker.h"
#include "MeetingPromptGate.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class CallActivityWatch;
class CallEvidenceSource;
class QTimer;

// Notices when the user is in a call in one of the call applications, and when it is over.
//
// While detection runs (the setting "call_detection" is on, or a meeting that records a call
// application wants it) it polls every 2.5 s: which processes record or play audio and, when
// a browser records or plays, the titles of the browser windows. The evidence is turned into
// one live call application (detectLiveApp), debounced by a CallTracker (started after 4 s of
// the same application, ended after 15 s without evidence; a Meet call ends once no Meet window
// is left, whatever the browser plays) and reported through onCallStarted and
// onCallEnded. The detector also holds the prompt gate shared by every meeting prompt.
//
// Resting: only a recording process starts a call, so a poll that finds no program recording,
// no call and no candidate stops the timer, and the next record stream on the sound server
// (CallActivityWatch) polls at once and starts it again: with nobody recording nothing wakes
// for detection. Where the activity cannot be watched (no sound server) the timer never rests.
//
// Main thread: refresh(), the timer, apply(), the callbacks, `liveCall`. The evidence is
// gathered on a worker, one poll at a time: a tick that comes while one is under way is
// dropped. A result that arrives after the detector is gone is dropped.
class CallDetector final : public QObject
{
    Q_OBJECT
    // The raw value of the live call's application ("zoom", ...), empty when none.
    Q_PROPERTY(QString liveCallId READ liveCallId NOTIFY liveCallChanged)

public:
    // Filled by app/ (EngineServices); an empty member means the service is absent.
    struct Environment
    {
        std::shared_ptr<CallEvidenceSource> evidence;  // the running system's; empty: no evidence, no call
        std::function<QDateTime()> now;                // empty: the wall clock
        std::function<bool()> callDetectionEnabled;    // Config "call_detection"; empty: off
        // The sound server's record streams; empty: no activity to watch, the timer never rests.
        std::shared_ptr<CallActivityWatch> activity;
    };

    explicit CallDetector(Environment environment, QObject *parent = nullptr);
    ~CallDetector() override;

    std::optional<CallApp> liveCall() const { return liveCall_; }
    QString liveCallId() const { return liveCall_ ? CallApps::rawValue(*liveCall_) : QString(); }

    // Installed once by the application delegate; called on the main thread after the log
    // line and after `liveCall` changed.
    std::function<void(CallApp)> onCallStarted;
    std::function<void(CallApp)> onCallEnded;

    // Whether the running meeting wants calls detected (it is active and does not record in
    // person). The delegate installs the meeting controller's state here.
    void setMeetingWantsCalls(std::function<bool()> meetingWantsCalls);

    // The quiet period shared by the call prompt and the calendar notification (the program
    // gives the program's detector's gate to its calendar watcher).
    MeetingPromptGate &promptGate() { return promptGate_; }

    // Starts or stops detection for the current settings and meeting; repeated calls in the
    // same state change nothing. Stopping resets the tracker and clears `liveCall` without
    // calling onCallEnded; the prompt gate is kept.
    void refresh();
    bool isRunning() const { return timer_ != nullptr; }
    bool pollInFlight() const { return inFlight_; }
    // Detection runs and its timer rests until the next activity.
    bool isResting() const;

    // One poll (the timer's work; public for tests).
    void poll();
    // Applies one poll's evidence (main thread).
    void apply(const CallEvidence &evidence);

    // The one live call application of a poll, or nothing. Only recording processes start
    // calls; native applications in case order win over a browser, and a browser counts only
    // with a Google Meet window title.
    static std::optional<CallApp> detectLiveApp(const std::vector<AudioProcessSnapshot> &snapshots,
                                                const QStringList &titles,
                                                const QSet<QString> &runningAppIDs);

    // The application identifiers of the running programs with windows (the FaceTime rule of
    // CallApps::matchesBundleID). A few X server round trips; any thread.
    static QSet<QString> runningAppBundleIDs();

    static constexpr int pollIntervalMs = 2500;

Q_SIGNALS:
    void liveCallChanged();

private:
    QDateTime now() const;
    // After a poll through the timer's path: rests when nothing can become a call and no
    // activity came since `generation` was read, before the evidence was gathered.
    void restIfQuiet(const CallEvidence &evidence, bool watching, quint64 generation);
    void wake();
    // Detection off: nothing wakes it, and the watch closes off the main thread.
    void stopWatchingActivity();

    Environment environment_;
    std::function<bool()> meetingWantsCalls_;
    MeetingPromptGate promptGate_;
    CallTracker tracker_;
    std::optional<CallApp> liveCall_;
    QTimer *timer_ = nullptr;
    bool inFlight_ = false;
};
