#include "PermissionsStepViewModel.h"

#include "MicrophoneError.h"

#include "OnboardingServices.h"
#include "OnboardingState.h"

#include "StepTexts.h"
#include "Tasks.h"

#include <QPointer>

PermissionsStepViewModel::PermissionsStepViewModel(Environment environment, QObject *parent)
    : QObject(parent), env_(std::move(environment)), cards_(this), poll_(this)
{
    poll_.setInterval(pollIntervalMs);
    connect(&poll_, &QTimer::timeout, this, &PermissionsStepViewModel::refresh);
}

PermissionsStepViewModel::~PermissionsStepViewModel() = default;

QString PermissionsStepViewModel::continueTitle() const
{
    if (!canContinue())
        return StepTexts::turnOnAccessibility;
    return micGranted() ? StepTexts::continueTitle : StepTexts::continueWithoutMicrophone;
}

QString PermissionsStepViewModel::continueSymbol() const
{
    return canContinue() ? QStringLiteral("arrow.right") : QString();
}

void PermissionsStepViewModel::requestAndPoll()
{
    // Linux shows no permission prompt: the first read and the poll are the whole request.
    refresh();
    poll_.start();
}

void PermissionsStepViewModel::stopPolling()
{
    poll_.stop();
    ++generation_;
    readInFlight_ = false;
}

void PermissionsStepViewModel::refresh()
{
    if (readInFlight_)
        return;
    readInFlight_ = true;
    struct Read { bool mic = false, accessibility = false, serverSilent = false; };
    const auto presence = env_.microphonePresence;
    const auto accessibility = env_.accessibilityEnabled;
    const quint64 generation = generation_;
    runTask(
        [presence, accessibility] {
            const MicrophonePresence mic = presence ? presence() : MicrophonePresence::Invalid;
            return Read{mic == MicrophonePresence::Present, accessibility && accessibility(),
                        mic == MicrophonePresence::ServerSilent};
        },
        this,
        [this, generation](Read read) {
            if (generation != generation_)
                return;
            readInFlight_ = false;
            applyState(read.mic, read.accessibility, read.serverSilent);
        });
}

void PermissionsStepViewModel::applyState(bool mic, bool accessibility, bool serverSilent)
{
    const bool before = canContinue();
    const bool micBefore = micGranted(), accessibilityBefore = accessibilityGranted();
    cards_.setGranted(PermissionListModel::MicrophoneRow, mic);
    cards_.setGranted(PermissionListModel::AccessibilityRow, accessibility);
    // What the read found: no microphone yet, and how to add one; or a sound server that did
    // not answer, which says nothing of a microphone.
    serverSilent_ = !mic && serverSilent;
    cards_.setNote(PermissionListModel::MicrophoneRow, mic             ? QString()
                                                       : serverSilent_ ? soundServerSilentText()
                                                                       : StepTexts::noMicrophoneYet);
    if (before != canContinue() || micBefore != mic || accessibilityBefore != accessibility)
        emit grantsChanged();
}

void PermissionsStepViewModel::turnOn(int row)
{
    if (row == PermissionListModel::MicrophoneRow) {
        // The card already says how to add a microphone; without a sound settings program to
        // open, that note is all the help there is.
        const bool opened = env_.openSoundSettings && env_.openSoundSettings();
        if (!opened && !micGranted())
            cards_.setNote(PermissionListModel::MicrophoneRow,
                           serverSilent_ ? soundServerSilentText() : StepTexts::noMicrophoneYet);
        return;
    }
    if (row != PermissionListModel::AccessibilityRow)
        return;
    if (!env_.x11Session || !env_.x11Session()) {
        cards_.setNote(PermissionListModel::AccessibilityRow, StepTexts::needsX11);
        return;
    }
    cards_.setNote(PermissionListModel::AccessibilityRow, QString());
    const auto enable = env_.enableAccessibility;
    if (!enable)
        return;
    // The next read shows the result; one at once makes it show without waiting for the poll.
    // A desktop without the accessibility bus cannot switch it on: the card says so.
    runTask([enable] { return enable(); }, this, [this](bool switched) {
        if (!switched)
            cards_.setNote(PermissionListModel::AccessibilityRow, StepTexts::noAccessibilityBus);
        if (poll_.isActive())
            refresh();
    });
}

void PermissionsStepViewModel::continueToPractice()
{
    if (!canContinue())
        return;
    if (env_.goToStep)
        env_.goToStep(practiceStep);
}

QObject *PermissionsStepViewModel::create(const OnboardingServices &services, OnboardingState *host)
{
    const OnboardingStepPorts &ports = services.steps;
    QPointer<OnboardingState> state(host);
    return new PermissionsStepViewModel(
        {.goToStep = [state](int step) { if (state) state->setStep(step); },
         .microphonePresence = ports.microphonePresence,
         .accessibilityEnabled = ports.accessibilityEnabled,
         .enableAccessibility = ports.enableAccessibility,
         .x11Session = ports.x11Session,
         .openSoundSettings = ports.openSoundSettings},
        nullptr);
}
