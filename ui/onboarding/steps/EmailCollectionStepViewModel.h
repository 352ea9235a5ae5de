#pragma once

#include "OnboardingSteps.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

class OnboardingState;
struct OnboardingServices;

// The contact e-mail step (10): an optional address at which the user may be contacted. A valid
// address is stored trimmed and lower-cased in the keyring item "contact_email", sent to the
// backend (not awaited) and the run moves on to step 11; "Skip" moves on storing nothing.
//
// The step skips itself as it appears when an address is known already: a stored
// "contact_email", or the signed-in account's "google_user_email" unless that is a private-relay
// address ("privaterelay.appleid.com").
//
// A valid address has exactly one "@", something before it, a domain with a "." inside it
// (neither first nor last) and no white space.
//
// The keyring is only used on tasks: a locked one answers after its time-out, and the step
// stays responsive meanwhile. The check for a known address runs as the step appears (it
// moves on when it finds one while the step is still shown); a submitted address is stored
// after the step moved on, read back, and reported as collected only when the keyring kept
// it. Main thread only, apart from the keyring and backend calls on the tasks.
class EmailCollectionStepViewModel final : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the onboarding's step table")
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY emailChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged)

public:
    EmailCollectionStepViewModel(OnboardingState *state, const OnboardingServices &services, QObject *parent = nullptr);
    static QObject *create(const OnboardingServices &services, OnboardingState *host);

    QString email() const { return email_; }
    void setEmail(const QString &email);
    QString errorMessage() const { return errorMessage_; }

    // "Continue" and Return in the field.
    Q_INVOKABLE void submit();
    Q_INVOKABLE void skip();
    // The step came on screen: leaves at once when an address is known.
    Q_INVOKABLE void appear();

    // The address as it is stored and sent (trimmed, lower-cased), or empty when it is not valid.
    static QString acceptedAddress(const QString &typed);
    // Whether the system already has an address to contact the user at. Blocks on the keyring:
    // call it from a task.
    static bool hasContactEmail(const std::function<std::optional<QString>(const QString &)> &keychainLoad);
    // Stores the address, reads it back and logs the outcome; sends it to the backend. Blocks:
    // call it from a task. Whether the keyring kept it.
    static bool keepAddress(const OnboardingServices &services, const QString &address);

signals:
    void emailChanged();
    void errorMessageChanged();

private:
    OnboardingState *const state_;
    const OnboardingServices &services_;
    QString email_;
    QString errorMessage_;
};
