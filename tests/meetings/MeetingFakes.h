#pragma once

// Stand-ins for the meeting controller's ports: a clock that moves only when told to, tasks and
// main-thread work that run only when told to, a microphone and call-audio sources fed by the
// test, a transcriber that answers from the chunk's samples.

#include "AudioRecorder.h"
#include "MeetingModeController.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

#include <cmath>
#include <deque>
#include <map>
#include <mutex>

inline const QDateTime kMeetingEpoch = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC);

class FakeClock final : public MeetingClock
{
public:
    QDateTime t = kMeetingEpoch;
    std::function<void()> tickFn;
    struct Timer {
        QDateTime due;
        std::function<void()> work;
    };
    std::map<quint64, Timer> timers;
    quint64 nextId = 1;
    std::deque<std::function<void()>> tasks;
    std::deque<std::function<void()>> mains;

    QDateTime now() const override { return t; }
    void startTicking(int, std::function<void()> tick) override { tickFn = std::move(tick); }
    void stopTicking() override { tickFn = nullptr; }
    quint64 schedule(int delayMs, std::function<void()> work) override
    {
        timers[nextId] = {t.addMSecs(delayMs), std::move(work)};
        return nextId++;
    }
    void cancel(quint64 id) override { timers.erase(id); }
    void runTask(std::function<void()> work) override { tasks.push_back(std::move(work)); }
    void postToMain(std::function<void()> work) override { mains.push_back(std::move(work)); }
    // Runs tasks and their results until `done`, unless the tasks are held (a transcription
    // that does not come back in time): then only results already posted run.
    bool holdTasks = false;
    std::vector<int> waits; // the bounds asked for
    bool waitUntil(const std::function<bool()> &done, int timeoutMs) override
    {
        waits.push_back(timeoutMs);
        while (!done() && (!mains.empty() || (!holdTasks && !tasks.empty()))) {
            if (!holdTasks)
                runTasksOnly();
            while (!mains.empty()) {
                auto work = std::move(mains.front());
                mains.pop_front();
                work();
            }
        }
        return done();
    }

    // Moves time on by `seconds` in ticks of 1/30 s, firing due timers and then the tick (and,
    // with `tasksEachTick`, running the tasks and their results after each tick, as the
    // program's pool does while time passes).
    bool tasksEachTick = false;
    void advance(double seconds)
    {
        const QDateTime base = t;
        const int steps = int(std::llround(seconds * 30));
        for (int i = 1; i <= steps; ++i) {
            t = base.addMSecs(std::llround(i * 1000.0 / 30));
            fireDue();
            if (tickFn)
                tickFn();
            if (tasksEachTick)
                settle();
        }
        t = base.addMSecs(std::llround(seconds * 1000));
        fireDue();
    }
    void fireDue()
    {
        for (auto it = timers.begin(); it != timers.end();) {
            if (it->second.due <= t) {
                auto work = std::move(it->second.work);
                it = timers.erase(it);
                work();
                it = timers.begin();
            } else {
                ++it;
            }
        }
    }
    // Runs every queued task, then everything they posted to the main thread, until quiet.
    void settle()
    {
        while (!tasks.empty() || !mains.empty()) {
            runTasksOnly();
            while (!mains.empty()) {
                auto work = std::move(mains.front());
                mains.pop_front();
                work();
            }
        }
    }
    // Runs only the queued tasks (their results wait in `mains`).
    void runTasksOnly()
    {
        while (!tasks.empty()) {
            auto task = std::move(tasks.front());
            tasks.pop_front();
            task();
        }
    }
};

class FakeMicrophone final : public MeetingMicrophone
{
public:
    std::vector<float> buffer;
    float level = 0;
    double rate = 16000;
    int starts = 0;
    int stops = 0;

    // Appends `seconds` of a constant `value` and sets the level to match.
    void feed(double seconds, float value)
    {
        buffer.insert(buffer.end(), size_t(std::llround(seconds * rate)), value);
        level = std::abs(value);
    }
    bool startRecording() override
    {
        ++starts;
        return hearing;
    }
    std::optional<std::vector<float>> drainSamples() override
    {
        if (buffer.empty())
            return std::nullopt;
        return std::exchange(buffer, {});
    }
    void stopStreaming() override
    {
        ++stops;
        buffer.clear();
    }
    float currentRMS() const override { return level; }
    double hwSampleRate() const override { return rate; }

    // The sound server: `hearing` goes false with it; a reconnect records again once it is back
    // and prepare() has readied the input (in a task). `missing` is what the start or the last
    // reconnect found missing.
    bool hearing = true;
    bool serverUp = true;
    InputLoss missing = InputLoss::SoundServer;
    int prepares = 0;
    int reconnects = 0;
    bool prepared = false;
    bool isHearing() const override { return hearing; }
    InputLoss loss() const override { return missing; }
    void prepare() override
    {
        ++prepares;
        prepared = serverUp;
    }
    bool reconnect() override
    {
        ++reconnects;
        hearing = hearing || std::exchange(prepared, false);
        return hearing;
    }
};

class FakeSource final : public CallAudioSource
{
public:
    std::vector<float> buffer;
    float level = 0;
    double rate = 48000;
    std::optional<QSet<quint32>> processes;
    std::optional<QString> startError;
    int starts = 0;
    int stops = 0;

    void feed(double seconds, float value)
    {
        buffer.insert(buffer.end(), size_t(std::llround(seconds * rate)), value);
        level = std::abs(value);
    }
    std::optional<QString> start() override
    {
        ++starts;
        return startError;
    }
    void stop() override { ++stops; }
    bool connected = true; // false: its sound server went away
    bool isCapturing() const override { return connected; }
    std::optional<std::vector<float>> drainSamples() override
    {
        if (buffer.empty())
            return std::nullopt;
        return std::exchange(buffer, {});
    }
    double sampleRate() const override { return rate; }
    float currentRMS() const override { return level; }
    std::optional<QSet<quint32>> processSet() const override { return processes; }
};

class FakeCallAudio final : public CallAudioSystem
{
public:
    bool perApplication = true;
    std::map<CallApp, QSet<quint32>> running;
    std::vector<std::shared_ptr<FakeSource>> made;
    std::optional<QString> nextStartError;

    bool perApplicationCapture() const override { return perApplication; }
    QSet<quint32> processes(CallApp app) override { return running.count(app) ? running[app] : QSet<quint32>(); }
    std::shared_ptr<CallAudioSource> makeApplicationSource(const QSet<quint32> &processes) override
    {
        auto source = std::make_shared<FakeSource>();
        source->processes = processes;
        source->startError = nextStartError;
        made.push_back(source);
        return source;
    }
    std::shared_ptr<CallAudioSource> makeWholeOutputSource(CallApp) override
    {
        auto source = std::make_shared<FakeSource>();
        source->startError = nextStartError;
        made.push_back(source);
        return source;
    }
};

// Answers each chunk by the value of its first sample (a stand-in for what was said there).
class FakeTranscriber final : public ChunkTranscriber
{
public:
    std::function<QString(float firstSample)> answer = [](float) { return QString(); };
    std::map<QString, std::vector<float>> *written = nullptr;
    int calls = 0;
    QString transcribe(const QString &path) override
    {
        ++calls;
        const auto &samples = written->at(path);
        return answer(samples.empty() ? 0.0f : samples.front());
    }
};

class FakeStatistics final : public MeetingStatistics
{
public:
    struct Entry {
        QString transcript;
        double duration = 0;
        qint64 segments = 0;
    };
    std::vector<Entry> meetings;
    int syncs = 0;
    bool unwritable = false; // every entry is dropped, as with a read-only data folder
    bool recordMeeting(const QString &transcript, double durationSecs, qint64 segmentCount) override
    {
        if (unwritable)
            return false;
        meetings.push_back({transcript, durationSecs, segmentCount});
        return true;
    }
    void syncStats() override { ++syncs; }
};

// The ports of a controller that records in person into `dir`, with no settings behind it,
// statistics that go nowhere, and the recorder's WAV writer and resampler.
inline MeetingModeController::Ports inPersonPorts(const QTemporaryDir &dir, std::shared_ptr<MeetingClock> clock,
                                                  std::shared_ptr<ChunkTranscriber> transcriber,
                                                  std::shared_ptr<CallAudioSystem> callAudio)
{
    MeetingModeController::Ports ports;
    ports.clock = std::move(clock);
    ports.transcriber = std::move(transcriber);
    ports.statistics = std::make_shared<FakeStatistics>();
    ports.callAudio = std::move(callAudio);
    ports.meetingsDirectory = dir.filePath(QStringLiteral("meetings"));
    ports.chunkDirectory = dir.path();
    ports.writeWAV = &AudioRecorder::writeWAV;
    ports.resample = &AudioRecorder::resample;
    ports.loadMeetingSource = [] { return QStringLiteral("inPerson"); };
    ports.saveMeetingSource = [](const QString &, std::function<void(bool)>) {};
    ports.meetingEmailRecipients = [] { return QStringList(); };
    return ports;
}

// A controller wired to the fakes, writing its files into a temporary folder.
struct MeetingHarness {
    QTemporaryDir dir;
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::shared_ptr<FakeTranscriber> transcriber = std::make_shared<FakeTranscriber>();
    std::shared_ptr<FakeStatistics> statistics = std::make_shared<FakeStatistics>();
    std::shared_ptr<FakeCallAudio> callAudio = std::make_shared<FakeCallAudio>();
    std::shared_ptr<FakeMicrophone> mic = std::make_shared<FakeMicrophone>();
    std::map<QString, std::vector<float>> written; // chunk files by path
    std::vector<QString> writtenOrder;
    bool failWrites = false;
    QString storedSource = QStringLiteral("auto");
    std::optional<CallApp> liveCall;
    int notesRequests = 0;
    std::function<void(std::optional<EnhancedMeetingNotes>)> notesDone; // the last request's
    QStringList refineInstructions;
    std::function<void(std::optional<EnhancedMeetingNotes>)> refineDone; // the last refinement's
    int refreshes = 0;
    int autoSendStarts = 0;
    int autoSendCancels = 0;
    int autoSendClears = 0;
    std::function<void(const QString &path)> afterWrite; // runs once a WAV file is on disk
    QStringList told; // what the user was told outside the meetings page: "summary: body"
    std::unique_ptr<MeetingModeController> controller;

    explicit MeetingHarness(const QString &source = QStringLiteral("auto")) : storedSource(source)
    {
        transcriber->written = &written;
        MeetingModeController::Ports ports;
        ports.clock = clock;
        ports.transcriber = transcriber;
        ports.statistics = statistics;
        ports.callAudio = callAudio;
        ports.notifier.refreshCallDetection = [this] { ++refreshes; };
        ports.notifier.liveCall = [this] { return liveCall; };
        ports.notifier.writeNotes = [this](const MeetingRecord &, auto done) {
            ++notesRequests;
            notesDone = std::move(done);
        };
        ports.notifier.refineNotes = [this](const QString &instruction, const EnhancedMeetingNotes &, const QString &,
                                            const QString &, auto done) {
            refineInstructions << instruction;
            refineDone = std::move(done);
        };
        ports.notifier.startAutoSend = [this] { ++autoSendStarts; };
        ports.notifier.cancelAutoSend = [this] { ++autoSendCancels; };
        ports.notifier.clearAutoSend = [this] { ++autoSendClears; };
        ports.notifier.tell = [this](const QString &summary, const QString &body) { told << summary + QStringLiteral(": ") + body; };
        // Two voices told apart by their level: the first sample stands for the pitch.
        ports.segmentFeatures = [](std::span<const float> samples) -> std::optional<SpeakerIdentifier::VoiceMedians> {
            if (samples.empty())
                return std::nullopt;
            return SpeakerIdentifier::VoiceMedians{std::abs(samples.front()) * 1000.0, 1500.0};
        };
        ports.meetingsDirectory = dir.filePath(QStringLiteral("meetings"));
        ports.chunkDirectory = dir.path();
        ports.writeWAV = [this](std::span<const float> samples, const QString &path, double) {
            if (failWrites)
                return false;
            written[path] = std::vector<float>(samples.begin(), samples.end());
            writtenOrder.push_back(path);
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly))
                return false;
            file.close();
            if (afterWrite)
                afterWrite(path);
            return true;
        };
        ports.resample = &AudioRecorder::resample;
        ports.loadMeetingSource = [this] { return storedSource; };
        ports.saveMeetingSource = [this](const QString &value, std::function<void(bool)> saved) {
            storedSource = value;
            if (saved)
                saved(true);
        };
        ports.meetingEmailRecipients = [] { return QStringList{QStringLiteral("team@example.com")}; };
        controller = std::make_unique<MeetingModeController>(std::move(ports));
    }
    ~MeetingHarness()
    {
        clock->settle();
        controller.reset();
    }

    QStringList chunkFilesLeft() const
    {
        return QDir(dir.path()).entryList({QStringLiteral("*.wav")}, QDir::Files);
    }
    QStringList meetingFiles() const
    {
        return QDir(dir.filePath(QStringLiteral("meetings"))).entryList({QStringLiteral("*.md")}, QDir::Files);
    }
    QString meetingFileText() const
    {
        const QStringList files = meetingFiles();
        if (files.isEmpty())
            return {};
        QFile file(dir.filePath(QStringLiteral("meetings/") + files.front()));
        file.open(QIODevice::ReadOnly);
        return QString::fromUtf8(file.readAll());
    }
};
