#pragma once

#include "HomeServices.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The sidebar's account footer. Signed in means the keyring holds "google_refresh_token", with
// any value (the empty one too); the footer then shows the avatar's initial, the name
// ("google_user_name", or "Signed in") and the e-mail address ("google_user_email", or
// nothing). The keyring is read when the model is made and on each "MurmoAccountChanged"
// (a sign-in through the sign-in window), never per frame. A read that fails counts as a
// missing item. Sign-out is not followed: it closes the window.
//
// "Sign in" posts "MurmoSignInRequested"; the application delegate opens the sign-in window
// unless one is open.
//
// Where the desktop shows no tray icon the sidebar also offers "Quit Orvella" (quitOffered,
// decided when the model is made): the tray menu's quit is out of reach there. Main thread
// only.
class HomeSidebarViewModel final : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by HomeWindowViewModel")
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY accountChanged)
    Q_PROPERTY(QString initial READ initial NOTIFY accountChanged)
    Q_PROPERTY(QString displayName READ displayName NOTIFY accountChanged)
    Q_PROPERTY(QString email READ email NOTIFY accountChanged)
    Q_PROPERTY(bool quitOffered READ quitOffered CONSTANT)

public:
    // Uses `services.keychainLoad`, `services.notifications`, `services.quit` and
    // `services.trayShown`.
    explicit HomeSidebarViewModel(const HomeServices &services, QObject *parent = nullptr);

    bool signedIn() const { return signedIn_; }
    QString initial() const { return avatarInitial(name_, email_); }
    QString displayName() const { return name_.isEmpty() ? QStringLiteral("Signed in") : name_; }
    QString email() const { return email_; }
    bool quitOffered() const { return quitOffered_; }

    // Reads the three keyring items again.
    Q_INVOKABLE void refreshSignedIn();
    Q_INVOKABLE void requestSignIn();
    // Quits the program; nothing unless quitOffered.
    Q_INVOKABLE void quit();

    // The first user-perceived character of the name, else of the e-mail address, else "?",
    // upper-cased as a string (so "ß" gives "SS").
    static QString avatarInitial(const QString &name, const QString &email);

signals:
    void accountChanged();

private:
    const HomeServices services_;
    bool signedIn_ = false;
    QString name_;
    QString email_;
    bool quitOffered_ = false;
};
