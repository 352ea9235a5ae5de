#include "OnboardingViewModel.h"

#include "GuestMode.h"
#include "OnboardingMarkers.h"

#include <utility>

OnboardingViewModel::OnboardingViewModel(bool skipLogin, std::function<void()> onFinish, QObject *parent)
    : QObject(parent), skipLogin_(skipLogin), onFinish_(std::move(onFinish))
{
}

void OnboardingViewModel::restart(bool skipLogin, std::function<void()> onFinish)
{
    skipLogin_ = skipLogin;
    onFinish_ = std::move(onFinish);
}

void OnboardingViewModel::finish()
{
    auto done = std::exchange(onFinish_, nullptr);
    if (!done)
        return;
    if (!skipLogin_)
        markGuestMode();
    writeOnboardedFlag();
    done();
}
