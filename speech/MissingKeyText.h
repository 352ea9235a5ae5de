#pragma once

#include <QString>

// What the user is told when no speech-to-text key was found (TranscriberError::noAPIKey):
// that one is needed, and how to add one, in the README's words. The practice step shows it,
// a dictation's pill shows it, and both log it.
inline QString missingSpeechKeyTitle()
{
    return QStringLiteral("Speech-to-text key needed");
}

// The command that stores the key, as the text names it (the card's Copy copies it).
inline QString missingSpeechKeyCommand()
{
    return QStringLiteral(
        "secret-tool store --label=\"Orvella Groq API key\" service com.murmo.zeruzodevez account groq_api_key");
}

inline QString missingSpeechKeyText()
{
    return QStringLiteral("A speech-to-text key is needed. Store your Groq API key in the keyring with: ")
        + missingSpeechKeyCommand();
}
