#pragma once

#include "SignInProviders.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

// The state and actions of the sign-in window's view. `waitingFor` is "apple" or "google" while
// that provider's flow runs, empty otherwise; `errorMessage` holds the last failure's text and
// is cleared whenever a flow starts.
//
// Provider results are taken on the main thread, queued, and only while the view waits for
// them: a result that comes after "Cancel", "Not now", Escape or the window's end is dropped.
// A success calls onLogin(email, name), removes the guest marker, then onFinish(true).
class SignInViewModel final : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by SignInWindowController")
    Q_PROPERTY(QString waitingFor READ waitingFor NOTIFY stateChanged)
    Q_PROPERTY(bool waiting READ waiting NOTIFY stateChanged)
    Q_PROPERTY(QString waitingText READ waitingText NOTIFY stateChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY stateChanged)
    Q_PROPERTY(bool hasError READ hasError NOTIFY stateChanged)

public:
    using LoginCallback = std::function<void(const QString &email, const QString &name)>;
    using FinishCallback = std::function<void(bool success)>;

    SignInViewModel(SignInProviders providers, LoginCallback onLogin, FinishCallback onFinish,
                    QObject *parent = nullptr);

    QString waitingFor() const { return waitingFor_; }
    bool waiting() const { return !waitingFor_.isEmpty(); }
    QString waitingText() const;
    QString errorMessage() const { return errorMessage_; }
    bool hasError() const { return !errorMessage_.isEmpty(); }

    Q_INVOKABLE void startAppleSignIn();
    Q_INVOKABLE void startGoogleSignIn();
    // "Cancel" in the waiting block: ends the running flow, back to the buttons.
    Q_INVOKABLE void cancelWaiting();
    // "Not now", Escape and the window's close button: both flows end, then onFinish(false).
    Q_INVOKABLE void dismiss();

signals:
    void stateChanged();

private:
    void handleLoginResult(const SignInProviders::LoginResult &result, const QString &providerLabel);
    SignInProviders::Completion resultHandler(const QString &providerLabel);

    const SignInProviders providers_;
    const LoginCallback onLogin_;
    const FinishCallback onFinish_;
    QString waitingFor_;
    QString errorMessage_;
    bool finished_ = false;
};
