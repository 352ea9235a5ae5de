#include "OnboardingStepAdapters.h"

#include "Config.h"
#include "ProfessionData.h"
#include "StepRecorder.h"
#include "Sounds.h"
#include "SystemPermissions.h"
#include "Transcriber.h"
#include "VoiceProfile.h"

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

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
        const QString path = QStandardPaths::findExecutable(panel.program);
        if (!path.isEmpty() && QProcess::startDetached(path, panel.arguments))
            return true;
    }
    return false;
}

} // namespace

OnboardingStepPorts makeOnboardingStepPorts()
{
    OnboardingStepPorts ports;
    ports.microphoneGranted = [] { return SystemPermissions::microphoneGranted(); };
    ports.accessibilityEnabled = [] { return SystemPermissions::accessibilityEnabled(); };
    ports.enableAccessibility = [] { return SystemPermissions::enableAccessibility(); };
    ports.x11Session = [] { return SystemPermissions::x11Session(); };
    ports.openSoundSettings = openSoundSettings;
    ports.makeRecorder = &StepRecorder::makeMicrophone;
    ports.createProfile = [](const QString &path) { return VoiceProfile::create(path).has_value(); };
    ports.transcribe = [](const QString &path) -> std::optional<QString> {
        try {
            return Transcriber::shared().transcribe(path, QString(), std::nullopt, {}, 1.0f, 0);
        } catch (...) {
            return std::nullopt;
        }
    };
    ports.playEndSound = [] {
        const std::optional<SoundScheme> scheme = SoundScheme::current();
        if (scheme && !scheme->end.empty())
            Sounds::play(scheme->end, 0.015, scheme->endVol);
    };
    ports.practiceSentence = [] { return ProfessionData::forProfession(Config::shared().profession()).practiceSentence; };
    return ports;
}
