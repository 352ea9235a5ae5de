#pragma once

#include "AudioInputDevices.h"
#include "AudioInputEngine.h"
#include "ChunkPreparation.h"
#include "MicrophoneError.h"
#include "PreRollBuffer.h"
#include "SpeechDrop.h"
#include "Tasks.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

// The microphone recorder. It keeps one capture engine for the default input ready (built,
// tap installed, warmed up), follows changes of the default input, records the input into
// memory with up to 0.3 s of pre-roll, cuts recordings into 240 s chunks at a quiet point,
// and writes chunk files (16 kHz mono 32-bit float WAV, mode 0600) into the private temporary
// folder. The caller owns the returned files and deletes them. A chunk file's preparation
// (resampling, the normalising peak, the stop's level checks) is done by the tap as the
// samples arrive (ChunkPreparation), so that a stop or a cut writes its file without a pass
// over the whole buffer.
//
// Threads:
//  - create, destroy, prepareEngine(), startDeviceMonitoring(), startRecording(),
//    resumeRecording() and drainSamples()/stopStreaming(): the main thread; prepareToResume()
//    and the background preparation: a task. Creating and startDeviceMonitoring()
//    ask the sound server for the default input on a task and take the answer when it comes.
//  - stopRecording(): a background task (it blocks for 0.25 s); onboarding may call it on the
//    main thread.
//  - the tap: the engine's audio thread. Between recordings it takes no lock: the pre-roll is
//    handed to a start through atomic swaps, so a start never waits for an audio thread the
//    system has descheduled; while recording it holds lock_ only to append. Chunk files are written on the task pool, never on
//    the audio thread; a stop, drain or new start that comes during a chunk write waits for
//    it, so no sample is lost or written twice.
//  - onReady, onSilence and onChunk are delivered on the main thread; onAudioBuffer on the
//    audio thread.
//  - deferred actions (idle stop 60 s, rebuild 0.3 s, release of a retired engine 0.6 s,
//    retry of an unusable input 0.5 s) run on the main thread and do nothing once the recorder
//    is gone.
class AudioRecorder final : public QObject
{
    Q_OBJECT

public:
    using Clock = std::chrono::steady_clock;

    // What the recorder runs on. The program (app/) fills `devices` with the installed sound
    // server's; an empty `devices` is absent: no input at all (no engine is made, a start
    // records nothing and says NoMicrophone, no change is ever heard), never the sound server
    // the program installed. The timer, the clock, the sleep and the task runners are the
    // system's unless a test gives its own.
    struct Environment {
        std::shared_ptr<AudioInputDevices> devices;
        // Runs `work` on the main thread after `delayMs`, unless `context` is gone by then.
        std::function<void(int delayMs, const QObject *context, std::function<void()> work)> schedule =
            &Tasks::afterDelay;
        std::function<Clock::time_point()> now = [] { return Clock::now(); };
        std::function<void(std::chrono::milliseconds)> sleep = [](std::chrono::milliseconds duration) {
            std::this_thread::sleep_for(duration); // this thread
        };
        std::function<void(std::function<void()>)> runChunkWrite = &Tasks::run;
        std::function<void(std::function<void()>)> runPreparation = &Tasks::run;
        std::function<void(std::function<void()>)> runBufferPreparation = &Tasks::run;
        std::function<void(std::function<void()>)> runDeviceQuery = &Tasks::run; // asks the sound server
        // How long the microphone stays open after a recording (the idle window).
        int idleWindowMs = AudioRecorder::idleStopDelayMs;
        // Tells the user of a failure no window shows (a desktop notification), on the main
        // thread: here, that sounds turned off for an external input could not be saved. None:
        // the log only.
        std::function<void(const QString &summary, const QString &body)> tell;
    };

    static constexpr double sampleRate = 16000;          // every chunk file
    static constexpr double chunkDurationSeconds = 240;
    static constexpr double preRollDuration = 0.3;
    static constexpr int idleStopDelayMs = 60'000;
    static constexpr float silenceThreshold = 0.001f;
    // A speaking voice at the microphone: a 1024-sample block this loud is speech, where the
    // speech frames of the ratio test (silenceThreshold) are anything above a true silence. A
    // laptop's built-in microphone hears its own noise floor at about 0.002 and speech at arm's
    // length at 0.02 or more; a recording holds speech when such blocks last heardSpeechSeconds
    // in all (a key's click lasts one block, about 20 ms).
    static constexpr float voiceLevel = 0.005f;
    static constexpr double heardSpeechSeconds = 0.1;
    // The silence callback's soft tone, played through speakers beside the microphone, comes
    // back into the recording within this long of the callback: not the user's speech.
    static constexpr double silenceCueEchoSeconds = 0.75;
    static constexpr std::size_t maxSilenceCues = 64;
    static constexpr std::size_t tapBufferFrames = 4096;
    // No buffer for this long while the stream runs: the sound server has stalled. A tap
    // buffer comes every 0.1 to 0.5 s (4096 frames at 48000 to 8000 Hz).
    static constexpr int stallLimitMs = 4000;

    explicit AudioRecorder(Environment environment, QObject *parent = nullptr);
    ~AudioRecorder() override;

    // Engine and devices.
    void prepareEngine(); // blocks until the engine is built and warm (or refused)
    // The same on a task, for the program's set-up: the main thread never waits for the sound
    // server (a source that is suspended or slow to deliver holds the task, not the program).
    // Returns at once; does nothing while a preparation is pending. A recording start that
    // comes before the task has begun prepares the engine itself and the task does nothing;
    // one that comes while it runs waits for it and records on its engine.
    void prepareEngineInBackground();
    void startDeviceMonitoring(); // one listener per recorder, removed with it
    // The listener is registered (it is, on a task, once the sound server answered): changes
    // of the default input from now on are heard.
    bool followsDeviceChanges() const { return listenerToken_ != 0; }
    void handleInputDeviceChange(); // reads the new default on a task, then acts on it
    void scheduleIdleStop();
    void scheduleIdleStop(int delayMs);
    // Closes the microphone as soon as no recording runs instead of keeping it warm: at once,
    // or when the recording in progress is stopped or cancelled. The next start opens it
    // again. Main thread (the session ends: AppDelegate).
    void releaseMicrophone();
    void tearDownEngine(bool rebuild);

    // Recording. Records the default input when it is a microphone; otherwise records nothing
    // and says why (a monitor of an output or no input at all: NoMicrophone, logged). A start
    // that records nothing gives no onReady and no files at the stop.
    MicrophoneError startRecording();
    QStringList stopRecording();                 // chunk file paths, in recording order
    // Ends the recording at once and drops its audio (no file is left). The main thread; it
    // does not wait. The engine stops when the idle stop pending before this recording would
    // have stopped it (at once when the recording started it): a cancelled recording never
    // keeps the microphone open longer. True when the audio it dropped held speech, by the test
    // a stop's drop is judged by (SpeechDrop.h), over the whole recording, its chunks cut so
    // far included, and leaving out the program's own sounds heard back: the user said
    // something that is now lost.
    bool cancelRecording();
    // The program plays a sound of its own now (the start sound). A microphone beside the
    // speakers hears it back within silenceCueEchoSeconds, as it does the silence callback's
    // tone: no speech of the user's for a cancel. The main thread; nothing outside a recording.
    void markOwnSound();
    std::optional<std::vector<float>> drainSamples(); // at hwSampleRate(); none when empty
    void stopStreaming();
    // A recording that is drained (a meeting's) and hears its input: its engine runs and its
    // buffers come. False once the sound server went away under it (the engine's stream ends
    // with it), while no buffer has come for stallLimitMs (a server that is stopped or hung
    // keeps the stream open and sends nothing; true silence still comes as buffers), and for a
    // start that found no microphone. Never waits: true while an engine operation runs.
    bool isCapturing() const;
    // A recording that never waits for the sound server (a meeting's, whose start and tries to
    // record again come from the main thread's clock), in two halves. prepareToResume(), on a
    // task, readies an engine as a start would, waiting for the server within its bound: a new
    // one on the input there is now, unless one runs (a stream that stalls is kept: its sound
    // comes back with its server); a recording under way goes on into the same buffers on it.
    // resumeRecording(), on the main thread, then records on the engine that runs: the
    // recording goes on, or, without one (its start found no engine running, no microphone or
    // no server), one is started, its refusal not logged (the caller asks again and again). It
    // never asks the sound server; what it found (None: recording), the last preparation's
    // word when no engine runs.
    void prepareToResume();
    MicrophoneError resumeRecording();
    void handleTapBuffer(const float *samples, std::size_t frames); // the audio thread

    // Callbacks; set them from the main thread. onSilence always receives 3.0.
    void setOnReady(std::function<void()> callback);
    void setOnSilence(std::function<void(double seconds)> callback);
    void setOnAudioBuffer(std::function<void(std::span<const float> samples)> callback);
    // A chunk file cut while the recording goes on was written (the next stopRecording() also
    // returns it; the recorder still owns it until then, and a cancel deletes it).
    void setOnChunk(std::function<void(const QString &path)> callback);

    float currentRMS() const { return currentRMS_.load(std::memory_order_relaxed); }
    float speechRatio() const { return speechRatio_.load(std::memory_order_relaxed); }
    // Why the last stop that gave no files dropped a recording that held speech (SpeechDrop.h):
    // the user said something and gets nothing.
    SpeechDrop lastStopDroppedSpeech() const { return lastStopDroppedSpeech_.load(std::memory_order_relaxed); }
    double hwSampleRate() const { return hwSampleRate_.load(std::memory_order_relaxed); }
    bool hasEngine() const;
    QString currentInputDeviceID() const;

    // What the last startRecording() found, for telling a warm start from a cold one: whether
    // the engine was already capturing, how much pre-roll was waiting, and what the sound
    // server had done to the capture by then (each field of `activity` counts since the
    // engine was made; compare with an earlier start's).
    struct StartFacts {
        bool engineWasRunning = false;
        std::size_t preRollFrames = 0;
        AudioInputEngine::Activity activity;
    };
    StartFacts lastStartFacts() const;

    // Signal routines, shared with meeting mode.
    static std::vector<float> resample(std::span<const float> samples, double from, double to);
    static std::vector<float> normalize(std::vector<float> samples);
    static bool writeWAV(std::span<const float> samples, const QString &path, double sampleRate);

    // The system's default input (SoundServer), asked of the sound server at each call. A
    // monitor of an output is no input: not external, and no name.
    static bool isExternalInputDevice();
    static std::optional<QString> defaultInputDeviceName();

    // The default input as the recorder that follows the sound server (startDeviceMonitoring;
    // the program has one) last read it: read when monitoring starts and again when the
    // default source changes, before "MurmoInputDeviceChanged" is posted. Any thread; never
    // asks the server while such a recorder exists. Without one it asks the server, as the
    // two functions above do.
    struct DefaultInputFacts {
        QString name;           // empty: no default input (or a monitor, which is none)
        bool external = false;
        // Present with a name; Absent when the server said there is none; ServerSilent when
        // it could not be reached or did not answer (nothing is known then).
        MicrophonePresence presence = MicrophonePresence::ServerSilent;
    };
    static DefaultInputFacts defaultInputFacts();
    // How many times defaultInputFacts() and the two functions above asked the server.
    static quint64 defaultInputQueries();

private:
    using EnginePtr = std::shared_ptr<AudioInputEngine>;

    // A double as the log lines show it: 48000 is "48000.0", 44100.5 is "44100.5".
    static QString decimal(double value);
    // Gives a recording's buffer back on the task pool: returning tens of megabytes of pages to
    // the system is no work a stop or a paste should wait for.
    static void releaseOnPool(std::vector<float> &&samples);

    bool isExternalInput() const;
    // `voicedBlocks` level blocks at a speaking voice's level make speech (SpeechDrop.h).
    bool heardSpeech(std::size_t voicedBlocks) const;
    // Where in currentChunkData_ the program's own sounds may be heard back: the silence
    // callback's tone and the sounds marked. lock_ held.
    std::vector<ChunkPreparation::SampleRange> ownSoundEchoes() const;
    // The default input as read off the main thread.
    struct InputReading {
        bool answered = true;                              // false: the server was silent
        QString device;                                    // empty: none
        std::optional<AudioInputDevices::DeviceInfo> info; // what the server says of it
        std::optional<DefaultInputFacts> kept; // the facts kept for this device: not asked again
        int listenerToken = 0; // the change listener registered first, when asked for
    };
    // Reads the default input with runDeviceQuery and hands it to `then` on the main thread,
    // unless the recorder is gone by then: a sound server that is slow or stalled holds up no
    // window, key or launch. With `listenFirst` the task first registers the recorder's change
    // listener (which reads the default the changes are told against).
    void readDefaultInput(std::function<void(AudioRecorder &, const InputReading &)> then, bool listenFirst = false);
    void applyInputDeviceChange(const InputReading &reading); // main thread
    static DefaultInputFacts factsOf(bool answered, const std::optional<AudioInputDevices::DeviceInfo> &info);
    DefaultInputFacts storeDefaultInputFacts(bool answered, const QString &device,
                                             const std::optional<AudioInputDevices::DeviceInfo> &info);
    void retireEngine(EnginePtr engine);
    void detachEngine();                 // engineMutex_ held
    void stopCurrentEngine();
    void dropStalePreRoll();             // before an engine starts
    void cutChunk();                     // a task
    std::optional<QString> writeTempWAV(std::span<const float> samples) const;
    // The chunk file of `samples` from the work `preparation` did while they were recorded.
    std::optional<QString> writeTempWAV(std::span<const float> samples, ChunkPreparation &preparation) const;
    std::optional<QString> writePreparedWAV(const std::vector<float> &prepared) const;
    // startRecording(); without `mayWait`, resumeRecording()'s start: on the engine that runs,
    // or not at all, its refusal not logged.
    MicrophoneError beginRecording(bool mayWait);
    bool engineRunning() const;
    bool deferredRebuildAllowed(quint64 generation) const;
    void waitForChunkWrite(std::unique_lock<std::mutex> &lock);
    void after(int delayMs, std::function<void(AudioRecorder &)> work);
    void settlePreparation(); // the background preparation is done or will do nothing

    // A recording's buffers: room for a whole chunk of samples and for their preparation, the
    // first pages (the pre-roll and the first second) already touched. The next recording's
    // are made on the task pool when an engine is prepared and when a recording ends, and
    // handed over by an atomic swap: on a busy machine mapping and faulting in memory can cost
    // a start milliseconds of a core, and the tap its first blocks' worth under lock_.
    struct RecordingBuffers {
        double rate = 0;
        std::vector<float> samples;
        ChunkPreparation preparation;
    };
    static std::unique_ptr<RecordingBuffers> makeRecordingBuffers(double rate);
    struct SpareBuffers {
        std::atomic<RecordingBuffers *> ready{nullptr};
        std::atomic<bool> queued{false};
        ~SpareBuffers() { delete ready.load(); }
    };
    const std::shared_ptr<SpareBuffers> spare_ = std::make_shared<SpareBuffers>();
    void prepareSpareBuffers(); // any thread
    void releaseBuffers(std::unique_ptr<RecordingBuffers> buffers);

    // The background preparation, shared with its task (which may run after the recorder is
    // gone, finding nothing to do).
    struct EnginePreparation {
        enum class State { idle, queued, running };
        std::mutex mutex;
        std::condition_variable done;
        State state = State::idle;
    };
    const std::shared_ptr<EnginePreparation> enginePreparation_ = std::make_shared<EnginePreparation>();

    Environment env_;

    // Held around a whole preparation of an engine, which asks the sound server, and around a
    // start that may prepare one; always taken before engineMutex_.
    std::recursive_mutex preparationMutex_;
    // Engine state: guarded by engineMutex_, held around engine operations but never by the
    // tap, nor while a preparation asks the sound server: a stop, an idle stop or a capture
    // check never waits for a server that does not answer.
    mutable std::recursive_mutex engineMutex_;
    EnginePtr engine_;
    std::vector<EnginePtr> pendingOldEngines_;
    QString currentInputDeviceID_;
    quint64 engineGeneration_ = 0;      // +1 for every engine stored
    MicrophoneError setupError_ = MicrophoneError::None; // why the last preparation stored no engine
    QString loggedSetupProblem_;        // the refusal logged last; cleared when an engine is stored
    std::optional<quint64> setupRetryFor_; // the generation whose retry of a refused setup is pending
    std::atomic<double> hwSampleRate_{44100};

    // Main-thread state.
    bool wasExternalLastCheck_ = false;
    bool externalChecked_ = false;   // a device change has set wasExternalLastCheck_ already
    bool inputChangeHandled_ = false; // the default input has been read anew since monitoring began
    quint64 inputReadsAsked_ = 0;     // device changes, each read on a task
    quint64 inputReadsTaken_ = 0;     // the latest read applied: an older answer is dropped
    QString announcedInputDeviceID_; // the default input the last change announced
    int listenerToken_ = 0;
    bool monitoring_ = false; // startDeviceMonitoring() was called: the listener is on its way
    std::atomic<quint64> idleStopGeneration_{0}; // +1 cancels the pending idle stop
    // releaseMicrophone() was asked and no recording started since: every idle stop is at once.
    std::atomic<bool> releaseRequested_{false};

    // Recording state: guarded by lock_, which is held only around buffer and flag updates,
    // never across a call into another method (most take it themselves, or engineMutex_, which is
    // always taken first) nor an engine operation (an engine's stop waits for the tap, which
    // takes lock_).
    mutable std::mutex lock_;
    std::condition_variable chunkWriteDone_;
    std::vector<float> currentChunkData_;
    ChunkPreparation preparation_; // of currentChunkData_, kept up to date by the tap
    QStringList chunkFiles_;
    int chunkIndex_ = 0;
    std::size_t voicedBlocksCut_ = 0; // at a voice's level, in the chunks cut off the recording
    bool isRecording_ = false;
    bool deviceChangedDuringRecording_ = false;
    bool chunkWriteInProgress_ = false;
    std::optional<Clock::time_point> startTime_;
    std::optional<Clock::time_point> silenceStart_;
    bool silenceNotified_ = false;
    // Where in currentChunkData_ the silence callback came (its soft tone may be heard back
    // through the speakers). Its capacity is made once, so the tap never allocates for it.
    std::vector<std::size_t> silenceCues_;
    std::vector<std::size_t> ownSoundCues_; // where markOwnSound() came, the same way
    // Between recordings the tap keeps the pre-roll here without taking lock_; a start takes it
    // under lock_, and every place that ends a recording reopens it there, so that under lock_
    // preRoll_.isTaken() == isRecording_.
    PreRollBuffer preRoll_;
    bool readyReported_ = false; // onReady sent for this recording
    std::optional<Clock::time_point> idleStopDeadline_; // when the pending idle stop fires
    StartFacts lastStartFacts_;

    // When the tap last had a buffer (env_.now(), set again when a recording starts or
    // resumes), and whether the stall since has been logged.
    std::atomic<Clock::rep> lastBufferAt_{0};
    mutable std::atomic<bool> stallLogged_{false};
    void heardNow() { lastBufferAt_.store(env_.now().time_since_epoch().count(), std::memory_order_relaxed); }

    std::atomic<float> currentRMS_{0};
    std::atomic<float> speechRatio_{1.0f};
    std::atomic<SpeechDrop> lastStopDroppedSpeech_{SpeechDrop::None};

    mutable std::mutex callbackMutex_;
    std::shared_ptr<const std::function<void()>> onReady_;
    std::shared_ptr<const std::function<void(double)>> onSilence_;
    std::shared_ptr<const std::function<void(std::span<const float>)>> onAudioBuffer_;
    std::shared_ptr<const std::function<void(const QString &)>> onChunk_;
};
