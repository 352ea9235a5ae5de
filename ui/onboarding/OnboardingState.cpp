/*
 * Keeps the run's shared state behind setters that return early on an unchanged value, so each
 * signal means a real change.
 */
#include "OnboardingState.h"

#include <utility>

OnboardingState::OnboardingState(Params params, QObject *parent) : QObject(parent), params_(std::move(params)) {}

void OnboardingState::setStep(int step)
{
    if (step == step_)
        return;
    // Compared while step_ still holds the old step: 6 to 4 gives true, 4 to 6 false.
    movingBack_ = step < step_;
    step_ = step;
    emit stepChanged();
}

void OnboardingState::setPracticeState(PracticeState state)
{
    if (state == practiceState_)
        return;
    practiceState_ = state;
    emit practiceStateChanged();
}

void OnboardingState::setKeyPressed(bool pressed)
{
    if (pressed == isKeyPressed_)
        return;
    isKeyPressed_ = pressed;
    emit isKeyPressedChanged();
}

int OnboardingState::firstStep(int initialStep, bool skipLogin)
{
    if (initialStep >= 1)
        return initialStep;
    return skipLogin ? 1 : 0;
}

void OnboardingState::applyInitialStep(int initialStep)
{
    // On a fresh state a first step of 0 equals step_, so stepChanged is not emitted for it.
    setStep(firstStep(initialStep, params_.skipLogin));
}

void OnboardingState::finish()
{
    if (params_.onFinish)
        params_.onFinish();
}

void OnboardingState::login(const QString &email, const QString &name)
{
    if (params_.onLogin)
        params_.onLogin(email, name);
}
