#pragma once

#include "OnboardingSteps.h"
#include "SignInProviders.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

class OnboardingState;
struct OnboardingServices;

// The login step (0): Sign in with Apple, Continue with Google, or going on without an
// account. A success logs the account, hands (e-mail, name) to the owner's login callback and
// removes the guest marker; the guest choice writes the guest marker. Either way, 0.1 s later
// the run moves to step 1, or ends (the finish callback) when the user was onboarded already as
// the step appeared: the ".onboarded" marker existed and no interrupted first run was open.
//
// From a success or the guest choice until the step has left, the buttons are disabled
// (`canChoose` false), so a double click never ends the step twice or marks a signed-in user as
// a guest. Results reach the model on the main thread, queued; a result that arrives after the
// step (or the window) is gone is dropped, and so is one that arrives when no flow waits for it.
// Main thread only.
class LoginStepViewModel final : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the onboarding's step table")
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY stateChanged)
    Q_PROPERTY(QString loadingProvider READ loadingProvider NOTIFY stateChanged)
    Q_PROPERTY(QString waitingText READ waitingText NOTIFY stateChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY stateChanged)
    Q_PROPERTY(bool canChoose READ canChoose NOTIFY stateChanged)
    Q_PROPERTY(QString subtitle READ subtitle CONSTANT)
    Q_PROPERTY(QString hotkey READ hotkey CONSTANT)
    // The illustration read out as one image.
    Q_PROPERTY(QString heroDescription READ heroDescription CONSTANT)
    Q_PROPERTY(QUrl privacyUrl READ privacyUrl CONSTANT)
    Q_PROPERTY(QUrl termsUrl READ termsUrl CONSTANT)

public:
    static constexpr int proceedDelayMs = 100;

    LoginStepViewModel(OnboardingState *state, const OnboardingServices &services, QObject *parent = nullptr);
    static QObject *create(const OnboardingServices &services, OnboardingState *host);

    bool isLoading() const { return !loadingProvider_.isEmpty(); }
    QString loadingProvider() const { return loadingProvider_; }
    QString waitingText() const;
    QString errorMessage() const { return errorMessage_; }
    bool canChoose() const { return !leaving_; }
    QString subtitle() const { return subtitle_; }
    QString hotkey() const { return hotkey_; }
    QString heroDescription() const;
    QUrl privacyUrl() const;
    QUrl termsUrl() const;
    bool wasOnboardedAtAppear() const { return wasOnboardedAtAppear_; }

    // "Hold <label> and talk. ..." for a stored hotkey name.
    static QString subtitleFor(const QString &hotkey);

    Q_INVOKABLE void signInWithApple();
    Q_INVOKABLE void signInWithGoogle();
    Q_INVOKABLE void cancelSignIn();
    Q_INVOKABLE void continueWithoutAccount();

signals:
    void stateChanged();

private:
    void start(const QString &provider);
    SignInProviders::Completion completionFor(const QString &provider);
    void handleResult(const QString &provider, const SignInProviders::LoginResult &result);
    void proceed();

    QPointer<OnboardingState> state_;
    const OnboardingServices &services_;
    const bool wasOnboardedAtAppear_;
    const QString hotkey_;
    const QString subtitle_;
    QString loadingProvider_;
    QString errorMessage_;
    bool leaving_ = false;
};
