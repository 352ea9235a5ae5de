#pragma once

#include "MeetingPorts.h"
#include "MicrophoneError.h"
#include "SpeakerIdentifier.h"

#include <QObject>
#include <QPointer>

#include <map>
#include <utility>

class AudioRecorder;
class QTimer;

// The program's real pieces behind the meeting controller's ports (MeetingPorts.h); app/
// puts them into the program's controller.

// The voice-profile feature extraction (median pitch and spectral centroid) that speaker
// identification compares.
SpeakerIdentifier::SegmentFeatures voiceProfileFeatures();

// The delegate's microphone recorder, lent to one meeting.
class RecorderMicrophone final : public MeetingMicrophone
{
public:
    explicit RecorderMicrophone(AudioRecorder &recorder) : recorder_(recorder) {}
    bool startRecording() override;
    std::optional<std::vector<float>> drainSamples() override;
    void stopStreaming() override;
    float currentRMS() const override;
    double hwSampleRate() const override;
    bool isHearing() const override;
    InputLoss loss() const override;
    void prepare() override;
    bool reconnect() override;

private:
    AudioRecorder &recorder_;
    MicrophoneError found_ = MicrophoneError::None; // by the start or the last reconnect (main thread)
};

// The shared cloud transcriber, with the meeting's arguments (no application, no context, no
// terms, speech ratio 1.0, duration 0.0). Its errors come out as std::runtime_error with the
// speech road's own description. The upload copies of the meeting's audio are made in
// `copyFolder` (the chunks' folder; empty: the transcriber's own), where a program that ended
// leaves them beside the chunks they were made of.
class SharedChunkTranscriber final : public ChunkTranscriber
{
public:
    explicit SharedChunkTranscriber(QString copyFolder = {}) : copyFolder_(std::move(copyFolder)) {}
    QString transcribe(const QString &path) override;

private:
    const QString copyFolder_;
};

// The statistics file and the backend's statistics sync.
class StatsMeetingStatistics final : public MeetingStatistics
{
public:
    bool recordMeeting(const QString &transcript, double durationSecs, qint64 segmentCount) override;
    void syncStats() override;
};

// Qt timers on the main thread and the program's task pool (core/Tasks.h).
class QtMeetingClock final : public MeetingClock
{
public:
    QtMeetingClock();
    ~QtMeetingClock() override;
    QDateTime now() const override;
    void startTicking(int intervalMs, std::function<void()> tick) override;
    void stopTicking() override;
    quint64 schedule(int delayMs, std::function<void()> work) override;
    void cancel(quint64 id) override;
    void runTask(std::function<void()> work) override;
    void postToMain(std::function<void()> work) override;
    bool waitUntil(const std::function<bool()> &done, int timeoutMs) override;

private:
    QObject context_; // owns the timers
    QTimer *ticker_ = nullptr;
    std::map<quint64, QPointer<QTimer>> scheduled_;
    quint64 nextId_ = 1;
};

// The platform's call-audio capture: a source over one application's playback streams
// (ProcessTapSource); the program list of the sound server says which streams belong to it.
// A server that refuses per-stream recording makes the tap itself record the whole output.
// The running applications' identifiers matter only for FaceTime, which has no Linux
// programs, so none are passed.
class PulseCallAudioSystem final : public CallAudioSystem
{
public:
    bool perApplicationCapture() const override { return true; }
    QSet<quint32> processes(CallApp app) override;
    std::shared_ptr<CallAudioSource> makeApplicationSource(const QSet<quint32> &processes) override;
    std::shared_ptr<CallAudioSource> makeWholeOutputSource(CallApp app) override;
};
