/*
 * Keeps a copy of the account's sign-in state for the sidebar footer and forwards its sign-in and
 * quit requests. The keyring is read once during construction and again on every account
 * notification, and accountChanged fires only when one of the three cached values differs.
 */
#include "HomeSidebarViewModel.h"

#include "Graphemes.h"
#include "NotificationCenter.h"
#include "Notifications.h"

using namespace Qt::StringLiterals;

HomeSidebarViewModel::HomeSidebarViewModel(const HomeServices &services, QObject *parent)
    : QObject(parent), services_(services),
      quitOffered_(services.quit && services.trayShown && !services.trayShown())
{
    refreshSignedIn();
    services_.notifications->addObserver(Notifications::accountChanged, this,
                                         [this](const QVariant &) { refreshSignedIn(); });
}

void HomeSidebarViewModel::refreshSignedIn()
{
    auto load = [this](const QString &key) {
        return services_.keychainLoad ? services_.keychainLoad(key) : std::nullopt;
    };
    const bool signedIn = load(u"google_refresh_token"_s).has_value();
    const QString name = load(u"google_user_name"_s).value_or(QString());
    const QString email = load(u"google_user_email"_s).value_or(QString());
    if (signedIn == signedIn_ && name == name_ && email == email_)
        return;
    // All three fields are assigned before the signal, so bindings that re-evaluate on it never
    // see a mix of old and new account data.
    signedIn_ = signedIn;
    name_ = name;
    email_ = email;
    emit accountChanged();
}

void HomeSidebarViewModel::requestSignIn()
{
    services_.notifications->post(Notifications::signInRequested);
}

void HomeSidebarViewModel::quit()
{
    if (quitOffered_)
        services_.quit();
}

QString HomeSidebarViewModel::avatarInitial(const QString &name, const QString &email)
{
    const QString source = !name.isEmpty() ? name : !email.isEmpty() ? email : u"?"_s;
    return Graphemes::firstCharacters(source, 1).toUpper();
}
