#pragma once

#include <QString>

// Why a call of a language model gave no text. Only the log ever shows it; the user sees the
// dictation typed as spoken.
struct SmartRewriteError {
    enum class Kind {
        None,            // no error
        ApiError,        // a reply whose status was not 200 (0: not an HTTP reply)
        ParseError,      // a 200 reply whose JSON lacks the expected members
        NoApiKey,        // no key for the provider that had to be called
        JsonError,       // a 200 reply that is not JSON at all
        TransportError,  // no reply: time-out, refused, host not found, connection lost
        InvalidApiKey,   // a key holding control characters, which cannot go into a header
    };

    Kind kind = Kind::None;
    int status = 0;      // ApiError
    QString detail;      // ApiError: the reply body as UTF-8 ("" when it is not); else a reason

    static SmartRewriteError apiError(int status, const QString &body) { return {Kind::ApiError, status, body}; }
    static SmartRewriteError parseError() { return {Kind::ParseError, 0, {}}; }
    static SmartRewriteError noApiKey() { return {Kind::NoApiKey, 0, {}}; }
    static SmartRewriteError jsonError(const QString &reason) { return {Kind::JsonError, 0, reason}; }
    static SmartRewriteError transportError(const QString &reason) { return {Kind::TransportError, 0, reason}; }
    static SmartRewriteError invalidApiKey() { return {Kind::InvalidApiKey, 0, {}}; }

    // 429, any status of 500 and above, and transport failures may succeed when tried again.
    bool isRetryable() const;

    // The case and its values for a log line, as in `apiError(429, "slow down")`; a long body
    // is cut to its first 300 characters.
    QString description() const;
};

// The outcome of one model call: the answer text, or the error.
struct ModelResult {
    QString text;
    SmartRewriteError error;

    bool ok() const { return error.kind == SmartRewriteError::Kind::None; }
    static ModelResult success(const QString &text) { return {text, {}}; }
    static ModelResult failure(const SmartRewriteError &error) { return {{}, error}; }
};
