/*
 * Binds the ports of the onboarding steps to live services, looked up when a step calls them and
 * not when the ports are built. Two ports have logic of their own: one tries the desktops' sound
 * panels in turn, the other turns the exceptions of a transcription into a StepTranscript failure
 * that the step can show.
 */
#include "OnboardingStepAdapters.h"

#include "AppLog.h"
#include "BackendClient.h"
#include "Config.h"
#include "MissingKeyText.h"
#include "ProfessionData.h"
#include "StepRecorder.h"
#include "SoundServer.h"
#include "Sounds.h"
#include "SystemPermissions.h"
#include "Transcriber.h"
#include "TranscriberError.h"
#include "VoiceProfile.h"

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace {

// The sound settings of the desktops that have them, first found wins.
bool openSoundSettings()
{
    struct Panel {
        QString program;
        QStringList arguments;
    };
    const Panel panels[] = {
        {QStringLiteral("gnome-control-center"), {QStringLiteral("sound")}},
        {QStringLiteral("systemsettings"), {QStringLiteral("kcm_pulseaudio")}},
        {QStringLiteral("pavucontrol"), {QStringLiteral("--tab=4")}},
    };
    for (const Panel &panel : panels) {
        // The path is empty when the program is not found. A panel that is found but does not
        // start is passed over too, and the next one is tried.
        const QString path = QStandardPaths::findExecutable(panel.program);
        if (!path.isEmpty() && QProcess::startDetached(path, panel.arguments))
            return true;
    }
    return false;
}

// The practice step's transcription; a failure is logged with its cause and handed on.
StepTranscript transcribePractice(const QString &path)
{
    using Failure = StepTranscript::Failure;
    // The key matters for NoKey, where a second log line names what is missing; the other failures
    // leave it at its default.
    const auto failed = [](Failure failure, const QString &error, SpeechKey key = SpeechKey::Groq) {
        appLog(u"[Murmo] ERROR: Practice transcription failed: "_s + error);
        if (failure == Failure::NoKey)
            appLog(u"[Murmo] ERROR: "_s + missingSpeechKeyText(key));
        return StepTranscript(failure, key);
    };
    try {
        return StepTranscript(Transcriber::shared().transcribe(path, QString(), std::nullopt, {}, 1.0f, 0));
    } catch (const TranscriberError &error) {
        switch (error.kind()) {
        case TranscriberError::Kind::noAPIKey:
            // A backend that hands out the key and cannot be reached: a user who relies on it
            // has no key to store, and the network is what to check.
            if (!BackendClient::defaultParams().origin.isEmpty()
                && !BackendClient::shared().request(u"GET"_s, u"/config"_s))
                return failed(Failure::Network, u"the backend could not be reached"_s);
            // Reached when no backend is configured, in which case no request was made, or when
            // the backend did answer: then the key itself is what is missing.
            return failed(Failure::NoKey, error.describe(), error.missingKey());
        case TranscriberError::Kind::networkError:
            return failed(Failure::Network, error.describe());
        case TranscriberError::Kind::invalidResponse:
            // Leaves the switch for the general failure below it.
            break;
        }
        return failed(Failure::Other, error.describe());
    } catch (const TransportError &error) {
        // Kept apart from the general handlers so that a transport failure is told as Network and
        // not as Other.
        return failed(Failure::Network, describeError(error));
    } catch (const std::exception &error) {
        return failed(Failure::Other, describeError(error));
    } catch (...) {
        return failed(Failure::Other, u"unknown error"_s);
    }
}

} // namespace

OnboardingStepPorts makeOnboardingStepPorts()
{
    OnboardingStepPorts ports;
    ports.microphonePresence = [] { return SystemPermissions::microphonePresence(); };
    ports.accessibilityEnabled = [] { return SystemPermissions::accessibilityEnabled(); };
    ports.enableAccessibility = [] { return SystemPermissions::enableAccessibility(); };
    ports.x11Session = [] { return SystemPermissions::x11Session(); };
    ports.openSoundSettings = openSoundSettings;
    ports.makeRecorder = [] { return StepRecorder::makeMicrophone(SoundServer::backend()->inputDevices()); };
    // The step learns only whether a profile was made; the profile itself is dropped here.
    ports.createProfile = [](const QString &path) { return VoiceProfile::create(path).has_value(); };
    ports.transcribe = transcribePractice;
    // The scheme is read at each call, so a changed choice is heard at once. Without a scheme, or
    // with one that has no end sound, the step stays silent.
    ports.playEndSound = [] {
        const std::optional<SoundScheme> scheme = SoundScheme::current();
        if (scheme && !scheme->end.empty())
            Sounds::play(scheme->end, 0.015, scheme->endVol);
    };
    ports.practiceSentence = [] { return ProfessionData::forProfession(Config::shared().profession()).practiceSentence; };
    return ports;
}
