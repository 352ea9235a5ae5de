#pragma once

#include "ModelWire.h"
#include "SmartRewriteError.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class SmartRewrite;

// The language-model requests of the meetings engine (notes, refined notes, summaries): Gemini
// first, Groq second, one attempt each and no delay between them. The HTTP requests, the key
// lookups and the wire forms are the rewrite service's (SmartRewrite.h); this adds the meeting
// settings (temperature 0.3, at most 2048 output tokens, 30 s per request) and the fallback
// rule. Keys are looked up afresh for every request.
//
// A failed Gemini attempt leaves no trace in the log; the caller logs one line of its own when
// ask() gives nothing. An answer that is empty after trimming counts as a failed attempt, so
// an empty Gemini answer goes on to Groq and an empty Groq answer fails the request.
//
// Threads: ask() blocks on the network (up to about 70 s with both key lookups) and may run on
// any thread but the main thread. It keeps no state.
class MeetingNotesModelClient final
{
public:
    // The four operations a request is made of; tests point them at a fake server.
    struct Providers {
        std::function<std::optional<QString>()> geminiKey;
        std::function<std::optional<QString>()> groqKey;
        std::function<ModelResult(const QString &system, const QString &user, const QString &key)> callGemini;
        std::function<ModelResult(const QString &system, const QString &user, const QString &key)> callGroq;
    };

    static constexpr GenerationOptions options{.temperature = 0.3, .maxOutputTokens = 2048};
    // The most of an answer that is taken: 16 characters for each token asked for, more than
    // any model's answer of that length holds. A longer one (a server that does not stop) is
    // cut on arrival, before anything reads it.
    static constexpr qsizetype maxAnswerChars = 16 * 2048;

    // The requests of `service` (keys, origins and time-out as it was made with).
    static Providers providersOf(const SmartRewrite &service);

    // Over SmartRewrite::shared().
    MeetingNotesModelClient();
    explicit MeetingNotesModelClient(Providers providers);

    // The answer of the first service that gives a non-empty one, cut to maxAnswerChars and
    // trimmed; nothing when neither has a key or neither answers.
    std::optional<QString> ask(const QString &system, const QString &user) const;

private:
    Providers providers_;
};

// The texts of the meeting requests, compiled in from meetings/resources/meeting-prompts.json.
// A prompt stored as a list of lines comes back joined with single line breaks.
namespace MeetingPrompts {
QString text(const char *name);
// An entry of "templateInstructions".
QString templateInstruction(const QString &rawTemplate);
} // namespace MeetingPrompts
