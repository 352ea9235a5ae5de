#pragma once

#include "WhisperError.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

// The on-device speech recogniser: whisper.cpp with a ggml Whisper model kept in a local
// folder. Two operations, both blocking (call them off the main thread):
//
//   auto pipeline = WhisperPipeline::create({.model = "small", .downloadBase = folder});
//   QList<WhisperResult> results = pipeline->transcribe(wavPath, {.language = "de"});
//
// Every failure (download, checksum, load, unreadable audio, recognition) is a WhisperError.

struct WhisperSegment {
    QString text;
    // Mean natural-log probability of the segment's text tokens (special and timestamp tokens
    // left out); 0 for a segment without text tokens.
    float avgLogprob = 0.0f;
};

struct WhisperResult {
    QList<WhisperSegment> segments;   // in time order
    QString language;                 // the language decoded (detected when none was given)
};

// Decoding options of one transcription, in whisper.cpp's terms. The defaults are whisper.cpp's.
struct DecodingOptions {
    QString language;                 // a code ("de") or name ("german"); empty: whisper.cpp detects it
    float temperature = 0.0f;         // first temperature; raised by 0.2 on each fallback
    bool skipSpecialTokens = true;    // special tokens stay out of the text
    bool suppressBlank = true;
    float entropyThreshold = 2.4f;    // a window whose token entropy is lower is decoded again
    float logProbThreshold = -1.0f;   // a window whose mean log-probability is lower is decoded again
    float noSpeechThreshold = 0.6f;
};

// The one operation that LocalTranscriber needs of a loaded recogniser. Tests give
// LocalTranscriber their own implementation.
class SpeechPipeline
{
public:
    virtual ~SpeechPipeline() = default;
    // Blocks until the file is transcribed; throws WhisperError. Safe from any thread:
    // concurrent calls run one after the other.
    virtual QList<WhisperResult> transcribe(const QString &audioPath, const DecodingOptions &options) = 0;
    // Runs the recogniser once on silence, so that the first transcription does not set it up;
    // nothing once it has run. Blocks (a transcription that comes meanwhile waits for it);
    // false when the run failed.
    virtual bool prewarm() { return true; }
};

struct WhisperPipelineConfig {
    QString model = QStringLiteral("small");   // the file is "ggml-" + model + ".bin"
    QString downloadBase;                      // folder that holds the model file
    bool download = true;                      // fetch the model when it is not in the folder
    bool prewarm = true;                       // run the encoder once before returning (else: prewarm())
    // Origin of the model hub; empty: $ORVELLA_MODEL_URL, else the public hub.
    QString modelOrigin;
    // SHA-1 (hex) that the model file must have; empty: $ORVELLA_MODEL_SHA1, else the published
    // checksum of `model`.
    QByteArray expectedSha1;
    // Called on the creating thread while the model downloads, with the fraction done (0 to 1).
    std::function<void(double fraction)> onDownloadProgress;
};

class WhisperPipeline final : public SpeechPipeline
{
public:
    // Downloads the model when it is missing or its file does not have the expected SHA-1 (and
    // `download` is on), loads it and, with `prewarm`, prewarms it. Blocks until the pipeline
    // can transcribe; throws WhisperError. A file's SHA-1 is checked once: a record beside the
    // models (".checked.json", private) keeps the size, modification time and inode each file
    // had when its checksum matched (after its download, or at the first set-up that found it
    // unrecorded), and a file still so is not read again.
    static std::unique_ptr<WhisperPipeline> create(const WhisperPipelineConfig &config);

    bool prewarm() override;

    // Whether this processor has the instructions the recogniser was built for (create()
    // refuses to load a model otherwise). Cheap; any thread.
    static bool processorSupported();

    ~WhisperPipeline() override;

    // Reads a WAV file (16000 Hz; PCM 16-bit or 32-bit float; channels are mixed to mono) and
    // transcribes it. One result per call.
    QList<WhisperResult> transcribe(const QString &audioPath, const DecodingOptions &options) override;

    // Same, on 16000 Hz mono samples.
    QList<WhisperResult> transcribeSamples(const std::vector<float> &samples, const DecodingOptions &options);

    // Path of the model file of `model` inside `folder`.
    static QString modelPath(const QString &folder, const QString &model);
    // URL of the model file on the hub at `origin` (no trailing slash).
    static QString modelUrl(const QString &origin, const QString &model);
    // Threads whisper.cpp computes with.
    static int threadCount();

private:
    struct Context;
    explicit WhisperPipeline(std::unique_ptr<Context> context);
    std::unique_ptr<Context> context_;
};
