#pragma once

#include "MissingKeyText.h"

#include <QString>

#include <exception>
#include <stdexcept>
#include <string>

// The errors of the cloud speech-to-text paths, thrown by the provider requests and the
// transcriber. They carry no user-facing text: where a log line shows one, it shows
// describe(), the case name ("noAPIKey", "invalidResponse") or, for a network error, the case
// name with the message in parentheses and double quotes:
//   networkError("Groq API error 401: {\"error\":\"bad key\"}")
class TranscriberError final : public std::exception
{
public:
    enum class Kind {
        networkError,     // the service answered with a status other than 200; message() says which
        noAPIKey,         // no API key was found for the chosen service
        invalidResponse,  // not an HTTP reply, or a body that is not the expected JSON
    };

    static TranscriberError networkError(QString message) { return {Kind::networkError, std::move(message)}; }
    // `key`: the service whose key was missing (the one the engine setting and the backend
    // chose), so that what the user is told names that key.
    static TranscriberError noAPIKey(SpeechKey key = SpeechKey::Groq)
    {
        TranscriberError error{Kind::noAPIKey, {}};
        error.missingKey_ = key;
        return error;
    }
    static TranscriberError invalidResponse() { return {Kind::invalidResponse, {}}; }

    Kind kind() const { return kind_; }
    const QString &message() const { return message_; }   // empty except for networkError
    SpeechKey missingKey() const { return missingKey_; }  // noAPIKey: the key that was missing

    // The rendering used in log lines. Quotes, backslashes and control characters of the
    // message are escaped, so the rendering is always one line.
    QString describe() const;
    const char *what() const noexcept override { return what_.c_str(); }

private:
    TranscriberError(Kind kind, QString message);

    Kind kind_;
    QString message_;
    SpeechKey missingKey_ = SpeechKey::Groq;
    std::string what_;
};

// The transport failure of an HTTP request (no connection, time-out, aborted): the HTTP
// layer's own error text, passed on unchanged.
class TransportError final : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// An audio file that could not be read; what() names the file and the reason.
class AudioFileError final : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The rendering of any error of the speech road for a log line: describe() for a
// TranscriberError, what() for every other exception.
QString describeError(const std::exception &error);
