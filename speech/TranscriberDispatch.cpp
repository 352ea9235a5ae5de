// Transcriber::transcribe (provider choice, on-device fallback, hallucination hand-off),
// Transcriber::configure and the three key loaders.

#include "Transcriber.h"

#include "AppLog.h"
#include "BackendClient.h"
#include "Config.h"
#include "DeveloperText.h"
#include "HttpClient.h"
#include "KeychainHelper.h"
#include "LearnedTerms.h"
#include "LocalTranscriber.h"
#include "ProfessionData.h"
#include "TranscriptionPrompt.h"

#include <QFileInfo>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

// Caps on what each source gives to the Groq prompt. They add up to 30 + 15 + 20 + 20 = 85 terms
// at most. Ranked lists are cut after sorting by count, so frequently dictated terms survive;
// context terms are cut in the order given.
constexpr int kRankedVocabulary = 30;
constexpr int kContextTerms = 15;
constexpr int kLearnedTerms = 20;
constexpr int kProfessionTerms = 20;

// Turns an empty string into nothing, so that the key loaders, which test for a value, move on to
// their next source instead of accepting a blank key.
std::optional<QString> nonEmpty(const std::optional<QString> &value)
{
    if (value && !value->isEmpty())
        return value;
    return std::nullopt;
}

// An unset variable reads as a null QString, which is also empty, so unset and set-but-blank both
// give nothing.
std::optional<QString> environmentKey(const char *name)
{
    return nonEmpty(qEnvironmentVariable(name));
}

// A string member of a JSON object, or nothing.
std::optional<QString> stringField(const std::optional<nlohmann::json> &object, const char *name)
{
    if (!object || !object->is_object())
        return std::nullopt;
    const auto it = object->find(name);
    // A member of another type, such as null or a number, counts as absent; without this test
    // get<std::string>() would throw on it.
    if (it == object->end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

// The HTTP status of a provider's "<service> API error <status>: <body>" error, or 0.
int rejectedStatus(const TranscriberError &error)
{
    if (error.kind() != TranscriberError::Kind::networkError)
        return 0;
    // Anchored at the start, so that a status quoted inside the reply body is not taken for the
    // real one. "xAI API error 401: denied" gives 401; a text without that prefix gives 0, which
    // withKey treats as no key problem.
    static const QRegularExpression pattern(u"^[A-Za-z]+ API error (\\d{3}): "_s);
    const auto match = pattern.match(error.message());
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

} // namespace

LocalTranscriber &Transcriber::localTranscriber() const
{
    return params_.local ? *params_.local : LocalTranscriber::shared();
}

BackendClient &Transcriber::backend() const
{
    return params_.backend ? *params_.backend : BackendClient::shared();
}

// An item stored with an empty value counts as missing, whether it comes from the injected look-up
// or the keyring.
std::optional<QString> Transcriber::keychainValue(const QString &item) const
{
    return nonEmpty(params_.loadKeychain ? params_.loadKeychain(item) : KeychainHelper::load(item));
}

bool Transcriber::modelDownloaded() const
{
    return params_.isModelDownloaded ? params_.isModelDownloaded() : LocalTranscriber::isModelDownloaded();
}

QString Transcriber::transcribe(const QString &path, const QString &appName, const std::optional<QString> &contextText,
                                const QStringList &contextTerms, float speechRatio, double duration,
                                QString *filtered)
{
    // Cleared first, because neither the on-device path nor a failed request sets a summary here;
    // otherwise the caller could read the confidence of an earlier dictation.
    setLastMeta(std::nullopt);
    const QString language = Config::shared().language();
    LocalTranscriber &local = localTranscriber();

    if (Config::shared().offlineMode()) {
        if (local.pipeline()) {
            // The on-device error reaches the caller unchanged: offline mode never uploads.
            const QString transcript = local.transcribe(path, language);
            return finish(transcript, appName, speechRatio, /*onDevice=*/true, filtered);
        }
        appLog(u"[Murmo] Offline mode enabled but model not ready yet — falling back to cloud"_s);
    }

    QString transcript;
    try {
        transcript = transcribeCloud(path, appName, contextText, contextTerms, duration);
    } catch (const std::exception &cloudError) {
        // A request the dictation's cancel aborted ends here: the user wants no transcript.
        if (Http::cancelRequested() || !modelDownloaded())
            throw;
        appLog(u"[Murmo] Cloud transcription failed ("_s + describeError(cloudError) + u") — falling back to local model"_s);
        if (!local.pipeline()) {
            try {
                local.setup();
            } catch (...) {
                // The cloud error is the one to report when the model cannot be loaded.
            }
        }
        // The pipeline itself is tested, not whether setup() threw, which also covers a setup that
        // returns without one. The inner handler has ended by now, so the bare throw raises the
        // cloud error again, not the one from loading the model.
        if (!local.pipeline())
            throw;
        // The input file, never the upload copy; an on-device error replaces the cloud one.
        transcript = local.transcribe(path, language);
    }
    // Also reached with a transcript from the on-device fallback; the flag changes only the
    // wording of the log line.
    return finish(transcript, appName, speechRatio, /*onDevice=*/false, filtered);
}

QString Transcriber::finish(const QString &transcript, const QString &appName, float speechRatio, bool onDevice,
                            QString *filtered) const
{
    // Judged on the raw transcript, before cleanTranscript rewrites it.
    if (isHallucination(transcript, speechRatio)) {
        // Written only on this path: the caller must start with an empty string to tell a filtered
        // result from a plain empty transcript.
        if (filtered)
            *filtered = transcript.trimmed();
        // The cast truncates the percentage, so a ratio of 0.355 is logged as 35%.
        appLog((onDevice ? u"[Murmo] Filtered hallucination (local): '"_s : u"[Murmo] Filtered hallucination: '"_s)
               + transcript + u"' (speech ratio: "_s + QString::number(qint64(speechRatio * 100)) + u"%)"_s);
        return {};
    }
    return cleanTranscript(transcript, isDeveloperApp(appName));
}

QString Transcriber::transcribeCloud(const QString &path, const QString &appName,
                                     const std::optional<QString> &contextText, const QStringList &contextTerms,
                                     double duration)
{
    // The engine setting is tested before the provider, so "stt81" wins even when the provider is
    // "deepgram". The context text and terms are used on the Groq path alone.
    if (Config::shared().sttEngine() == u"stt81"_s) {
        return withKey(Service::XAI, [&](const QString &key) { return transcribeXAI(path, key, appName); });
    }
    if (transcriptionProvider() == u"deepgram"_s) {
        return withKey(Service::Deepgram, [&](const QString &key) { return transcribeDeepgram(path, key, appName); });
    }
    // withKey may run this twice, so the second run prepares, reads and deletes an upload copy of
    // its own. The captured references stay valid because the call is synchronous.
    return withKey(Service::Groq, [&](const QString &key) {
        return transcribeGroqFile(path, key, appName, contextText, contextTerms, duration);
    });
}

QString Transcriber::transcribeGroqFile(const QString &path, const QString &key, const QString &appName,
                                        const std::optional<QString> &contextText, const QStringList &contextTerms,
                                        double duration)
{
    const QString prepared = preprocessAudio(path);
    // Whatever happens below, the upload copy goes; the input belongs to the caller.
    struct DeleteCopy {
        // References suffice: the guard is declared after `prepared` and so destroyed before it.
        // When preprocessAudio handed back the input path, the two are equal and nothing is
        // deleted.
        const QString &prepared, &input;
        ~DeleteCopy() { Transcriber::deletePreparedAudio(prepared, input); }
    } deleteCopy{prepared, path};

    const QByteArray audio = readAudioFile(prepared);

    // One copy of the settings, so the vocabulary, mode and profession used below belong together
    // even if the user changes them meanwhile.
    const Config::Values config = Config::shared().snapshot();
    QList<QStringList> termLists;
    termLists.append(rankTerms(config.customVocabulary, kRankedVocabulary));
    termLists.append(contextTerms.mid(0, kContextTerms));
    termLists.append(LearnedTerms::shared().topTerms(kLearnedTerms));
    // Starter terms are added only in work mode with a specific profession; an empty one or
    // "other" adds no list.
    if (config.dictationMode == u"work"_s && !config.profession.isEmpty() && config.profession != u"other"_s)
        termLists.append(rankTerms(ProfessionData::forProfession(config.profession).starterVocabulary, kProfessionTerms));
    const QString prompt = TranscriptionPrompt::build(termLists, contextText, TranscriptionPrompt::maxLength);

    const QString fileName = QFileInfo(prepared).fileName();
    const QString transcript = transcribeGroq(audio, fileName, key, prompt, appName, duration);
    // The usual exit. Audio and file name stay in memory for the second request, which carries no
    // prompt that could be repeated.
    if (!TranscriptionPrompt::isEchoed(transcript, prompt))
        return transcript;
    appLog(u"[Murmo] Transcript repeats the prompt — retrying without it"_s);
    // The second answer is taken as it is, echo or not.
    return transcribeGroq(audio, fileName, key, std::nullopt, appName, duration);
}

// Runs `request` with the cached key, loading and caching one first when there is none. It runs at
// most twice; since a Groq run can itself post twice because of an echoed prompt, one
// transcription can send up to four requests.
QString Transcriber::withKey(Service service, const std::function<QString(const QString &key)> &request)
{
    std::optional<QString> key = cachedKey(service);
    if (!key) {
        key = loadKey(service);
        storeKey(service, key);
    }
    // Thrown outside the try block, so a missing key never enters the reload path.
    if (!key)
        throw TranscriberError::noAPIKey(speechKeyOf(service));

    try {
        return request(*key);
    } catch (const TranscriberError &error) {
        // A rejected key may have been rotated since it was cached: drop it and the backend's
        // cached configuration, look the key up once more and repeat the request once with a
        // key that differs. Otherwise the error stands.
        const int status = rejectedStatus(error);
        // Other statuses, such as 429 or 500, say nothing about the key and go straight to the
        // caller.
        if (status != 401 && status != 403)
            throw;
        // Must come before loadKey: the loaders read the backend configuration, and a cached copy
        // would return the rejected key again.
        backend().dropCachedConfig();
        const std::optional<QString> fresh = loadKey(service);
        // Stored before the comparison, so that when no key is found the rejected one is forgotten
        // and the next transcription searches again. A key that comes from an unchanged
        // environment variable equals the old one, and the error stands.
        storeKey(service, fresh);
        if (!fresh || *fresh == *key)
            throw;
        appLog(u"[Murmo] %1 rejected the API key (%2) — retrying with the reloaded key"_s
                   .arg(serviceName(service))
                   .arg(status));
        // Runs inside the handler, so a second rejection leaves this function without another
        // attempt.
        return request(*fresh);
    }
}

SpeechKey Transcriber::speechKeyOf(Service service)
{
    switch (service) {
    case Service::XAI:
        return SpeechKey::XAI;
    case Service::Deepgram:
        return SpeechKey::Deepgram;
    // Gemini has no key kind of its own here and reports as Groq, matching the key slot that
    // cachedKey, storeKey and loadKey give it.
    case Service::Groq:
    case Service::Gemini:
        break;
    }
    return SpeechKey::Groq;
}

QString Transcriber::serviceName(Service service)
{
    switch (service) {
    case Service::XAI:
        return u"xAI"_s;
    case Service::Deepgram:
        return u"Deepgram"_s;
    case Service::Gemini:
        return u"Gemini"_s;
    case Service::Groq:
        break;
    }
    return u"Groq"_s;
}

// This switch, storeKey and loadKey must agree on the slot for each service. A new service needs a
// case in all three, or the default would hand it the Groq key.
std::optional<QString> Transcriber::cachedKey(Service service) const
{
    switch (service) {
    case Service::XAI:
        return xaiKey();
    case Service::Deepgram:
        return deepgramKey();
    default:
        return groqKey();
    }
}

// Storing nothing empties the slot, which makes the next withKey load the key again.
void Transcriber::storeKey(Service service, const std::optional<QString> &key)
{
    switch (service) {
    case Service::XAI:
        setXaiKey(key);
        break;
    case Service::Deepgram:
        setDeepgramKey(key);
        break;
    default:
        setGroqKey(key);
        break;
    }
}

std::optional<QString> Transcriber::loadKey(Service service)
{
    switch (service) {
    case Service::XAI:
        return loadXAIKey();
    case Service::Deepgram:
        return loadDeepgramKey();
    default:
        return loadGroqKey();
    }
}

std::optional<QString> Transcriber::loadGroqKey()
{
    // Tested first, so a key in the environment avoids asking the backend at all.
    if (auto key = environmentKey("GROQ_API_KEY"))
        return key;
    if (auto key = nonEmpty(stringField(backend().fetchConfig(), "groq_api_key")))
        return key;
    return keychainValue(u"groq_api_key"_s);
}

std::optional<QString> Transcriber::loadDeepgramKey()
{
    if (auto key = environmentKey("DEEPGRAM_API_KEY"))
        return key;
    // Kept in a local so that key and provider come from the same configuration.
    const std::optional<nlohmann::json> config = backend().fetchConfig();
    if (auto key = nonEmpty(stringField(config, "deepgram_api_key"))) {
        // The provider changes only together with a backend key; a key from the environment or the
        // keyring leaves it as it was.
        if (auto provider = stringField(config, "transcription_provider"))
            setTranscriptionProvider(*provider);
        return key;
    }
    return keychainValue(u"deepgram_api_key"_s);
}

std::optional<QString> Transcriber::loadXAIKey()
{
    if (auto key = environmentKey("XAI_API_KEY"))
        return key;
    // Unlike the other two loaders, the keyring comes before the backend here, so a locally stored
    // key wins over the backend's.
    if (auto key = keychainValue(u"xai_api_key"_s))
        return key;
    if (auto key = nonEmpty(stringField(backend().fetchConfig(), "xai_api_key")))
        return key;
    // The deployment's own fallback key, a setting: the program carries no key of its own.
    return environmentKey("ORVELLA_XAI_FALLBACK_KEY");
}

void Transcriber::configure()
{
    const std::optional<nlohmann::json> config = backend().fetchConfig();
    if (auto provider = stringField(config, "transcription_provider"))
        setTranscriptionProvider(*provider);
    // Stored only when present, so a configuration without this key, or a failed fetch, keeps the
    // current one. The Groq key below is stored even when nothing was found, which clears the old
    // one.
    if (auto key = nonEmpty(stringField(config, "deepgram_api_key")))
        setDeepgramKey(key);
    const std::optional<QString> key = loadGroqKey();
    setGroqKey(key);
    if (key)
        appLog(u"[Murmo] Transcriber ready (provider: "_s + transcriptionProvider() + u")"_s);
}
