#include "OnboardingViewModel.h"

#include "BackendClient.h"
#include "OnboardingStepEvents.h"
#include "OnboardingSteps.h"

#include <utility>

OnboardingViewModel::OnboardingViewModel(Params params, QObject *parent)
    : QObject(parent),
      services_(std::move(params.services)),
      roundedCorners_(params.roundedCorners),
      state_(new OnboardingState(std::move(params.state), this))
{
    connect(state_, &OnboardingState::stepChanged, this, [this] {
        emit stepChanged();
        track(state_->step());
    });
}

bool OnboardingViewModel::headerVisible() const
{
    return OnboardingSteps::hasHeader(state_->step(), state_->voiceProfileOnly());
}

int OnboardingViewModel::dotIndex() const
{
    return OnboardingSteps::dotIndex(state_->step());
}

int OnboardingViewModel::dotCount() const
{
    return OnboardingSteps::dotCount;
}

int OnboardingViewModel::backTarget() const
{
    return headerVisible() ? OnboardingSteps::backTarget(state_->step()) : -1;
}

QUrl OnboardingViewModel::stepUrl() const
{
    return OnboardingSteps::qmlUrl(state_->step());
}

void OnboardingViewModel::start(int initialStep)
{
    state_->applyInitialStep(initialStep);
    track(state_->step()); // step 0 changes nothing, yet is reached
}

void OnboardingViewModel::goBack()
{
    const int target = backTarget();
    if (target >= 0)
        state_->setStep(target);
}

QObject *OnboardingViewModel::createStepModel(int step, QObject *owner)
{
    return OnboardingSteps::createModel(step, {.state = state_, .services = &services_, .parent = owner});
}

void OnboardingViewModel::track(int step)
{
    trackOnboardingStep(step, [services = services_](const QString &name) {
        services.runInBackground([backend = services.backend, name] { backend().sendEvent(name); });
    });
}
