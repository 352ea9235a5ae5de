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
    if (useExternalMic_ == on)
        return;
    useExternalMic_ = on;
    emit useExternalMicChanged();
}

void MicModeStepViewModel::saveAndContinue()
{
    Config &config = Config::shared();
    config.setMicMode(useExternalMic_ ? QStringLiteral("airpods") : QStringLiteral("studio"));
    config.saveInBackground();
    if (env_.goToStep)
        env_.goToStep(6);
}

void MicModeStepViewModel::back()
{
    if (env_.goToStep)
        env_.goToStep(4);
}

QObject *MicModeStepViewModel::create(const OnboardingStepContext &context)
{
    QPointer<OnboardingState> state(context.state);
    return new MicModeStepViewModel({.goToStep = [state](int step) { if (state) state->setStep(step); }}, context.parent);
}
