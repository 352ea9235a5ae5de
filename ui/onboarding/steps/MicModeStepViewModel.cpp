/*
 * Turns the microphone switch into a stored setting and a move to another step, working only
 * through the callbacks in its environment. create() binds those callbacks to the config and the
 * onboarding state; an empty one is skipped, so the step can run without either. Whether finishRun
 * is set decides where back() leads.
 */
#include "MicModeStepViewModel.h"

#include "OnboardingServices.h"
#include "OnboardingState.h"

#include "Config.h"

#include <QPointer>

MicModeStepViewModel::MicModeStepViewModel(Environment environment, QObject *parent)
    : QObject(parent), env_(std::move(environment))
{
}

void MicModeStepViewModel::setUseExternalMic(bool on)
{
    // An unchanged value emits nothing, so a two-way binding cannot loop.
    if (useExternalMic_ == on)
        return;
    useExternalMic_ = on;
    emit useExternalMicChanged();
}

void MicModeStepViewModel::saveAndContinue()
{
    // The mode is set before the step changes; without a setter the run still moves on.
    if (env_.setMicMode)
        env_.setMicMode(useExternalMic_ ? QStringLiteral("airpods") : QStringLiteral("studio"));
    if (env_.goToStep)
        env_.goToStep(6);
}

void MicModeStepViewModel::back()
{
    if (env_.finishRun) {
        env_.finishRun();
        return;
    }
    if (env_.goToStep)
        env_.goToStep(4);
}

QObject *MicModeStepViewModel::create(const OnboardingServices &services, OnboardingState *host)
{
    // The callbacks hold a guarded pointer and do nothing once the state is destroyed.
    QPointer<OnboardingState> state(host);
    std::function<void(const QString &)> setMicMode;
    if (services.config) {
        // Copies of both accessors are captured, so the setter does not depend on the services
        // reference.
        setMicMode = [config = services.config, tell = services.tell](const QString &mode) {
            Config &settings = config();
            settings.setMicMode(mode);
            // The choice holds for this run either way; a file that did not take it is told (the
            // step has moved on by the answer).
            settings.saveInBackground([tell](bool wrote) {
                if (!wrote && tell)
                    tell(QStringLiteral("Could not save your microphone choice"),
                         QStringLiteral("Orvella could not write its settings in ~/.murmo: the microphone you "
                                        "chose is used only until Orvella quits."));
            });
        };
    }
    // Left empty in an ordinary run, which sends back() to step 4.
    std::function<void()> finishRun;
    if (host && host->voiceProfileOnly())
        finishRun = [state] { if (state) state->finish(); };
    return new MicModeStepViewModel({.goToStep = [state](int step) { if (state) state->setStep(step); },
                                     .setMicMode = std::move(setMicMode),
                                     .post = services.post,
                                     .finishRun = std::move(finishRun)},
                                    nullptr);
}
