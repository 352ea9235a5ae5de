#pragma once

#include "MeetingChunking.h"
#include "MeetingPorts.h"

#include <QDateTime>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>

// The call audio of a running meeting: which call application is wanted, the source attached
// to it, re-attaching when the application's set of audio processes changes (the old source's
// buffer is processed first), the cut rule of the call-audio stream and detaching at the end.
//
// The attach check runs at most every 2.0 s. A source is started in a task; the result comes
// back to the main thread, where a source that is no longer wanted (the meeting ended, another
// application is wanted) is stopped at once. At most one start is in flight.
//
// Where one application's streams cannot be captured on their own, the whole output is
// captured instead: attached once, re-attached only when its sound server went away. A source
// whose server went away (stopped, restarted) is replaced at the next check that finds the
// application's processes on a server again.
//
// Main thread only.
class CallAudioAttachment final
{
public:
    struct Hooks {
        std::function<bool()> isMeetingActive;
        // Processes what the current source has buffered as one call-audio chunk.
        std::function<void()> flushChunk;
        // wantedApp or attachedApp changed.
        std::function<void()> changed;
    };

    static constexpr double attachCheckInterval = 2.0; // seconds

    // No `system`: no call audio is ever attached.
    CallAudioAttachment(std::shared_ptr<CallAudioSystem> system, std::shared_ptr<MeetingClock> clock, Hooks hooks);
    ~CallAudioAttachment();

    CallAudioAttachment(const CallAudioAttachment &) = delete;
    CallAudioAttachment &operator=(const CallAudioAttachment &) = delete;

    // The application whose audio the meeting should record; the next tick attaches it.
    // Logs "[Murmo] Meeting will record <name>".
    void setWantedApp(CallApp app);
    // A call started in `app` while a meeting runs: taken up when nothing is wanted yet and
    // the meeting records whichever call it finds (`recordsAnyCall`); a call that starts again
    // in the wanted application is attached on the next tick.
    void handleCallAppDetected(CallApp app, bool recordsAnyCall);
    // Every clock tick: the attach check (every 2.0 s) and the call-audio cut rule.
    void tick(const QDateTime &now);
    // Stops and drops the source; nothing is wanted or attached afterwards.
    void detach();

    std::optional<CallApp> wantedApp() const { return wantedApp_; }
    std::optional<CallApp> attachedApp() const { return attachedApp_; }
    // The running source, if any.
    CallAudioSource *source() const { return source_.get(); }
    float currentLevel() const { return source_ ? source_->currentRMS() : 0.0f; }

private:
    bool processesChanged();
    void attach();
    void startFinished(CallApp app, const std::shared_ptr<CallAudioSource> &source,
                       const std::optional<QString> &error);
    void install(CallApp app, const std::shared_ptr<CallAudioSource> &source);
    void notifyChanged();

    std::shared_ptr<CallAudioSystem> system_;
    std::shared_ptr<MeetingClock> clock_;
    Hooks hooks_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0); // its weak copies outlive us in tasks

    std::optional<CallApp> wantedApp_;
    std::optional<CallApp> attachedApp_;
    std::shared_ptr<CallAudioSource> source_;
    QSet<quint32> sourceProcesses_;
    bool attaching_ = false;
    bool sourceLost_ = false; // the source's connection is gone (said once)
    std::optional<QDateTime> lastAttachCheck_; // none: long ago, the next tick checks
    ChunkTrigger trigger_;                     // 2.0 s, 10.0 s, 0.8 s, 0.005
};
