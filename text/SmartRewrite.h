#pragma once

#include "ContextReader.h"
#include "ModelWire.h"
#include "SmartRewriteError.h"

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <functional>
#include <mutex>
#include <optional>

// The one place where a dictation meets a language model: it formats and corrects the
// transcript (or translates it into English, or writes it in Latin script, after the setting
// Config::outputMode()), answers AI commands and recalls what the user dictated earlier.
//
// Providers: Gemini, Groq, or Gemini with Groq as the fallback (Config::smartRewriteModel()
// "gemini", "groq" or anything else). Keys come from the environment, then the backend's
// configuration, then the keyring; a key found once is kept for the life of the instance, a
// key not found is looked up again next time. Keys never appear in a URL, a log line or an
// error text: Gemini's travels in the "x-goog-api-key" header, Groq's as a bearer token.
//
// Threads: one shared instance, created on first use. Every operation blocks on the network
// (30 s per request, at most two attempts) and may be called from any thread except the main
// thread. Only the key cache is shared state, under a mutex never held across a request, so
// concurrent calls may both look a missing key up (the later store wins; both found the same).
//
// Nothing here loses a dictation: whatever goes wrong, rewrite() gives the input back with
// `rewritten` false.
//
// Other clients of the same two models (meeting notes) use loadGeminiKey()/loadGroqKey() and
// callGemini()/callGroq() with their own prompts and GenerationOptions.
class SmartRewrite final
{
public:
    struct Params {
        QString geminiOrigin;    // scheme and host of the Gemini API
        QString groqOrigin;      // scheme and host of the Groq API
        int timeoutMs = 30'000;  // per request
        int retryDelayMs = 300;  // before the second attempt of a rewrite
        // Key sources after the environment; unset: the backend's configuration and the keyring.
        std::function<std::optional<nlohmann::json>()> fetchConfig;
        std::function<std::optional<QString>(const QString &account)> loadSecret;
        // Memory recall's history; unset: Stats::memoryContext.
        std::function<std::optional<QString>(const QString &query, int limit)> memoryContext;
        // Monotonic seconds (only differences matter) and the wait before a retry; unset: the
        // steady clock and a real sleep.
        std::function<double()> nowSecs;
        std::function<void(int ms)> sleepMs;
    };

    // Origins from $ORVELLA_GEMINI_URL and $ORVELLA_GROQ_URL, else the public API hosts.
    static Params defaultParams();
    static SmartRewrite &shared();

    explicit SmartRewrite(Params params);
    SmartRewrite(const SmartRewrite &) = delete;
    SmartRewrite &operator=(const SmartRewrite &) = delete;

    struct Result {
        QString text;
        bool rewritten = false;   // false: `text` is the input, unchanged
    };

    // The text to type for a dictation. `language` is the dictation's language code ("auto" or
    // "en", ...), used by the formatting prompt; `lowConfidenceRanges` are the words the
    // recogniser was unsure of. A blank text (spaces and tabs) sends nothing. A 429, a 5xx or
    // a transport failure is tried once more after 300 ms; every other failure, a refusal and
    // an empty answer give the input back.
    Result rewrite(const QString &text, const ContextReader::Context &context, const QString &language,
                   const QStringList &lowConfidenceRanges = {});

    // The answer to a spoken command: a memory recall when it asks for something dictated
    // earlier (nothing at once when the history is empty), else the command applied to the
    // field, the selection or the clipboard. One attempt; nothing when it fails. An empty
    // answer comes back as an empty string.
    std::optional<QString> runCommand(const QString &command, const ContextReader::Context &context);

    // One model call with the provider choice of Config::smartRewriteModel() and the cached
    // keys; the answer trimmed of white space and line breaks.
    ModelResult complete(const QString &system, const QString &user, const GenerationOptions &options = {});

    // One request each (time-out Params::timeoutMs), no retry.
    ModelResult callGemini(const QString &system, const QString &user, const QString &key,
                           const GenerationOptions &options = {}) const;
    ModelResult callGroq(const QString &system, const QString &user, const QString &key,
                         const GenerationOptions &options = {}) const;

    // The key lookup, afresh at every call: $GEMINI_API_KEY ($GROQ_API_KEY), the backend's
    // "gemini_api_key" ("groq_api_key"), the keyring account of the same name. Empty values
    // count as absent. Blocks on the backend (5 s at most) and the keyring.
    std::optional<QString> loadGeminiKey() const;
    std::optional<QString> loadGroqKey() const;

private:
    enum class Provider { Gemini, Groq };
    std::optional<QString> cachedKey(Provider provider);
    std::optional<QString> loadKey(const char *envName, const char *name) const;
    ModelResult send(Provider provider, const QString &system, const QString &user, const QString &key,
                     const GenerationOptions &options) const;

    const Params params_;
    mutable std::mutex mutex_;
    std::optional<QString> geminiKey_;
    std::optional<QString> groqKey_;
};
