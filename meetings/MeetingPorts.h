#pragma once

#include "CallApp.h"
#include "MeetingFile.h"

#include <QDateTime>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// What the meeting recording controller (MeetingModeController.h) needs of the rest of the
// program, as small interfaces. The program's real pieces are plugged in by
// MeetingModeControllerAdapters.h; tests plug in their own.

// The microphone of a meeting: the application delegate's recorder, lent for one meeting.
// prepare() runs in a task (it may wait on the sound server, within bounds); everything else is
// called on the main thread and never waits for the sound server.
class MeetingMicrophone
{
public:
    virtual ~MeetingMicrophone() = default;
    // Starts recording on the input that is ready; whether it records. When it does not,
    // prepare() readies the input and reconnect() starts it.
    virtual bool startRecording() = 0;
    // The samples collected since the last drain, at hwSampleRate(); none when there are none.
    virtual std::optional<std::vector<float>> drainSamples() = 0;
    // Ends the meeting's capture; buffered samples are discarded.
    virtual void stopStreaming() = 0;
    virtual float currentRMS() const = 0; // 0 to 1
    virtual double hwSampleRate() const = 0;
    // Whether it records now: false while the sound server is gone (or never answered, or
    // sends no sound) and while there is no microphone.
    virtual bool isHearing() const { return true; }
    // Why it does not record, as its start or last reconnect found; asked while isHearing() is
    // false.
    virtual InputLoss loss() const { return InputLoss::SoundServer; }
    // Readies the input there is now to record on, once the sound server is back. Runs in a
    // task, one at a time.
    virtual void prepare() {}
    // Records again on the input prepare() readied, or starts recording when its start did
    // not; whether it does.
    virtual bool reconnect() { return true; }
};

// A capture of a call application's audio. start() runs in a task (it may wait on the sound
// server, within bounds); everything else is called on the main thread. The source captures on
// threads of its own and guards its samples and level itself.
class CallAudioSource
{
public:
    virtual ~CallAudioSource() = default;
    // Begins capturing; nothing on success, else the error's description.
    virtual std::optional<QString> start() = 0;
    // Stops capturing and releases the capture; safe to call more than once.
    virtual void stop() = 0;
    // The mono samples captured since the last drain, at sampleRate(); none when there are none.
    virtual std::optional<std::vector<float>> drainSamples() = 0;
    virtual double sampleRate() const = 0;
    virtual float currentRMS() const = 0; // 0 to 1
    // False once the capture's connection to the sound server is gone (the server stopped or
    // restarted): a new source must be started.
    virtual bool isCapturing() const { return true; }
    // The audio processes captured by a per-application source (fixed at creation); nothing for
    // a source that captures the whole output.
    virtual std::optional<QSet<quint32>> processSet() const = 0;
};

// The sound system's view of the call applications. Called on the main thread.
class CallAudioSystem
{
public:
    virtual ~CallAudioSystem() = default;
    // Whether one application's streams can be captured on their own here. When not, the
    // whole output is captured instead, attached once and never re-attached.
    virtual bool perApplicationCapture() const = 0;
    // The audio processes (stream owners) that belong to `app` now; empty when it has none.
    virtual QSet<quint32> processes(CallApp app) = 0;
    virtual std::shared_ptr<CallAudioSource> makeApplicationSource(const QSet<quint32> &processes) = 0;
    virtual std::shared_ptr<CallAudioSource> makeWholeOutputSource(CallApp app) = 0;
};

// Turns one chunk file (16000 Hz mono) into text. Runs in a task, several at once; throws a
// std::exception when every provider failed.
class ChunkTranscriber
{
public:
    virtual ~ChunkTranscriber() = default;
    virtual QString transcribe(const QString &path) = 0;
};

// The usage statistics. Called on the main thread.
class MeetingStatistics
{
public:
    virtual ~MeetingStatistics() = default;
    // Whether the meeting's entry was kept (false: the statistics file could not be written).
    virtual bool recordMeeting(const QString &transcript, double durationSecs, qint64 segmentCount) = 0;
    // Starts a background upload of the statistics; its result is ignored.
    virtual void syncStats() = 0;
};

// Time, timers and threads. now() is the wall clock; timers and posted work run on the main
// thread.
class MeetingClock
{
public:
    virtual ~MeetingClock() = default;
    virtual QDateTime now() const = 0;
    // Calls `tick` every `intervalMs` until stopTicking(); a second start replaces the first.
    virtual void startTicking(int intervalMs, std::function<void()> tick) = 0;
    virtual void stopTicking() = 0;
    // Calls `work` once after `delayMs`; the number returned cancels it. Never 0.
    virtual quint64 schedule(int delayMs, std::function<void()> work) = 0;
    virtual void cancel(quint64 id) = 0;
    // Runs `work` off the main thread.
    virtual void runTask(std::function<void()> work) = 0;
    // Runs `work` on the main thread later; callable from any thread.
    virtual void postToMain(std::function<void()> work) = 0;
    // On the main thread: runs main-thread work (posted results, timers) until `done` holds or
    // `timeoutMs` has passed; whether `done` held. For the end of the program, where nothing
    // would otherwise run the work again.
    virtual bool waitUntil(const std::function<bool()> &done, int timeoutMs) = 0;
};

// The other parts of the program that follow the controller. Every empty member does nothing.
// (Not the calendar watcher's MeetingNotifier, the desktop notifications.)
struct MeetingFollowers {
    // After every start and stop, so that call detection follows the meeting state.
    std::function<void()> refreshCallDetection;
    // The call application the call detector sees live now, if any.
    std::function<std::optional<CallApp>()> liveCall;
    // Writes the notes of a finished meeting (in a task) and hands them, or nothing when the
    // request failed, to `done` on the main thread.
    std::function<void(const MeetingRecord &record, std::function<void(std::optional<EnhancedMeetingNotes>)> done)>
        writeNotes;
    // Rewrites the notes of a finished meeting after the user's `instruction` (in a task), with
    // the meeting's transcript and subject, and hands the result, or nothing when the request
    // failed, to `done` on the main thread.
    std::function<void(const QString &instruction, const EnhancedMeetingNotes &notes, const QString &transcript,
                       const QString &subject, std::function<void(std::optional<EnhancedMeetingNotes>)> done)>
        refineNotes;
    // The e-mail countdown of a meeting's notes: started when new notes are saved, cancelled
    // when the review is closed, cleared when the next meeting starts.
    std::function<void()> startAutoSend;
    std::function<void()> cancelAutoSend;
    std::function<void()> clearAutoSend;
    // A word to the user outside the meetings page (a desktop notification): a meeting whose
    // file could not be written after its review closed.
    std::function<void(const QString &summary, const QString &body)> tell;
};
