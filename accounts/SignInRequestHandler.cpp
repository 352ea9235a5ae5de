/*
 * Turns a sign-in request into one window at a time. The constructor fills unset parameters and
 * registers the observer; a request creates the controller, whose two callbacks report the login
 * and then the close. The close empties controller_, which is what lets the next request open a
 * window again.
 */
#include "SignInRequestHandler.h"

#include "AppLog.h"
#include "BackendClient.h"
#include "NotificationCenter.h"
#include "Notifications.h"
#include "SignInWindowController.h"
#include "Tasks.h"

using namespace Qt::StringLiterals;

SignInRequestHandler::SignInRequestHandler(Params params, QObject *parent)
    : QObject(parent), params_(std::move(params))
{
    // Only googleSignIn is tested: leaving it unset replaces all four provider functions,
    // including ones that were set.
    if (!params_.providers.googleSignIn)
        params_.providers = SignInProviders::shared();
    if (!params_.sendLogin) {
        params_.sendLogin = [](const QString &email, const QString &name) {
            runTask([email, name] { BackendClient::shared().sendLogin(email, name); });
        };
    }
    observer_ = NotificationCenter::shared().addObserver(signInRequestedNotification, this,
                                                         [this](const QVariant &) { signInRequested(); });
}

SignInRequestHandler::~SignInRequestHandler()
{
    NotificationCenter::shared().removeObserver(observer_);
}

void SignInRequestHandler::signInRequested()
{
    if (controller_)
        return;
    controller_ = std::make_unique<SignInWindowController>(params_.providers);
    // The callbacks may outlive this handler, so they hold a guarded pointer and check it before
    // each use.
    QPointer<SignInRequestHandler> self(this);
    controller_->show(
        [self](const QString &email, const QString &name) {
            appLog(u"[Murmo] Signed in later as "_s + email);
            if (self)
                self->params_.sendLogin(email, name);
        },
        [self](bool success) {
            if (self)
                self->windowDidClose(success);
        });
}

void SignInRequestHandler::windowDidClose(bool success)
{
    // Called from inside the controller: it goes once the current event is done.
    if (SignInWindowController *done = controller_.release())
        done->deleteLater();
    // controller_ is already empty here, so a request made from afterSignIn opens a new window.
    if (!success)
        return;
    NotificationCenter::shared().post(accountChangedNotification);
    if (params_.afterSignIn)
        params_.afterSignIn();
}
