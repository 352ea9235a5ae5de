#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

// The one state that every onboarding step shares: the current step, the direction of the last
// move, the practice step's flags, the run's mode flags and the owner's two callbacks. One per
// window; a new window starts again at step 0.
//
// Step numbers: 0 Login, 1 Welcome, 2 Language, 4 Permissions, 5 Microphone choice, 6 Practice,
// 7 Voice profile, 8 Features, 10 Contact e-mail, 11 Done; 3, 9 and every other number show
// nothing.
//
// The rule of `step`: every write stores the new value and sets `movingBack` to (new < old)
// before `stepChanged` is emitted, so a handler of `stepChanged` (the step area choosing the
// side a step slides in from) sees the direction of this move. A write of the same value
// changes nothing and emits nothing.
//
// Main thread only.
class OnboardingState final : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by OnboardingViewModel")
    Q_PROPERTY(int step READ step WRITE setStep NOTIFY stepChanged)
    Q_PROPERTY(bool movingBack READ movingBack NOTIFY stepChanged)
    Q_PROPERTY(PracticeState practiceState READ practiceState WRITE setPracticeState NOTIFY practiceStateChanged)
    Q_PROPERTY(bool isKeyPressed READ isKeyPressed WRITE setKeyPressed NOTIFY isKeyPressedChanged)
    Q_PROPERTY(bool voiceProfileOnly READ voiceProfileOnly CONSTANT)
    Q_PROPERTY(bool skipLogin READ skipLogin CONSTANT)

public:
    enum class PracticeState { Idle, Recording, Processing, Success, Failed };
    Q_ENUM(PracticeState)

    using LoginCallback = std::function<void(const QString &email, const QString &name)>;

    struct Params
    {
        bool voiceProfileOnly = false; // only the voice-profile part: no header, step 7 ends the run
        bool skipLogin = false;        // signed in already: the run starts after the login step
        std::function<void()> onFinish; // the window's finish wrapper
        LoginCallback onLogin;          // the owner's; may be empty
    };

    explicit OnboardingState(Params params, QObject *parent = nullptr);

    int step() const { return step_; }
    void setStep(int step);
    bool movingBack() const { return movingBack_; }
    PracticeState practiceState() const { return practiceState_; }
    void setPracticeState(PracticeState state);
    bool isKeyPressed() const { return isKeyPressed_; }
    void setKeyPressed(bool pressed);
    bool voiceProfileOnly() const { return params_.voiceProfileOnly; }
    bool skipLogin() const { return params_.skipLogin; }

    // The first step of a run: `initialStep` when it is 1 or more, else 1 when the login is
    // skipped, else 0 (written with the rule of `step`).
    void applyInitialStep(int initialStep);
    static int firstStep(int initialStep, bool skipLogin);

    // Ends the run through the owner's finish callback (steps 0, 7 and 11 call it, and Back on
    // step 5 in the voice-profile-only run). The window's wrapper makes later calls harmless.
    Q_INVOKABLE void finish();
    // A successful sign-in: the owner's login callback, when it gave one.
    void login(const QString &email, const QString &name);

signals:
    void stepChanged();
    void practiceStateChanged();
    void isKeyPressedChanged();

private:
    const Params params_;
    int step_ = 0;
    bool movingBack_ = false;
    PracticeState practiceState_ = PracticeState::Idle;
    bool isKeyPressed_ = false;
};
