#pragma once

#include "OnboardingSteps.h"

#include "StepTexts.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>

// The microphone choice step (step 5, first step of the run that records the voice profile
// again): the built-in microphone by default, or an external one. The switch starts off each
// time the step is built, whatever is stored. Continue stores the choice as "mic_mode"
// ("airpods" when the switch is on, else "studio"), saves the settings (also when nothing
// changed; a changed value announces itself through Config) and goes to step 6; Back stores
// nothing and goes to step 4, or, in the run that only records the voice profile again, ends
// that run (the permissions step is no part of it). Main thread only.
class MicModeStepViewModel final : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the onboarding's step table")
    Q_PROPERTY(QVariantMap texts READ texts CONSTANT)
    Q_PROPERTY(bool useExternalMic READ useExternalMic WRITE setUseExternalMic NOTIFY useExternalMicChanged)

public:
    // Every text of the steps by name (StepTexts), for the QML.
    QVariantMap texts() const { return StepTexts::all(); }

    struct Environment {
        std::function<void(int step)> goToStep; // the onboarding's step, with its rule
        // Stores and saves the setting "mic_mode" ("airpods" or "studio"); a save that fails is
        // told (OnboardingServices::tell), the choice kept for the run.
        std::function<void(const QString &mode)> setMicMode;
        // Posts a program-wide notification ("MurmoMicModeChanged").
        std::function<void(const QString &name)> post;
        // Ends the run that only records the voice profile (Back); empty in any other run.
        std::function<void()> finishRun;
    };

    explicit MicModeStepViewModel(Environment environment, QObject *parent = nullptr);
    // The step table's factory (OnboardingSteps.h).
    static QObject *create(const OnboardingServices &services, OnboardingState *host);

    bool useExternalMic() const { return useExternalMic_; }
    void setUseExternalMic(bool on);

    Q_INVOKABLE void saveAndContinue();
    Q_INVOKABLE void back();

signals:
    void useExternalMicChanged();

private:
    Environment env_;
    bool useExternalMic_ = false;
};
