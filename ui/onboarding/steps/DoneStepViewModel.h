#pragma once

#include "OnboardingSteps.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class OnboardingState;
struct OnboardingServices;

// The done step (11): the hotkey's label (taken when the step is built), at most three tips of
// the user's profession, and "Start dictating", which writes the ".onboarded" marker, ends the
// started run (so the next launch goes straight to the tray), starts the profile sync with the
// backend (not awaited) and ends the run through the finish callback, in this order.
// Main thread only.
class DoneStepViewModel final : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the onboarding's step table")
    Q_PROPERTY(QString hotkeyLabel READ hotkeyLabel CONSTANT)
    // Each tip: {"title": ..., "desc": ...}; at most three, in the profile's order.
    Q_PROPERTY(QVariantList tips READ tips CONSTANT)

public:
    static constexpr int maxTips = 3;

    DoneStepViewModel(OnboardingState *state, const OnboardingServices &services, QObject *parent = nullptr);
    static QObject *create(const OnboardingServices &services, OnboardingState *host);

    QString hotkeyLabel() const { return hotkeyLabel_; }
    QVariantList tips() const { return tips_; }

    // "Start dictating".
    Q_INVOKABLE void finish();

private:
    OnboardingState *const state_;
    const OnboardingServices &services_;
    const QString hotkeyLabel_;
    QVariantList tips_;
};
