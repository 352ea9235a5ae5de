#include "LoginStepViewModel.h"

#include "AppLog.h"
#include "Config.h"
#include "GuestMode.h"
#include "HotkeyInfo.h"
#include "OnboardingMarkers.h"
#include "OnboardingServices.h"
#include "OnboardingState.h"
#include "Tasks.h"

#include <QFileInfo>
#include <QTimer>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

// The product's web site, home of the privacy policy and the terms.
const QString webSite = u"https://orvella.app"_s;

} // namespace

LoginStepViewModel::LoginStepViewModel(OnboardingState *state, const OnboardingServices &services, QObject *parent)
    : QObject(parent),
      state_(state),
      services_(services),
      // An interrupted first run is not "onboarded", even when a Google sign-in of that run
      // wrote the marker: the run goes on to step 1.
      wasOnboardedAtAppear_(QFileInfo::exists(onboardedFlagPath()) && !QFileInfo::exists(onboardingStartedPath())),
      hotkey_(services.config ? services.config().hotkey() : QString()),
      subtitle_(subtitleFor(hotkey_))
{
}

QObject *LoginStepViewModel::create(const OnboardingServices &services, OnboardingState *host)
{
    return new LoginStepViewModel(host, services, nullptr);
}

QString LoginStepViewModel::subtitleFor(const QString &hotkey)
{
    return u"Hold "_s + HotkeyInfo(hotkey).label
           + u" and talk. Your words appear in any app, three times faster than typing."_s;
}

QString LoginStepViewModel::heroDescription() const
{
    return u"Hold "_s + HotkeyInfo(hotkey_).label + u", speak, and your words are typed into any app"_s;
}

QString LoginStepViewModel::waitingText() const
{
    return loadingProvider_ == u"apple" ? u"Waiting for Apple sign-in…"_s : u"Waiting for Google sign-in…"_s;
}

QUrl LoginStepViewModel::privacyUrl() const
{
    return QUrl(webSite + u"/privacy"_s);
}

QUrl LoginStepViewModel::termsUrl() const
{
    return QUrl(webSite + u"/terms"_s);
}

void LoginStepViewModel::signInWithApple()
{
    start(u"apple"_s);
}

void LoginStepViewModel::signInWithGoogle()
{
    start(u"google"_s);
}

void LoginStepViewModel::start(const QString &provider)
{
    if (leaving_ || isLoading())
        return;
    loadingProvider_ = provider;
    errorMessage_.clear();
    emit stateChanged();
    const auto &signIn = provider == u"apple" ? services_.signIn.appleSignIn : services_.signIn.googleSignIn;
    if (signIn)
        signIn(completionFor(provider));
    else
        completionFor(provider)(SignInProviders::LoginResult{}); // no such sign-in: it fails
}

SignInProviders::Completion LoginStepViewModel::completionFor(const QString &provider)
{
    QPointer<LoginStepViewModel> self(this);
    return [self, provider](const SignInProviders::LoginResult &result) {
        // Whatever thread the flow completes on, the result is handled on the main thread.
        Tasks::onMain([self, provider, result] {
            if (self)
                self->handleResult(provider, result);
        }, true);
    };
}

void LoginStepViewModel::handleResult(const QString &provider, const SignInProviders::LoginResult &result)
{
    if (!state_ || leaving_)
        return;
    const bool apple = provider == u"apple";
    // The Google flow completes its cancelled sign-in after "Cancel" (loading already ended);
    // its "Login cancelled" is shown. Any other result without a waiting flow is stale.
    if (loadingProvider_ != provider && !(provider == u"google" && !result.ok && !isLoading()))
        return;
    loadingProvider_.clear();
    if (!result.ok) {
        appLog((apple ? u"[Murmo] Apple login failed: "_s : u"[Murmo] Login failed: "_s) + result.errorDescription);
        errorMessage_ = result.errorDescription;
        emit stateChanged();
        return;
    }
    appLog(apple ? u"[Murmo] Login success (Apple): "_s + (result.email.isEmpty() ? u"(no email)"_s : result.email)
                 : u"[Murmo] Login success (Google): "_s + result.email);
    state_->login(result.email, result.name);
    clearGuestMode();
    proceed();
}

void LoginStepViewModel::cancelSignIn()
{
    if (!isLoading())
        return;
    const auto &cancel = loadingProvider_ == u"google" ? services_.signIn.googleCancel : services_.signIn.appleCancel;
    if (cancel)
        cancel();
    loadingProvider_.clear();
    emit stateChanged();
}

void LoginStepViewModel::continueWithoutAccount()
{
    if (leaving_ || isLoading())
        return;
    appLog(u"[Murmo] Continuing without an account"_s);
    markGuestMode();
    proceed();
}

void LoginStepViewModel::proceed()
{
    leaving_ = true;
    emit stateChanged();
    // The state outlives this step's item.
    QTimer::singleShot(proceedDelayMs, state_, [state = state_, onboarded = wasOnboardedAtAppear_] {
        if (!state)
            return;
        if (onboarded)
            state->finish();
        else
            state->setStep(1);
    });
}
