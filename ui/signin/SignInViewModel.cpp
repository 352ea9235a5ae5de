/*
 * Turns a button press into a provider flow, and that flow's result into callbacks. A start method
 * records the provider in waitingFor_ and passes on a completion from resultHandler, which carries
 * the result to handleLoginResult on the main thread. Emptying waitingFor_ makes a result that
 * arrives afterwards count for nothing. finished_ is set by a dismissal or a success, never reset,
 * and blocks later starts and results.
 */
#include "SignInViewModel.h"

#include "AppLog.h"
#include "GuestMode.h"
#include "Tasks.h"

#include <QPointer>

using namespace Qt::StringLiterals;

SignInViewModel::SignInViewModel(SignInProviders providers, LoginCallback onLogin, FinishCallback onFinish,
                                 QObject *parent)
    : QObject(parent), providers_(std::move(providers)), onLogin_(std::move(onLogin)), onFinish_(std::move(onFinish))
{
}

QString SignInViewModel::waitingText() const
{
    return u"Finish signing in with "_s + (waitingFor_ == u"apple" ? u"Apple"_s : u"Google"_s) + u" in your browser"_s;
}

SignInProviders::Completion SignInViewModel::resultHandler(const QString &providerLabel)
{
    // The model can be destroyed while the flow runs or while the task is queued, so the pointer
    // is guarded and tested inside the task, just before use.
    QPointer<SignInViewModel> self(this);
    return [self, providerLabel](const SignInProviders::LoginResult &result) {
        Tasks::onMain([self, providerLabel, result] {
            if (self)
                self->handleLoginResult(result, providerLabel);
        }, true);
    };
}

void SignInViewModel::startAppleSignIn()
{
    if (finished_)
        return;
    waitingFor_ = u"apple"_s;
    errorMessage_.clear();
    emit stateChanged();
    providers_.appleSignIn(resultHandler(u"Apple"_s));
}

void SignInViewModel::startGoogleSignIn()
{
    if (finished_)
        return;
    waitingFor_ = u"google"_s;
    errorMessage_.clear();
    emit stateChanged();
    providers_.googleSignIn(resultHandler(u"Google"_s));
}

void SignInViewModel::cancelWaiting()
{
    // Emptied before the provider is told to cancel, so a completion fired by the cancel itself is
    // dropped and shows no error.
    const QString provider = std::exchange(waitingFor_, QString());
    emit stateChanged();
    if (provider == u"google")
        providers_.googleCancel();
    else
        providers_.appleCancel();
}

void SignInViewModel::dismiss()
{
    if (finished_)
        return;
    finished_ = true;
    waitingFor_.clear();
    emit stateChanged();
    providers_.googleCancel();
    providers_.appleCancel();
    onFinish_(false);
}

void SignInViewModel::handleLoginResult(const SignInProviders::LoginResult &result, const QString &providerLabel)
{
    if (waitingFor_.isEmpty() || finished_)
        return;
    waitingFor_.clear();
    if (!result.ok) {
        appLog(u"[Murmo] "_s + providerLabel + u" login failed: "_s + result.errorDescription);
        errorMessage_ = result.errorDescription;
        emit stateChanged();
        return;
    }
    emit stateChanged();
    appLog(u"[Murmo] Login success ("_s + providerLabel + u"): "_s
           + (result.email.isEmpty() ? u"(no email)"_s : result.email));
    // Set before the callbacks, so a dismiss() they trigger returns early and cannot report false
    // as well.
    finished_ = true;
    onLogin_(result.email, result.name);
    clearGuestMode();
    onFinish_(true);
}
