/*
 * Caches the sign-in state held in the keyring and turns the card's buttons into port calls.
 * Nothing is read until a getter first asks. From then on refreshSignedIn replaces the cached
 * values, by direct call or on an account notification, and emits accountChanged only when a shown
 * value differs. Signing out and asking to sign in go out through the ports and leave the cached
 * values alone.
 */
#include "AccountSettingsViewModel.h"

#include "NotificationCenter.h"
#include "Notifications.h"
#include "SettingsTexts.h"

using namespace Qt::StringLiterals;

const QStringList &AccountSettingsViewModel::signOutItems()
{
    static const QStringList items = {u"google_access_token"_s, u"google_refresh_token"_s, u"google_token_expiry"_s,
                                      u"google_user_email"_s, u"google_user_name"_s};
    return items;
}

AccountSettingsViewModel::AccountSettingsViewModel(SettingsCardPorts ports, QObject *parent)
    : QObject(parent)
    , ports_(withAbsentMembers(std::move(ports)))
{
    if (ports_.notifications)
        ports_.notifications->addObserver(Notifications::accountChanged, this,
                                             [this](const QVariant &) {
                                                 // A notification that comes before the first read
                                                 // can be dropped: the first getter will read the
                                                 // keyring as it is by then.
                                                 if (read_)
                                                     refreshSignedIn();
                                             });
}

void AccountSettingsViewModel::ensureRead() const
{
    if (!read_)
        const_cast<AccountSettingsViewModel *>(this)->refreshSignedIn();
}

QString AccountSettingsViewModel::supportAddress() const { return SettingsTexts::supportAddress; }
QString AccountSettingsViewModel::websiteHost() const { return SettingsTexts::websiteHost; }

QString AccountSettingsViewModel::versionLine() const
{
    return SettingsTexts::versionLine(ports_.applicationVersion.value_or(QString()));
}

void AccountSettingsViewModel::refreshSignedIn()
{
    const bool wasRead = read_;
    read_ = true;
    // Only the presence of the refresh token counts. Without it both lines are empty, even if a
    // name or e-mail item is still stored.
    const bool signedIn = ports_.loadSecret(u"google_refresh_token"_s).has_value();
    QString name;
    QString email;
    if (signedIn) {
        name = ports_.loadSecret(u"google_user_name"_s).value_or(u"Signed in"_s);
        email = ports_.loadSecret(u"google_user_email"_s).value_or(QString());
    }
    // Must be worked out before the assignments below, which overwrite the old values it compares
    // with.
    const bool changed = signedIn != signedIn_ || name != nameLine_ || email != emailLine_;
    signedIn_ = signedIn;
    nameLine_ = name;
    emailLine_ = email;
    // The first read happens inside a getter, from a binding: no change to announce then.
    if (wasRead && changed)
        emit accountChanged();
}

void AccountSettingsViewModel::signOut()
{
    // The removals run before the post, so observers of the sign-out are told only after every
    // removal call has been made.
    for (const QString &item : signOutItems())
        ports_.removeSecret(item);
    ports_.post(Notifications::userDidSignOut, {});
}

void AccountSettingsViewModel::requestSignIn()
{
    ports_.post(Notifications::signInRequested, {});
}

void AccountSettingsViewModel::openSupportMail()
{
    const QUrl url = SettingsTexts::supportMailUrl();
    if (url.isValid())
        ports_.openUrl(url);
}

void AccountSettingsViewModel::openWebsite()
{
    const QUrl url = SettingsTexts::websiteUrl();
    if (url.isValid())
        ports_.openUrl(url);
}

void AccountSettingsViewModel::checkForUpdates()
{
    if (ports_.checkForUpdates)
        ports_.checkForUpdates();
}
