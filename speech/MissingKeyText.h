#pragma once

#include <QString>

// The speech-to-text services whose key a dictation may need: the engine setting and the
// backend's choice of provider pick one (Transcriber::transcribe), and a missing key is told
// as that service's (TranscriberError::noAPIKey).
enum class SpeechKey { Groq, XAI, Deepgram };

// What the user is told when no key was found for the chosen service: that one is needed, and
// how to add that service's key, in the README's words. The practice step shows it, a
// dictation's card shows it (its Copy copies the command alone), and both log it. Every text
// of a missing key is here.
QString missingSpeechKeyTitle();
// The keyring item that holds the key ("groq_api_key"), and the service's name ("Groq").
QString speechKeyAccount(SpeechKey key);
QString speechKeyProvider(SpeechKey key);
// The command that stores the key, as the text names it.
QString missingSpeechKeyCommand(SpeechKey key);
QString missingSpeechKeyText(SpeechKey key);
