#pragma once

#include "SmartRewriteError.h"

#include <QByteArray>
#include <QString>

// The wire forms of the two hosted language models (Gemini's generateContent and Groq's
// OpenAI-style chat completions): request bodies and reply parsing, as pure functions so that
// every caller (rewrite, AI commands, meeting notes) speaks them the same way.

// What a caller may change per call; the rest of a request is fixed.
struct GenerationOptions {
    double temperature = 0.3;
    int maxOutputTokens = 4096;
};

namespace ModelWire {

inline constexpr const char *geminiPath = "/v1beta/models/gemini-2.0-flash:generateContent";
inline constexpr const char *groqPath = "/openai/v1/chat/completions";
inline constexpr const char *groqModel = "openai/gpt-oss-120b";

// Compact JSON bodies, members in a fixed order.
QByteArray geminiBody(const QString &system, const QString &user, const GenerationOptions &options);
QByteArray groqBody(const QString &system, const QString &user, const GenerationOptions &options);

// A reply, given its HTTP status (0 when it was not an HTTP reply) and body: the answer trimmed
// of white space and line breaks, or apiError for any status but 200, jsonError for a body
// that is not JSON, parseError when the answer's members are missing or of another type.
ModelResult geminiReply(int status, const QByteArray &body);
ModelResult groqReply(int status, const QByteArray &body);

} // namespace ModelWire
