/*
 * Sends prompts to Gemini or Groq and turns the replies into text to type. rewrite() and
 * runCommand() each build a system and a user message and pass them to complete(), which picks the
 * provider and takes its key from cachedKey(); send() then makes the HTTP request and ModelWire
 * reads the reply into a ModelResult. rewrite() alone retries and checks the answer, and falls
 * back to its input, while runCommand() gives nothing on failure. callGemini() and callGroq() go
 * straight to send() with the caller's key. After construction only the two cached keys change.
 */
#include "SmartRewrite.h"

#include "AppLog.h"
#include "BackendClient.h"
#include "Config.h"
#include "HttpClient.h"
#include "KeychainHelper.h"
#include "RewriteCleanup.h"
#include "RewriteInstructions.h"
#include "Stats.h"

#include <chrono>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

// A variable that is set but empty counts as unset. The value is used as it stands: send() appends
// the request path directly to it.
QString originFromEnvironment(const char *name, const QString &fallback)
{
    const QString value = qEnvironmentVariable(name);
    return value.isEmpty() ? fallback : value;
}

// The error with every occurrence of the key blotted out: a service may echo what it was sent.
SmartRewriteError withoutKey(SmartRewriteError error, const QString &key)
{
    // QString::replace() finds an empty search string at every position, so without this test an
    // empty key would scatter the placeholder through the whole detail.
    if (!key.isEmpty())
        error.detail.replace(key, u"<key>"_s);
    return error;
}

QString seconds(double secs)
{
    return QString::asprintf("%.2f", secs);
}

} // namespace

// Fills in the origins only. The function members stay unset here, and the constructor gives each
// of them its real implementation.
SmartRewrite::Params SmartRewrite::defaultParams()
{
    Params params;
    params.geminiOrigin = originFromEnvironment("ORVELLA_GEMINI_URL", u"https://generativelanguage.googleapis.com"_s);
    params.groqOrigin = originFromEnvironment("ORVELLA_GROQ_URL", u"https://api.groq.com"_s);
    return params;
}

SmartRewrite &SmartRewrite::shared()
{
    static SmartRewrite instance(defaultParams());
    return instance;
}

// params_ is const, so the defaults have to be in place before it is initialised: the lambda
// completes the by-value argument and moves it into the member. Only unset functions are replaced,
// so a caller can supply some and keep the real ones for the rest. Every later call may therefore
// use them without testing for an empty std::function.
SmartRewrite::SmartRewrite(Params params) : params_([&] {
    if (!params.fetchConfig)
        params.fetchConfig = [] { return BackendClient::shared().fetchConfig(); };
    if (!params.loadSecret)
        params.loadSecret = [](const QString &account) { return KeychainHelper::load(account); };
    if (!params.memoryContext)
        params.memoryContext = [](const QString &query, int limit) { return Stats::memoryContext(query, limit); };
    if (!params.nowSecs)
        params.nowSecs = [] {
            return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
        };
    if (!params.sleepMs)
        params.sleepMs = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
    return std::move(params);
}())
{
}

SmartRewrite::Result SmartRewrite::rewrite(const QString &text, const ContextReader::Context &context,
                                           const QString &language, const QStringList &lowConfidenceRanges)
{
    // Blank: nothing but spaces (any space separator) and tabs. Line breaks are content.
    bool blank = true;
    // An empty text never enters the loop and so counts as blank too. A no-break space is a space
    // separator, whereas a lone line break makes the text non-blank and sends it to the model.
    for (const QChar c : text)
        blank = blank && (c == u'\t' || c.category() == QChar::Separator_Space);
    if (blank)
        return {text, false};

    // Read once, so that the prompt and the label in the log line agree even if the setting
    // changes while the request is running.
    const QString mode = Config::shared().outputMode();
    // Any mode other than the two named ones gets the formatting prompt, the only one of the three
    // that is given the language.
    QString system = mode == u"translate"       ? RewriteInstructions::translatePrompt(context)
                     : mode == u"transliterate" ? RewriteInstructions::transliteratePrompt(context)
                                                : RewriteInstructions::systemPrompt(context, language);
    system += RewriteInstructions::lowConfidenceNote(lowConfidenceRanges);
    const QString user = RewriteInstructions::userMessage(text, context);

    double startedAt = params_.nowSecs();
    ModelResult result = complete(system, user);
    int attempts = 1;
    // The retry repeats the whole of complete(), provider choice and fallback included. With a
    // fallback in play the error tested here is the one from Groq, the last provider tried.
    if (!result.ok() && result.error.isRetryable()) {
        appLog(u"[Murmo] SmartRewrite: attempt 1 failed (%1), retrying..."_s.arg(result.error.description()));
        params_.sleepMs(params_.retryDelayMs);
        // Restarted so that the logged time covers the successful attempt only, without the failed
        // one and the pause.
        startedAt = params_.nowSecs();
        result = complete(system, user);
        attempts = 2;
    }
    if (!result.ok()) {
        appLog(u"[Murmo] ERROR: SmartRewrite failed after %1 attempt(s): %2 — returning raw"_s.arg(attempts).arg(
            result.error.description()));
        return {text, false};
    }

    // The dictated text goes in as well, because the answer is judged against it and not only
    // tidied.
    const std::optional<QString> cleaned = RewriteCleanup::cleanOutput(result.text, text);
    if (!cleaned) {
        // An empty answer or one that would drop dictated words: type what was said.
        appLog(u"[Murmo] ERROR: SmartRewrite gave no usable text — returning raw"_s);
        return {text, false};
    }
    // Tested after the cleaning, on the same string that would be typed.
    if (RewriteCleanup::isRefusal(*cleaned, text)) {
        appLog(u"[Murmo] LLM refused, falling back to raw text: '%1'"_s.arg(RewriteCleanup::firstCharacters(*cleaned, 80)));
        return {text, false};
    }
    const QString label = mode == u"translate"       ? u"Translate"_s
                          : mode == u"transliterate" ? u"Transliterate"_s
                                                     : u"SmartRewrite"_s;
    // The four-argument arg() fills all places in one pass, so a "%1" inside the dictated text or
    // the answer is left as it is.
    appLog(u"[Murmo] %1: %2s — '%3' → '%4'"_s.arg(label, seconds(params_.nowSecs() - startedAt), text, *cleaned));
    return {*cleaned, true};
}

std::optional<QString> SmartRewrite::runCommand(const QString &command, const ContextReader::Context &context)
{
    // A recall is answered from the history alone: the field, selection and clipboard in `context`
    // are not passed to the model on this path.
    if (RewriteInstructions::isRecallRequest(command)) {
        const std::optional<QString> history = params_.memoryContext(command, 30);
        // Without history there is nothing to answer from, so no request is spent. The caller
        // can't tell this case from a failed call.
        if (!history || history->isEmpty())
            return std::nullopt;
        const ModelResult result = complete(RewriteInstructions::memoryPrompt(),
                                            RewriteInstructions::memoryUserMessage(command, *history));
        if (!result.ok()) {
            appLog(u"[Murmo] ERROR: MemoryRecall failed: "_s + result.error.description());
            return std::nullopt;
        }
        appLog(u"[Murmo] MemoryRecall: '%1' → '%2'"_s.arg(command, RewriteCleanup::firstCharacters(result.text, 80)));
        return result.text;
    }

    const double startedAt = params_.nowSecs();
    const ModelResult result = complete(RewriteInstructions::commandSystemPrompt(context),
                                        RewriteInstructions::commandUserMessage(command, context));
    if (!result.ok()) {
        appLog(u"[Murmo] ERROR: AICommand failed: "_s + result.error.description());
        return std::nullopt;
    }
    appLog(u"[Murmo] AICommand: %1s — '%2' → '%3'"_s.arg(seconds(params_.nowSecs() - startedAt), command,
                                                          RewriteCleanup::firstCharacters(result.text, 80)));
    // Returned as the model gave it: the checks in rewrite() compare an answer with the dictation
    // it replaces, and a command's answer replaces none.
    return result.text;
}

// With the fallback, one call can make two requests in a row. At the default 30'000 ms each that
// is up to 60 s, and about 120 s for a rewrite() that retries, key lookups not counted.
ModelResult SmartRewrite::complete(const QString &system, const QString &user, const GenerationOptions &options)
{
    const QString model = Config::shared().smartRewriteModel();
    // A provider chosen by name stands alone: if its key is missing or its request fails, the
    // other one is not tried.
    if (model == u"gemini" || model == u"groq") {
        const Provider provider = model == u"gemini" ? Provider::Gemini : Provider::Groq;
        const std::optional<QString> key = cachedKey(provider);
        if (!key)
            return ModelResult::failure(SmartRewriteError::noApiKey());
        return send(provider, system, user, *key, options);
    }

    // A missing Gemini key leads to Groq just as a failed request does, but without the log line
    // below.
    if (const std::optional<QString> geminiKey = cachedKey(Provider::Gemini)) {
        const ModelResult gemini = send(Provider::Gemini, system, user, *geminiKey, options);
        if (gemini.ok())
            return gemini;
        appLog(u"[Murmo] Gemini failed (%1), falling back to Groq"_s.arg(gemini.error.description()));
    }
    // Looked up only once Gemini is out, so a working Gemini never waits for this lookup. From
    // here on Groq's outcome is the result, and Gemini's error survives only in the log.
    const std::optional<QString> groqKey = cachedKey(Provider::Groq);
    if (!groqKey)
        return ModelResult::failure(SmartRewriteError::noApiKey());
    return send(Provider::Groq, system, user, *groqKey, options);
}

// Uses neither the key cache nor the provider setting, so it is const and takes no lock.
ModelResult SmartRewrite::callGemini(const QString &system, const QString &user, const QString &key,
                                     const GenerationOptions &options) const
{
    return send(Provider::Gemini, system, user, key, options);
}

ModelResult SmartRewrite::callGroq(const QString &system, const QString &user, const QString &key,
                                   const GenerationOptions &options) const
{
    return send(Provider::Groq, system, user, key, options);
}

// The single path to the network for both providers. It reads only params_ and its arguments, so
// several threads may be in it at once.
ModelResult SmartRewrite::send(Provider provider, const QString &system, const QString &user, const QString &key,
                               const GenerationOptions &options) const
{
    // A line break in a key would end its header and start another one: never sent.
    for (const QChar c : key)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return ModelResult::failure(SmartRewriteError::invalidApiKey());

    const bool gemini = provider == Provider::Gemini;
    // A model writes its whole answer before it sends a byte: a long rewrite is silent for
    // many seconds, so only the request's own time-out bounds that wait.
    HttpRequest request{.method = "POST", .timeoutMs = params_.timeoutMs, .stallTimeoutMs = params_.timeoutMs};
    if (gemini) {
        request.url = params_.geminiOrigin + QLatin1String(ModelWire::geminiPath);
        request.headers.emplaceBack("Content-Type", "application/json");
        request.headers.emplaceBack("x-goog-api-key", key.toUtf8());
        request.body = ModelWire::geminiBody(system, user, options);
    } else {
        request.url = params_.groqOrigin + QLatin1String(ModelWire::groqPath);
        request.headers.emplaceBack("Authorization", "Bearer " + key.toUtf8());
        request.headers.emplaceBack("Content-Type", "application/json");
        request.body = ModelWire::groqBody(system, user, options);
    }

    const HttpResponse response = Http::perform(request);
    // Only a request that brought no reply ends here. A reply with an error status goes on to
    // ModelWire, which receives the status along with the body.
    if (!response.ok())
        return ModelResult::failure(withoutKey(SmartRewriteError::transportError(response.error), key));
    ModelResult result = gemini ? ModelWire::geminiReply(response.status, response.body)
                                : ModelWire::groqReply(response.status, response.body);
    // An error built from the reply can carry the body as its detail, so the key is removed here
    // as well, before any caller can log it.
    result.error = withoutKey(result.error, key);
    return result;
}

std::optional<QString> SmartRewrite::loadGeminiKey() const
{
    return loadKey("GEMINI_API_KEY", "gemini_api_key");
}

std::optional<QString> SmartRewrite::loadGroqKey() const
{
    return loadKey("GROQ_API_KEY", "groq_api_key");
}

// The sources are asked in turn and the first non-empty value wins, so a key in the environment
// avoids both the backend and the keyring.
std::optional<QString> SmartRewrite::loadKey(const char *envName, const char *name) const
{
    const QString fromEnvironment = qEnvironmentVariable(envName);
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    if (const std::optional<nlohmann::json> config = params_.fetchConfig()) {
        // find() gives end() for a JSON value that is not an object, so an unexpected
        // configuration falls through to the keyring, as does a key that is not a string or is
        // empty.
        const auto it = config->find(name);
        if (it != config->end() && it->is_string() && !it->get_ref<const std::string &>().empty())
            return QString::fromStdString(it->get<std::string>());
    }
    const std::optional<QString> stored = params_.loadSecret(QLatin1String(name));
    if (stored && !stored->isEmpty())
        return stored;
    return std::nullopt;
}

// The slot is only named here; it is read and written under the mutex.
std::optional<QString> SmartRewrite::cachedKey(Provider provider)
{
    std::optional<QString> &slot = provider == Provider::Gemini ? geminiKey_ : groqKey_;
    {
        std::lock_guard lock(mutex_);
        if (slot)
            return slot;
    }
    // Looked up without the lock: the backend and the keyring may take seconds.
    const std::optional<QString> key = provider == Provider::Gemini ? loadGeminiKey() : loadGroqKey();
    std::lock_guard lock(mutex_);
    // A lookup that found nothing must not be stored: it would erase a key that another thread
    // found in the meantime.
    if (key)
        slot = key;
    return key;
}
