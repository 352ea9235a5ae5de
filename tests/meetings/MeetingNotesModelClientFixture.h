#pragma once

// The meetings engine's language-model requests pointed at a fake server: keys from the
// environment only (the backend and the keyring give nothing), both services at one origin.

#include "FakeHttpServer.h"
#include "MeetingNotesModelClient.h"
#include "SmartRewrite.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <string>

namespace MeetingFixture {

inline const std::string kGeminiPath = "/v1beta/models/gemini-2.0-flash:generateContent";
inline const std::string kGroqPath = "/openai/v1/chat/completions";

inline std::string geminiAnswer(const std::string &text)
{
    return nlohmann::json{{"candidates", {{{"content", {{"parts", {{{"text", text}}}}}}}}}}.dump();
}

inline std::string groqAnswer(const nlohmann::json &content)
{
    return nlohmann::json{{"choices", {{{"message", {{"role", "assistant"}, {"content", content}}}}}}}.dump();
}

// Owns the service the providers point into; keep it alive while the model is used.
struct ModelOnServer {
    explicit ModelOnServer(const FakeHttpServer &server)
    {
        SmartRewrite::Params params;
        params.geminiOrigin = QString::fromStdString(server.origin());
        params.groqOrigin = QString::fromStdString(server.origin());
        params.fetchConfig = [] { return std::optional<nlohmann::json>(); };
        params.loadSecret = [](const QString &) { return std::optional<QString>(); };
        service = std::make_unique<SmartRewrite>(params);
    }
    MeetingNotesModelClient model() const { return MeetingNotesModelClient(MeetingNotesModelClient::providersOf(*service)); }

    std::unique_ptr<SmartRewrite> service;
};

// Sets both keys for the life of the object (an empty value unsets that one).
struct Keys {
    Keys(const char *gemini, const char *groq)
    {
        set("GEMINI_API_KEY", gemini);
        set("GROQ_API_KEY", groq);
    }
    ~Keys()
    {
        qunsetenv("GEMINI_API_KEY");
        qunsetenv("GROQ_API_KEY");
    }
    static void set(const char *name, const char *value)
    {
        if (value && *value)
            qputenv(name, value);
        else
            qunsetenv(name);
    }
};

} // namespace MeetingFixture
