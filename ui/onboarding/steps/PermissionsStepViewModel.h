#pragma once

#include "MicrophoneError.h"
#include "PermissionListModel.h"

#include "OnboardingSteps.h"

#include "StepTexts.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <functional>

// The permissions step (step 4): the live state of the two things dictation needs, a
// "Turn on" per card, and Continue to the practice step.
//
// On this desktop the microphone is "On" when the sound server answers with a default source
// that is not a monitor (there is no prompt; "Turn on" opens the desktop's sound settings when
// one is installed), and Accessibility when the session is X11 with XTest and XInput2 and the
// accessibility bus is enabled ("Turn on" switches `org.a11y.Status.IsEnabled` on; outside X11
// the card explains what is needed). Both are read every 1.0 s while the step is on screen, off
// the main thread, so a change made elsewhere shows up by itself; the step never moves on by
// itself.
//
// Linux has no microphone permission to grant, and a desktop may have no microphone yet: the
// card then says that none was found and how to add one, and Continue needs Accessibility only
// ("Continue without a microphone"). A dictation without a microphone reports it as it happens.
//
// Main thread only; the probes run on the task pool.
class PermissionsStepViewModel final : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the onboarding's step table")
    Q_PROPERTY(QVariantMap texts READ texts CONSTANT)
    Q_PROPERTY(PermissionListModel *cards READ cards CONSTANT)
    Q_PROPERTY(bool micGranted READ micGranted NOTIFY grantsChanged)
    Q_PROPERTY(bool accessibilityGranted READ accessibilityGranted NOTIFY grantsChanged)
    Q_PROPERTY(bool canContinue READ canContinue NOTIFY grantsChanged)
    Q_PROPERTY(QString continueTitle READ continueTitle NOTIFY grantsChanged)
    Q_PROPERTY(QString continueSymbol READ continueSymbol NOTIFY grantsChanged)

public:
    // Every text of the steps by name (StepTexts), for the QML.
    QVariantMap texts() const { return StepTexts::all(); }

    // Every member may be empty: a missing probe counts as not granted, a missing action does
    // nothing.
    struct Environment {
        std::function<void(int step)> goToStep;         // the onboarding's step, with its rule
        // Blocks (bounded): called from a task; granted when Present (OnboardingStepPorts).
        std::function<MicrophonePresence()> microphonePresence;
        std::function<bool()> accessibilityEnabled;     // blocks (bounded), changes nothing: a task
        std::function<bool()> enableAccessibility;      // blocks (bounded): a task; true on success
        std::function<bool()> x11Session;               // main thread
        std::function<bool()> openSoundSettings;        // main thread; false when none is installed
    };

    static constexpr int pollIntervalMs = 1000;
    static constexpr int practiceStep = 6;

    explicit PermissionsStepViewModel(Environment environment, QObject *parent = nullptr);
    // The step table's factory (OnboardingSteps.h).
    static QObject *create(const OnboardingServices &services, OnboardingState *host);
    ~PermissionsStepViewModel() override;

    PermissionListModel *cards() { return &cards_; }
    bool micGranted() const { return cards_.granted(PermissionListModel::MicrophoneRow); }
    bool accessibilityGranted() const { return cards_.granted(PermissionListModel::AccessibilityRow); }
    bool canContinue() const { return accessibilityGranted(); }
    QString continueTitle() const;
    QString continueSymbol() const;
    bool polling() const { return poll_.isActive(); }

    // The step came on screen: reads both states at once and starts the 1 s poll.
    Q_INVOKABLE void requestAndPoll();
    // The step left the screen: ends the poll (a read under way is dropped).
    Q_INVOKABLE void stopPolling();
    // One read of both states; the result lands on the main thread. A read still under way
    // makes this one do nothing, so a slow sound server never piles reads up.
    Q_INVOKABLE void refresh();
    // "Turn on" of a card (PermissionListModel::Row).
    Q_INVOKABLE void turnOn(int row);
    // Continue: the practice step, only while Accessibility is on.
    Q_INVOKABLE void continueToPractice();

    // Applies one read (tests call it directly).
    void applyState(bool mic, bool accessibility, bool serverSilent = false);

signals:
    void grantsChanged();

private:
    Environment env_;
    PermissionListModel cards_;
    QTimer poll_;
    bool readInFlight_ = false;
    bool serverSilent_ = false; // the last read: the sound server did not answer
    quint64 generation_ = 0; // +1 whenever the poll stops: older reads are dropped
};
