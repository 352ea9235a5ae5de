#include "WhisperPipeline.h"

#include "ModelDownloader.h"
#include "WavReader.h"

#include "AppLog.h"
#include "AtomicFile.h"
#include "CappedJson.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <nlohmann/json.hpp>
#include <whisper.h>

#include <sys/stat.h>

#include <algorithm>
#include <mutex>
#include <optional>
#include <thread>

namespace {

const QString kPublicHub = QStringLiteral("https://huggingface.co");

// Checksums published by the model hub next to each file; a download is accepted only when it
// matches.
QByteArray publishedSha1(const QString &model)
{
    if (model == QLatin1String("small"))
        return QByteArrayLiteral("55356645c2b361a969dfd0ef2c5a50d530afd8d5");
    return {};
}

bool hasProcessorFeatures()
{
#ifdef ORVELLA_WHISPER_NEEDS_AVX2
    // The CPU backend is compiled for AVX2/FMA/F16C/BMI2 (cmake/Whisper.cmake). Running it on a
    // processor without them would end the program with an illegal instruction.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") && __builtin_cpu_supports("f16c")
        && __builtin_cpu_supports("bmi2");
#else
    return true;
#endif
}

void requireProcessorFeatures()
{
    if (!hasProcessorFeatures())
        throw WhisperError("the processor lacks AVX2, FMA, F16C or BMI2, which the on-device recogniser needs");
}

// The record of the model files whose SHA-1 was checked, beside them: for each file name, the
// checksum found and the size, modification time and inode the file had then. Reading half a
// gigabyte costs most of a second, so a file is checked once (after its download, or when the
// record does not describe it as it is now), not at every set-up. The name holds no model name:
// the folder's test for a downloaded model must not count it.
constexpr char kCheckedRecord[] = ".checked.json";

struct FileFacts {
    qint64 size = 0;
    qint64 mtimeNs = 0;
    quint64 inode = 0;
};

std::optional<FileFacts> factsOf(const QString &path)
{
    struct stat st = {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return FileFacts{qint64(st.st_size), qint64(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec, quint64(st.st_ino)};
}

nlohmann::json readCheckedRecord(const QString &folder)
{
    const CappedJson::FileResult read =
        CappedJson::readFile(QDir(folder).filePath(QLatin1String(kCheckedRecord)), {.maxBytes = 64 * 1024});
    return read.document && read.document->is_object() ? *read.document : nlohmann::json::object();
}

// Whether the record says the file at `path`, as it is now, has the SHA-1 `sha1`.
bool checkedAlready(const QString &path, const QByteArray &sha1)
{
    const std::optional<FileFacts> facts = factsOf(path);
    const nlohmann::json record = readCheckedRecord(QFileInfo(path).absolutePath());
    const auto entry = record.find(QFileInfo(path).fileName().toStdString());
    if (!facts || entry == record.end() || !entry->is_object())
        return false;
    const auto has = [&](const char *key, const auto &value) {
        const auto found = entry->find(key);
        return found != entry->end() && *found == value;
    };
    return has("sha1", sha1.toStdString()) && has("size", facts->size) && has("mtime_ns", facts->mtimeNs)
        && has("inode", facts->inode);
}

// Notes that the file at `path`, as it is now, has the SHA-1 `sha1` (a failure only costs a
// check at the next set-up).
void rememberChecked(const QString &path, const QByteArray &sha1)
{
    const std::optional<FileFacts> facts = factsOf(path);
    if (!facts)
        return;
    const QString folder = QFileInfo(path).absolutePath();
    nlohmann::json record = readCheckedRecord(folder);
    record[QFileInfo(path).fileName().toStdString()] = {
        {"sha1", sha1.toStdString()}, {"size", facts->size}, {"mtime_ns", facts->mtimeNs}, {"inode", facts->inode}};
    AtomicFile::write(QDir(folder).filePath(QLatin1String(kCheckedRecord)), QByteArray::fromStdString(record.dump()));
}

} // namespace

bool WhisperPipeline::processorSupported()
{
    return hasProcessorFeatures();
}

struct WhisperPipeline::Context {
    whisper_context *whisper = nullptr;
    // whisper.cpp's context is not safe for concurrent use; transcriptions take turns.
    std::mutex mutex;
    bool used = false;   // under mutex: it ran once (a warm-up or a transcription)

    ~Context()
    {
        if (whisper)
            whisper_free(whisper);
    }
};

WhisperPipeline::WhisperPipeline(std::unique_ptr<Context> context)
    : context_(std::move(context))
{
}

WhisperPipeline::~WhisperPipeline() = default;

QString WhisperPipeline::modelPath(const QString &folder, const QString &model)
{
    return QDir(folder).filePath(QStringLiteral("ggml-%1.bin").arg(model));
}

QString WhisperPipeline::modelUrl(const QString &origin, const QString &model)
{
    return origin + QStringLiteral("/ggerganov/whisper.cpp/resolve/main/ggml-%1.bin").arg(model);
}

int WhisperPipeline::threadCount()
{
    // whisper.cpp's own default: more threads than four rarely help and starve the desktop.
    return std::clamp(int(std::thread::hardware_concurrency()), 1, 4);
}

std::unique_ptr<WhisperPipeline> WhisperPipeline::create(const WhisperPipelineConfig &config)
{
    requireProcessorFeatures();

    const QString path = modelPath(config.downloadBase, config.model);
    // A mirror named by $ORVELLA_MODEL_URL may serve another build of the model; its checksum
    // then comes with it in $ORVELLA_MODEL_SHA1.
    QByteArray sha1 = config.expectedSha1;
    if (sha1.isEmpty())
        sha1 = qgetenv("ORVELLA_MODEL_SHA1").trimmed();
    if (sha1.isEmpty())
        sha1 = publishedSha1(config.model);
    sha1 = sha1.toLower();
    bool fetch = !QFileInfo::exists(path);
    if (!fetch && !sha1.isEmpty() && !checkedAlready(path, sha1)) {
        // whisper.cpp loads a cut-off file as a model without weights and transcribes noise:
        // a file that is not exactly the published one is fetched again.
        const QByteArray actual = ModelDownloader::fileSha1(path);
        if (actual == sha1)
            rememberChecked(path, sha1);
        if (actual != sha1) {
            const QString damaged = QStringLiteral("model file %1 is damaged (SHA-1 %2, expected %3)")
                                        .arg(path, QString::fromLatin1(actual), QString::fromLatin1(sha1));
            if (!config.download)
                throw WhisperError(damaged.toStdString());
            appLog(QStringLiteral("[Murmo] ERROR: LocalTranscriber: ") + damaged + QStringLiteral("; downloading it again"));
            fetch = true;
        }
    }
    if (fetch) {
        if (!config.download)
            throw WhisperError(QStringLiteral("model file %1 not found").arg(path).toStdString());
        if (sha1.isEmpty())
            throw WhisperError(QStringLiteral("no checksum known for the model \"%1\"").arg(config.model).toStdString());
        QString origin = config.modelOrigin;
        if (origin.isEmpty())
            origin = qEnvironmentVariable("ORVELLA_MODEL_URL", kPublicHub);
        while (origin.endsWith(u'/'))
            origin.chop(1);
        // The damaged file stays until a verified copy replaces it.
        ModelDownloader::download(modelUrl(origin, config.model), path, sha1, config.onDownloadProgress);
        rememberChecked(path, sha1);
    }

    auto context = std::make_unique<Context>();
    whisper_context_params params = whisper_context_default_params();
    params.use_gpu = false;
    try {
        context->whisper = whisper_init_from_file_with_params(QFile::encodeName(path).constData(), params);
    } catch (const std::exception &e) {
        throw WhisperError(QStringLiteral("cannot load the model %1: %2").arg(path, QString::fromUtf8(e.what())).toStdString());
    }
    if (!context->whisper)
        throw WhisperError(QStringLiteral("cannot load the model %1").arg(path).toStdString());

    auto pipeline = std::unique_ptr<WhisperPipeline>(new WhisperPipeline(std::move(context)));
    if (config.prewarm && !pipeline->prewarm())
        throw WhisperError(QStringLiteral("the model %1 failed its first run").arg(path).toStdString());
    return pipeline;
}

bool WhisperPipeline::prewarm()
{
    std::lock_guard lock(context_->mutex);
    if (context_->used)
        return true;
    context_->used = true;
    // One encoder pass over a second of silence: the compute buffers and the thread pool are
    // set up and the weights are touched now, not in the user's first dictation.
    const std::vector<float> silence(WHISPER_SAMPLE_RATE, 0.0f);
    return whisper_pcm_to_mel(context_->whisper, silence.data(), int(silence.size()), threadCount()) == 0
        && whisper_encode(context_->whisper, 0, threadCount()) == 0;
}

QList<WhisperResult> WhisperPipeline::transcribe(const QString &audioPath, const DecodingOptions &options)
{
    return transcribeSamples(readWavMono16k(audioPath), options);
}

QList<WhisperResult> WhisperPipeline::transcribeSamples(const std::vector<float> &samples, const DecodingOptions &options)
{
    whisper_full_params params = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
    params.n_threads = threadCount();
    params.translate = false;
    params.print_progress = false;
    params.print_realtime = false;
    params.print_timestamps = false;
    params.print_special = !options.skipSpecialTokens;
    const QByteArray language = options.language.toUtf8();
    // whisper.cpp would decode an unknown code as the wrong token instead of failing.
    if (!language.isEmpty() && whisper_lang_id(language.constData()) < 0)
        throw WhisperError(QStringLiteral("unknown language \"%1\"").arg(options.language).toStdString());
    // "auto" (or empty) makes whisper.cpp detect the language; detect_language would stop
    // after the detection.
    params.language = language.isEmpty() ? "auto" : language.constData();
    params.detect_language = false;
    params.temperature = options.temperature;
    params.suppress_blank = options.suppressBlank;
    params.entropy_thold = options.entropyThreshold;
    params.logprob_thold = options.logProbThreshold;
    params.no_speech_thold = options.noSpeechThreshold;

    std::lock_guard lock(context_->mutex);
    context_->used = true;
    whisper_context *ctx = context_->whisper;
    int status = 0;
    try {
        status = whisper_full(ctx, params, samples.data(), int(samples.size()));
    } catch (const std::exception &e) {
        throw WhisperError(QStringLiteral("recognition failed: %1").arg(QString::fromUtf8(e.what())).toStdString());
    }
    if (status != 0)
        throw WhisperError(QStringLiteral("recognition failed (whisper_full returned %1)").arg(status).toStdString());

    WhisperResult result;
    const whisper_token firstSpecial = whisper_token_eot(ctx);
    const int segmentCount = whisper_full_n_segments(ctx);
    result.segments.reserve(segmentCount);
    for (int i = 0; i < segmentCount; ++i) {
        WhisperSegment segment;
        segment.text = QString::fromUtf8(whisper_full_get_segment_text(ctx, i));
        double sum = 0.0;
        int count = 0;
        const int tokenCount = whisper_full_n_tokens(ctx, i);
        for (int t = 0; t < tokenCount; ++t) {
            const whisper_token_data token = whisper_full_get_token_data(ctx, i, t);
            if (token.id < firstSpecial) {
                sum += token.plog;
                ++count;
            }
        }
        segment.avgLogprob = count > 0 ? float(sum / count) : 0.0f;
        result.segments.append(std::move(segment));
    }
    if (const char *code = whisper_lang_str(whisper_full_lang_id(ctx)))
        result.language = QString::fromLatin1(code);
    return {result};
}
