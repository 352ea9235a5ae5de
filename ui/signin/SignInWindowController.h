#pragma once

#include "SignInProviders.h"
#include "SignInViewModel.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class QQuickView;
class QWindow;

// The small window in which a guest signs in later: the logo, "Sign in", one button per
// provider, a waiting state while the provider's page is open in the browser, an error line
// and "Not now".
//
// show() makes the window (or brings an existing one to the front, ignoring the new
// callbacks). For each window it makes, onFinish(success) is called exactly once: true after a
// sign-in (onLogin(email, name) comes just before), false after "Not now", Escape or the close
// button, all three of which also cancel the provider flows. The window is hidden when it
// finishes. Main thread only.
class SignInWindowController final : public QObject
{
    Q_OBJECT
public:
    explicit SignInWindowController(SignInProviders providers, QObject *parent = nullptr);
    ~SignInWindowController() override;

    void show(SignInViewModel::LoginCallback onLogin, SignInViewModel::FinishCallback onFinish);

    // The window while it is shown, else null (tests look at it and grab it).
    QQuickView *window() const;
    SignInViewModel *model() const;

    // Whether a visible window with a title bar other than `excluding` is left.
    static bool hasOtherVisibleTitledWindow(const QWindow *excluding);

private:
    void finish(bool success, const std::shared_ptr<bool> &finished, const SignInViewModel::FinishCallback &onFinish);

    const SignInProviders providers_;
    QPointer<QQuickView> window_;
    QPointer<SignInViewModel> model_;
};
