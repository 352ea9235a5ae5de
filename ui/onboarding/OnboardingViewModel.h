#pragma once

#include "OnboardingServices.h"
#include "OnboardingState.h"
#include "OnboardingSteps.h"
#include "PageKeeper.h"

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <mutex>

// What OnboardingView.qml binds: the run's state, the progress header of the current step, the
// QML file of the current step and its view model (see OnboardingSteps.h for
// how a step is hosted). Reports every step the run reaches to the backend, once per process
// (trackOnboardingStep). Main thread only.
class OnboardingViewModel final : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by OnboardingWindowController")
    Q_PROPERTY(OnboardingState *state READ state CONSTANT)
    Q_PROPERTY(bool headerVisible READ headerVisible NOTIFY stepChanged)
    Q_PROPERTY(int dotIndex READ dotIndex NOTIFY stepChanged)
    Q_PROPERTY(int dotCount READ dotCount CONSTANT)
    Q_PROPERTY(int backTarget READ backTarget NOTIFY stepChanged)
    Q_PROPERTY(QUrl stepUrl READ stepUrl NOTIFY stepChanged)
    Q_PROPERTY(QObject *stepPage READ stepPage NOTIFY stepChanged)
    Q_PROPERTY(bool roundedCorners READ roundedCorners CONSTANT)

public:
    struct Params
    {
        OnboardingState::Params state;
        OnboardingServices services;
        // The window is see-through outside its rounded corners (a compositor runs); otherwise
        // the corners are drawn in the backdrop's colour.
        bool roundedCorners = false;
    };

    explicit OnboardingViewModel(Params params, QObject *parent = nullptr);
    ~OnboardingViewModel() override;

    OnboardingState *state() const { return state_; }
    bool headerVisible() const;
    int dotIndex() const;
    int dotCount() const;
    int backTarget() const;
    QUrl stepUrl() const;
    bool roundedCorners() const { return roundedCorners_; }
    const OnboardingServices &services() const { return services_; }

    // The run comes on screen: applies its first step and reports it.
    void start(int initialStep);

    // The header's back button: to the current step's back target (with the rule of `step`).
    Q_INVOKABLE void goBack();
    // The QML files of the next steps the run can move on to (up to `stepsAhead`), nearest
    // first: the view loads them ahead while the user rests on the current step. A few at a
    // time, so that the main thread's share of the loads (some 5-20 ms each) is spread over the
    // rests instead of taking the first step's animation.
    static constexpr int stepsAhead = 2;
    Q_INVOKABLE QList<QUrl> stepUrlsAhead() const;
    // Lays out the text samples of those steps (OnboardingTextSample) on the task pool, then
    // lays them out and draws them off screen on the main thread, one per pass of the event
    // loop, so that their fonts are open before a first visit. Each step's samples once per
    // window.
    Q_INVOKABLE void warmUpTextAhead();
    // Stops a warm-up still running on the pool and waits for the text it is laying out:
    // fonts need the application, so none may be in use off the main thread once it goes.
    // Called on the application's quit and by the destructor.
    void stopTextWarmUp();
    // The current step's view model, made by its factory on first read after the step changed
    // (null for a step without one). Until a step item takes it (keepStepPageWith) the model is
    // this object's and goes when the step changes again.
    QObject *stepPage();
    // The current step's view model goes with `item` (the step's holder), after its leaving
    // fade; called as the item is made.
    Q_INVOKABLE void keepStepPageWith(QObject *item);

signals:
    void stepChanged();

private:
    void track(int step);
    void warmUpNextText();

    // Shared with the warm-up task: it lays each text out under the lock, and stops once
    // `stopped` is set.
    struct WarmUpGuard
    {
        std::mutex lock;
        bool stopped = false;
    };

    const OnboardingServices services_;
    const std::shared_ptr<WarmUpGuard> warmUpGuard_ = std::make_shared<WarmUpGuard>();
    const bool roundedCorners_;
    OnboardingState *state_;
    QList<OnboardingTextSample> textQueue_;
    QList<int> textQueuedSteps_;
    PageKeeper<OnboardingStep> steps_;
};
