#include "MissingKeyText.h"

#include "KeychainHelper.h"

using namespace Qt::StringLiterals;

QString missingSpeechKeyTitle()
{
    return u"Speech-to-text key needed"_s;
}

QString speechKeyAccount(SpeechKey key)
{
    switch (key) {
    case SpeechKey::XAI:
        return u"xai_api_key"_s;
    case SpeechKey::Deepgram:
        return u"deepgram_api_key"_s;
    case SpeechKey::Groq:
        break;
    }
    return u"groq_api_key"_s;
}

QString speechKeyProvider(SpeechKey key)
{
    switch (key) {
    case SpeechKey::XAI:
        return u"xAI"_s;
    case SpeechKey::Deepgram:
        return u"Deepgram"_s;
    case SpeechKey::Groq:
        break;
    }
    return u"Groq"_s;
}

QString missingSpeechKeyCommand(SpeechKey key)
{
    return u"secret-tool store --label=\"Orvella %1 API key\" service %2 account %3"_s.arg(
        speechKeyProvider(key), KeychainHelper::service, speechKeyAccount(key));
}

QString missingSpeechKeyText(SpeechKey key)
{
    // "Algo 8.1" is the engine setting's name for the xAI service: the user who picked it may
    // not know whose key it needs.
    const QString needed = key == SpeechKey::XAI ? u"A speech-to-text key is needed: Algo 8.1 transcribes with xAI. "_s
                                                 : u"A speech-to-text key is needed. "_s;
    return needed + u"Store your %1 API key in the keyring with: "_s.arg(speechKeyProvider(key))
           + missingSpeechKeyCommand(key);
}
