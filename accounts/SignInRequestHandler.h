#pragma once

#include "SignInProviders.h"

#include <QObject>

#include <functional>
#include <memory>

class SignInWindowController;

// The application's answer to "MurmoSignInRequested": opens the sign-in window unless one is
// already open (a second request then does nothing). A sign-in logs
// "[Murmo] Signed in later as <email>" and sends the login to the backend in a task; when the
// window finishes it is dropped, and after a success "MurmoAccountChanged" is posted and
// `afterSignIn` runs (the delegate rebuilds its menu there). Main thread only; the delegate
// keeps one for the life of the program.
class SignInRequestHandler final : public QObject
{
    Q_OBJECT
public:
    struct Params {
        SignInProviders providers;                                         // default: the shared managers
        std::function<void(const QString &, const QString &)> sendLogin;  // default: BackendClient, in a task
        std::function<void()> afterSignIn;
    };

    explicit SignInRequestHandler(Params params, QObject *parent = nullptr);
    ~SignInRequestHandler() override;

    // What the observer does; callable directly.
    void signInRequested();
    SignInWindowController *controller() const { return controller_.get(); }

private:
    void windowDidClose(bool success);

    Params params_;
    std::unique_ptr<SignInWindowController> controller_;
    int observer_ = 0;
};
