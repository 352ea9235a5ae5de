#pragma once

#include "SettingsCardPorts.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

// The Account section: the account card, the help card and the version footer.
//
// The account is signed in while the keyring holds "google_refresh_token" (any value); the
// name and e-mail lines are read with it, when the model is made and on each
// "MurmoAccountChanged". Sign-out deletes the five Google items in a fixed order and only then
// posts "MurmoUserDidSignOut"; other items ("backend_token", "auth_provider") stay.
//
// Main thread only (the keyring calls are bounded, see KeychainHelper).
class AccountSettingsViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the settings page")
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY accountChanged)
    Q_PROPERTY(QString nameLine READ nameLine NOTIFY accountChanged)
    Q_PROPERTY(QString emailLine READ emailLine NOTIFY accountChanged)
    Q_PROPERTY(QString supportAddress READ supportAddress CONSTANT)
    Q_PROPERTY(QString websiteHost READ websiteHost CONSTANT)
    Q_PROPERTY(QString versionLine READ versionLine CONSTANT)

public:
    // The items sign-out deletes, in the order it deletes them.
    static const QStringList &signOutItems();

    explicit AccountSettingsViewModel(SettingsCardPorts ports, QObject *parent = nullptr);

    // Read from the keyring on first use (the help card and the footer never ask).
    bool signedIn() const { ensureRead(); return signedIn_; }
    // The stored name ("Signed in" when the item is missing; a stored empty name stays empty).
    QString nameLine() const { ensureRead(); return nameLine_; }
    QString emailLine() const { ensureRead(); return emailLine_; }
    QString supportAddress() const;
    QString websiteHost() const;
    QString versionLine() const;

    Q_INVOKABLE void refreshSignedIn();
    Q_INVOKABLE void signOut();
    Q_INVOKABLE void requestSignIn();
    Q_INVOKABLE void openSupportMail();
    Q_INVOKABLE void openWebsite();
    Q_INVOKABLE void checkForUpdates();

signals:
    void accountChanged();

private:
    void ensureRead() const;

    SettingsCardPorts ports_;
    mutable bool read_ = false;
    mutable bool signedIn_ = false;
    mutable QString nameLine_;
    mutable QString emailLine_;
};
