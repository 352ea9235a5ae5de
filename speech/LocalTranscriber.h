#pragma once

#include "WhisperPipeline.h"

#include <QString>

#include <functional>
#include <memory>
#include <mutex>

// Thrown by LocalTranscriber::transcribe when no model is loaded. Carries no text of its own.
enum class LocalTranscriberError { notReady };

// On-device transcription with the Whisper model "small" (whisper.cpp), the path of offline
// mode and the fallback of the cloud transcriber.
//
// One shared instance. Its state (the loaded pipeline, the set-up flag) is guarded by a mutex
// that is held only around state access, never while a model downloads, loads or transcribes.
// setup() and transcribe() block: call them from a task, never from the main thread.
//
//   runTask([] { LocalTranscriber::shared().setup(); });
//   QString text = LocalTranscriber::shared().transcribe(chunkPath, Config::shared().language());
//
// The model lives in DataFolder::configDir() + "/models" as the single file "ggml-small.bin"
// (whisper.cpp's ggml format). A download in progress is a hidden ".incoming-<hex>.part" file
// in the same folder, and only a complete file whose SHA-1 matches the published one is renamed
// to "ggml-small.bin"; so isModelDownloaded() never counts a partial or failed download. Set-up
// checks the file's SHA-1 before loading it and fetches a damaged file again.
class LocalTranscriber final
{
public:
    // Status text and completed fraction (0 to 1) of a set-up.
    using ProgressCallback = std::function<void(const QString &status, double fraction)>;
    using PipelineFactory = std::function<std::shared_ptr<SpeechPipeline>(const WhisperPipelineConfig &)>;

    struct Options {
        QString modelFolder;            // empty: modelFolder()
        QString modelOrigin;            // empty: $ORVELLA_MODEL_URL, else the public model hub
        QByteArray expectedSha1;        // empty: the published checksum of the model
        PipelineFactory createPipeline; // empty: WhisperPipeline::create
    };

    // The one instance of the program, created on first use.
    static LocalTranscriber &shared();

    // A separate instance (tests and benchmarks); the program uses shared().
    explicit LocalTranscriber(Options options = {});

    LocalTranscriber(const LocalTranscriber &) = delete;
    LocalTranscriber &operator=(const LocalTranscriber &) = delete;

    // Downloads the model when it is missing, loads it and prewarms it, reporting progress
    // through onProgress. Returns at once, doing nothing, when a model is loaded or another
    // set-up is running. Throws the recogniser's error (WhisperError) unchanged; a later call
    // tries again.
    void setup();

    // Transcribes a 16000 Hz WAV file. `language` is a language code, or "auto" to let the
    // recogniser detect it. Returns the transcript, possibly empty. Throws
    // LocalTranscriberError::notReady when no model is loaded, and the recogniser's error
    // (WhisperError) unchanged when recognition fails.
    QString transcribe(const QString &audioPath, const QString &language);

    // The loaded pipeline, or null until a set-up has succeeded; never cleared afterwards.
    std::shared_ptr<SpeechPipeline> pipeline() const;
    bool isSettingUp() const;
    // Why the latest set-up failed (its error's text, as logged), or empty when it did not
    // fail or none has run; a new set-up clears it.
    QString lastSetupError() const;

    // Whether the model folder holds the model: an entry directly inside the folder whose
    // lower-cased name contains "small". Reads only the file system; safe from any thread.
    static bool isModelDownloaded();
    static bool isModelDownloaded(const QString &folder);

    // DataFolder::configDir() + "/models".
    static QString modelFolder();

    // The process-wide progress receiver (empty by default). Called on the thread that runs
    // setup(): a receiver that updates views moves to the main thread itself.
    static void setOnProgress(ProgressCallback callback);

    // Segments whose average log-probability is below this are dropped from the transcript.
    static constexpr float kSegmentLogprobThreshold = -1.5f;

    // The decoding options of every transcription for `language` (a code or "auto").
    static DecodingOptions decodingOptions(const QString &language);

    // Joins the kept segments of `results` (results in order, segments in order within each),
    // dropping and logging those below kSegmentLogprobThreshold.
    static QString joinSegments(const QList<WhisperResult> &results);

private:
    void report(const QString &status, double fraction) const;

    const Options options_;
    mutable std::mutex mutex_;
    std::shared_ptr<SpeechPipeline> pipeline_;
    bool isSettingUp_ = false;
    QString lastSetupError_;
};
