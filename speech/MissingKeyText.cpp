#include "MissingKeyText.h"

#include "KeychainHelper.h"

using namespace Qt::StringLiterals;

namespace {

struct KeyNames {
    const char *account;  // the keyring item
    const char *provider; // the service's name
};

KeyNames namesOf(SpeechKey key)
{
    switch (key) {
    case SpeechKey::XAI:
        return {"xai_api_key", "xAI"};
    case SpeechKey::Deepgram:
        return {"deepgram_api_key", "Deepgram"};
    case SpeechKey::Groq:
        break;
    }
    return {"groq_api_key", "Groq"};
}

} // namespace

QString missingSpeechKeyTitle()
{
    return u"Speech-to-text key needed"_s;
}

QString speechKeyAccount(SpeechKey key)
{
    return QString::fromLatin1(namesOf(key).account);
}

QString speechKeyProvider(SpeechKey key)
{
    return QString::fromLatin1(namesOf(key).provider);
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
