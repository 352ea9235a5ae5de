#include "LocalTranscriber.h"

#include "AppLog.h"
#include "ControlCharacters.h"
#include "DataFolder.h"
#include "Graphemes.h"
#include "Tasks.h"

#include <QDir>
#include <QStringList>

#include <chrono>
#include <cmath>

namespace {

const QString kModel = QStringLiteral("small");

// Decoding settings of every transcription. whisper.cpp offers most of them directly; where it
// has no such option, this is what stands in:
// - Compression-ratio threshold 3.5: whisper.cpp does not gzip the text; it measures the
//   entropy of the last tokens instead and decodes a window again when the entropy falls below
//   a threshold (its default 2.4 plays the part of the usual ratio 2.4). Allowing 3.5 / 2.4
//   times as much repetition lowers the entropy limit by ln(3.5 / 2.4).
// - No prefill prompt: whisper.cpp always starts the decoder with the start-of-transcript,
//   language and task tokens (there is no switch); no text prompt is put in front of them.
// - Task transcription, special tokens skipped, blank suppression, temperature 0 (raised on
//   fallback as whisper.cpp does by default), log-probability threshold -1.2 and no-speech
//   threshold 0.6 map one to one.
constexpr float kCompressionRatioThreshold = 3.5f;
constexpr float kDefaultCompressionRatio = 2.4f;
constexpr float kDefaultEntropyThreshold = 2.4f;
constexpr float kLogProbThreshold = -1.2f;
constexpr float kNoSpeechThreshold = 0.6f;

struct ProgressReceiver {
    std::mutex mutex;
    LocalTranscriber::ProgressCallback callback;
};

ProgressReceiver &progressReceiver()
{
    static ProgressReceiver receiver;
    return receiver;
}

} // namespace

LocalTranscriber &LocalTranscriber::shared()
{
    static LocalTranscriber instance;
    return instance;
}

LocalTranscriber::LocalTranscriber(Options options)
    : options_(std::move(options))
{
}

QString LocalTranscriber::modelFolder()
{
    return DataFolder::configDir() + QStringLiteral("/models");
}

void LocalTranscriber::setOnProgress(ProgressCallback callback)
{
    ProgressReceiver &receiver = progressReceiver();
    std::lock_guard lock(receiver.mutex);
    receiver.callback = std::move(callback);
}

void LocalTranscriber::report(const QString &status, double fraction) const
{
    ProgressCallback callback;
    {
        ProgressReceiver &receiver = progressReceiver();
        std::lock_guard lock(receiver.mutex);
        callback = receiver.callback;
    }
    if (callback)
        callback(status, fraction);
}

std::shared_ptr<SpeechPipeline> LocalTranscriber::pipeline() const
{
    std::lock_guard lock(mutex_);
    return pipeline_;
}

bool LocalTranscriber::isSettingUp() const
{
    std::lock_guard lock(mutex_);
    return isSettingUp_;
}

QString LocalTranscriber::lastSetupError() const
{
    std::lock_guard lock(mutex_);
    return lastSetupError_;
}

void LocalTranscriber::setup()
{
    {
        std::lock_guard lock(mutex_);
        if (pipeline_ || isSettingUp_)
            return;
        isSettingUp_ = true;
        lastSetupError_.clear();
    }
    appLog(QStringLiteral("[Murmo] LocalTranscriber: Setting up..."));
    report(QStringLiteral("Preparing..."), 0.1);

    const QString folder = options_.modelFolder.isEmpty() ? modelFolder() : options_.modelFolder;
    // Private, parents included, as every folder of the user's data; a failure shows when the
    // pipeline is created.
    DataFolder::ensureFolder(folder);

    report(QStringLiteral("Setting up offline mode..."), 0.2);

    WhisperPipelineConfig config;
    config.model = kModel;
    config.downloadBase = folder;
    config.download = true;
    // The warm-up runs after "Ready", below: nobody waits for it.
    config.prewarm = false;
    config.modelOrigin = options_.modelOrigin;
    config.expectedSha1 = options_.expectedSha1;
    // The receiver gets exactly the reports of set-up's own steps: none while the model
    // downloads, so the bar stays at 0.2 until the model is loaded.

    std::shared_ptr<SpeechPipeline> created;
    try {
        created = options_.createPipeline ? options_.createPipeline(config)
                                          : std::shared_ptr<SpeechPipeline>(WhisperPipeline::create(config));
        if (!created)
            throw WhisperError("the recogniser returned no pipeline");
    } catch (...) {
        QString description = QStringLiteral("unknown error");
        try {
            throw;
        } catch (const std::exception &e) {
            description = QString::fromUtf8(e.what());
        } catch (...) {
        }
        report(QStringLiteral("Setup failed"), 0.0);
        appLog(QStringLiteral("[Murmo] ERROR: LocalTranscriber setup failed: ") + description);
        {
            std::lock_guard lock(mutex_);
            isSettingUp_ = false;
            lastSetupError_ = description;
        }
        throw;
    }

    {
        std::lock_guard lock(mutex_);
        pipeline_ = created;
    }
    report(QStringLiteral("Ready"), 1.0);
    appLog(QStringLiteral("[Murmo] LocalTranscriber: Ready (small)"));
    {
        std::lock_guard lock(mutex_);
        isSettingUp_ = false;
    }
    // The recogniser's first run sets up its buffers and threads (an encoder pass, longer than
    // the model's load): done now, on a task of its own, rather than in the first dictation,
    // and not in the set-up that the settings and the launch wait for. A dictation that comes
    // meanwhile waits for it, as it would have done the same work.
    Tasks::run([created] {
        if (!created->prewarm())
            appLog(QStringLiteral("[Murmo] ERROR: LocalTranscriber: the warm-up run failed"));
    });
}

DecodingOptions LocalTranscriber::decodingOptions(const QString &language)
{
    DecodingOptions options;
    options.language = language == QLatin1String("auto") ? QString() : language;
    options.temperature = 0.0f;
    options.skipSpecialTokens = true;
    options.suppressBlank = true;
    options.entropyThreshold = kDefaultEntropyThreshold - std::log(kCompressionRatioThreshold / kDefaultCompressionRatio);
    options.logProbThreshold = kLogProbThreshold;
    options.noSpeechThreshold = kNoSpeechThreshold;
    return options;
}

QString LocalTranscriber::joinSegments(const QList<WhisperResult> &results)
{
    QStringList kept;
    for (const WhisperResult &result : results) {
        for (const WhisperSegment &segment : result.segments) {
            // Text for the log, the clipboard and the focused application: no control characters.
            const QString text = withoutControlCharacters(segment.text);
            if (segment.avgLogprob < kSegmentLogprobThreshold) {
                appLog(QStringLiteral("[Murmo] LocalTranscriber: Dropped segment (avgLogprob=%1): '%2'")
                           .arg(QString::asprintf("%.2f", double(segment.avgLogprob)), Graphemes::firstCharacters(text, 40)));
                continue;
            }
            kept.append(text);
        }
    }
    return kept.join(u' ').trimmed();
}

QString LocalTranscriber::transcribe(const QString &audioPath, const QString &language)
{
    const std::shared_ptr<SpeechPipeline> loaded = pipeline();
    if (!loaded)
        throw LocalTranscriberError::notReady;

    const auto start = std::chrono::steady_clock::now();
    const QList<WhisperResult> results = loaded->transcribe(audioPath, decodingOptions(language));
    const QString text = joinSegments(results);

    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    appLog(QStringLiteral("[Murmo] LocalTranscriber: %1s \u2014 '%2'")
               .arg(QString::asprintf("%.2f", seconds), Graphemes::firstCharacters(text, 60)));
    return text;
}

bool LocalTranscriber::isModelDownloaded()
{
    return isModelDownloaded(modelFolder());
}

bool LocalTranscriber::isModelDownloaded(const QString &folder)
{
    const QDir dir(folder);
    if (!dir.exists() || !dir.isReadable())
        return false;
    const QStringList names = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        if (name.toLower().contains(kModel))
            return true;
    }
    return false;
}
