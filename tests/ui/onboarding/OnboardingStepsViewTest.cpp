// The four steps' QML on the onboarding window, offscreen, over stand-in services: what the
// screens wire to their view models (key events, leaving, buttons), not the models' own rules.
#include "Config.h"
#include "MicModeStepViewModel.h"
#include "Notifications.h"
#include "OnboardingState.h"
#include "Config.h"
#include "NotificationCenter.h"
#include "OnboardingWindowController.h"
#include "PermissionsStepViewModel.h"
#include "PracticeStepViewModel.h"
#include "QmlWarnings.h"
#include "StepFakes.h"
#include "VoiceProfileStepViewModel.h"
#include "WelcomeStepViewModel.h"

#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

class OnboardingStepsViewTest : public ::testing::Test
{
protected:
    void SetUp() override { clearTempWavFiles(); }

    void show(int step, bool voiceProfileOnly = false, bool skipLogin = true)
    {
        OnboardingWindowController::Params params;
        params.services.config = []() -> Config & { return Config::shared(); };
        params.services.post = [](const QString &name) { NotificationCenter::shared().post(name); };
        params.services.keychainLoad = [](const QString &) { return std::optional<QString>(); };
        params.services.keychainSave = [](const QString &, const QString &) {};
        params.services.runInBackground = [](std::function<void()>) {};
        params.primaryScreen = [] { return std::optional<QRect>(QRect(0, 0, 1440, 900)); };
        OnboardingStepPorts &ports = params.services.steps;
        ports.microphonePresence = [this] { return mic.load() ? MicrophonePresence::Present : MicrophonePresence::Absent; };
        ports.accessibilityEnabled = [this] { return ax.load(); };
        ports.practiceSentence = [] { return u"The quick brown fox"_s; };
        ports.makeRecorder = [] { return std::make_shared<FakeStepRecorder>(std::vector<double>{1.0}); };
        ports.transcribe = [](const QString &) -> std::optional<QString> { return u"The quick brown fox"_s; };
        controller = std::make_unique<OnboardingWindowController>(params);
        controller->show(step, voiceProfileOnly, skipLogin, {}, [this] { ++finishes; });
        ASSERT_TRUE(controller->window());
        QTest::qWaitForWindowExposed(controller->window());
        controller->window()->requestActivate();
    }

    template<typename Model>
    Model *model()
    {
        Model *found = nullptr;
        TestEnvironment::waitFor([&] { return (found = controller->window()->findChild<Model *>()) != nullptr; });
        return found;
    }

    void click(const char *name)
    {
        QQuickItem *button = nullptr;
        for (QQuickItem *candidate : controller->window()->findChildren<QQuickItem *>(QLatin1String(name))) {
            if (candidate->isVisible())
                button = candidate;
        }
        ASSERT_TRUE(button) << name;
        QTest::mouseClick(controller->window(), Qt::LeftButton, {},
                          button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
    }

    OnboardingState *state() { return controller->model()->state(); }

    // The item with the keyboard focus, once it is named `name` (null when it never is).
    QQuickItem *focusedOnce(const QString &name)
    {
        QQuickItem *focused = nullptr;
        TestEnvironment::waitFor([&] {
            settleTasks();
            focused = controller->window()->activeFocusItem();
            return focused && focused->objectName() == name && focused->isVisible();
        });
        return focused && focused->objectName() == name ? focused : nullptr;
    }

    static bool inside(QQuickItem *item, const QString &ancestor)
    {
        for (QQuickItem *p = item; p; p = p->parentItem()) {
            if (p->objectName() == ancestor)
                return true;
        }
        return false;
    }

    std::atomic<bool> mic{true}, ax{true};
    std::unique_ptr<OnboardingWindowController> controller;
    int finishes = 0;
};

// Every step arrives with its first control focused, and a control that goes hands the focus
// on: the permissions step's "Turn on" to Continue once it is enabled, the practice step's
// "Skip for now" to Continue after a success.
TEST_F(OnboardingStepsViewTest, TheFocusStartsOnTheFirstControlAndOutlivesAControlThatGoes)
{
    mic = false;
    ax = false;
    show(4);
    QQuickItem *focused = focusedOnce(u"turnOn"_s);
    ASSERT_TRUE(focused);
    EXPECT_TRUE(inside(focused, u"permissionCard0"_s));
    QTest::keyClick(controller->window(), Qt::Key_Tab);
    focused = focusedOnce(u"turnOn"_s);
    ASSERT_TRUE(focused && inside(focused, u"permissionCard1"_s));
    ax = true; // "Turn on" of Accessibility, granted: the button goes
    QTest::keyClick(controller->window(), Qt::Key_Return);
    EXPECT_TRUE(focusedOnce(u"continueButton"_s));

    mic = true;
    ax = true;
    show(6);
    EXPECT_TRUE(focusedOnce(u"skipLink"_s));
    QTest::keyPress(controller->window(), Qt::Key_Control);
    QTest::keyRelease(controller->window(), Qt::Key_Control);
    EXPECT_TRUE(focusedOnce(u"continueButton"_s));

    show(2);
    QQuickItem *language = focusedOnce(u"autoDetectCard"_s);
    EXPECT_TRUE(language);
}

TEST_F(OnboardingStepsViewTest, PracticeHearsTheWindowsKeysAndLeavingTearsDown)
{
    NotificationLog log({Notifications::hotkeyPause, Notifications::hotkeyResume});
    show(6);
    auto *practice = model<PracticeStepViewModel>();
    ASSERT_TRUE(practice);
    EXPECT_EQ(log.posted, QStringList{Notifications::hotkeyPause});

    QTest::keyPress(controller->window(), Qt::Key_Control);
    // Held on its own, the key is a hold once that is confirmed.
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return state()->practiceState() == OnboardingState::PracticeState::Recording; }));
    QTest::keyRelease(controller->window(), Qt::Key_Control);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { settleTasks(); return practice->succeeded(); }));

    // "Continue" leaves for step 7: one resume for this step's pause, then step 7's pause.
    click("continueButton");
    EXPECT_EQ(state()->step(), 7);
    ASSERT_TRUE(model<VoiceProfileStepViewModel>());
    // Step 7 is built between frames, then comes on screen with the keyboard.
    ASSERT_TRUE(TestEnvironment::waitFor([&] {
        QQuickItem *view = controller->window()->findChild<QQuickItem *>(u"onboardingView"_s);
        QQuickItem *shown = view ? view->property("currentStepItem").value<QQuickItem *>() : nullptr;
        return shown && shown->property("page").value<QObject *>() == model<VoiceProfileStepViewModel>();
    }));
    EXPECT_EQ(log.posted, (QStringList{Notifications::hotkeyPause, Notifications::hotkeyResume, Notifications::hotkeyPause}));

    // The header's back control while the key is held: leaving tears the step down at once
    // (its resume), the recording goes, and step 6 pauses again.
    QPointer<VoiceProfileStepViewModel> voice = model<VoiceProfileStepViewModel>();
    QTest::keyPress(controller->window(), Qt::Key_Control);
    EXPECT_TRUE(voice->isRecording());
    state()->setStep(6);
    EXPECT_EQ(log.count(Notifications::hotkeyResume), 2);
    // Step 6 pauses as it appears, once built.
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return log.count(Notifications::hotkeyPause) == 3; }));
    QTest::keyRelease(controller->window(), Qt::Key_Control);
    settleTasks();
    EXPECT_EQ(log.count(Notifications::hotkeyResume), 2);
    EXPECT_EQ(tempWavFiles(), QStringList());
}

TEST_F(OnboardingStepsViewTest, PermissionsPollEndsWithTheStep)
{
    show(4);
    QPointer<PermissionsStepViewModel> permissions = model<PermissionsStepViewModel>();
    ASSERT_TRUE(permissions);
    EXPECT_TRUE(permissions->polling());
    ASSERT_TRUE(TestEnvironment::waitFor([&] { settleTasks(); return permissions->canContinue(); }));
    click("continueButton");
    EXPECT_EQ(state()->step(), 6);
    EXPECT_TRUE(!permissions || !permissions->polling());
}

TEST_F(OnboardingStepsViewTest, MicrophoneSwitchAndContinue)
{
    show(5);
    auto *mic = model<MicModeStepViewModel>();
    ASSERT_TRUE(mic);
    click("externalMicSwitch");
    EXPECT_TRUE(mic->useExternalMic());
    click("continueButton");
    EXPECT_EQ(state()->step(), 6);
    EXPECT_EQ(Config::shared().micMode(), u"airpods"_s);
}

TEST_F(OnboardingStepsViewTest, VoiceProfileOnlyRunEndsWithCancel)
{
    show(7, true);
    auto *voice = model<VoiceProfileStepViewModel>();
    ASSERT_TRUE(voice);
    EXPECT_EQ(voice->skipTitle(), u"Cancel"_s);
    EXPECT_EQ(voice->continueTitle(), u"Done"_s);
    QPointer<OnboardingState> runState = state();
    click("skipLink");
    EXPECT_EQ(finishes, 1);
    EXPECT_TRUE(!runState || runState->step() == 7);
}

// The login illustration and the welcome demonstration draw nothing while their window is
// minimised: their timers stop until it is back.
TEST_F(OnboardingStepsViewTest, AnimationsStopWhileTheWindowIsMinimised)
{
    show(0, false, false);
    QQuickWindow *window = controller->window();
    auto *hero = window->findChild<QQuickItem *>(u"hero"_s);
    ASSERT_TRUE(hero);
    const double start = hero->property("time").toDouble();
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return hero->property("time").toDouble() != start; }));
    window->showMinimized();
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return window->visibility() == QWindow::Minimized; }));
    QTest::qWait(50);
    const double frozen = hero->property("time").toDouble();
    QTest::qWait(250);
    EXPECT_EQ(hero->property("time").toDouble(), frozen);
    window->showNormal();
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return hero->property("time").toDouble() != frozen; }));

    state()->setStep(1);
    auto *welcome = model<WelcomeStepViewModel>();
    ASSERT_TRUE(welcome);
    EXPECT_TRUE(welcome->onScreen());
    window->showMinimized();
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return !welcome->onScreen(); }));
    window->showNormal();
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return welcome->onScreen(); }));
}

// A step going (its bars, lines and cards removed with their models) and the window going: the
// delegates' bindings run with no parent on the way out, and must not fault.
TEST_F(OnboardingStepsViewTest, StepsAndTheWindowGoWithoutQmlWarnings)
{
    const struct { int step; int next; } rows[] = {{0, 2}, {4, 5}, {7, 8}};
    for (const auto &row : rows) {
        QmlWarnings warnings;
        show(row.step);
        QPointer<QQuickItem> shown;
        ASSERT_TRUE(TestEnvironment::waitFor([&] {
            QQuickItem *view = controller->window()->findChild<QQuickItem *>(u"onboardingView"_s);
            shown = view ? view->property("currentStepItem").value<QQuickItem *>() : nullptr;
            return !shown.isNull();
        })) << row.step;
        QTest::qWait(200); // the step's reveals and bars under way
        state()->setStep(row.next);
        EXPECT_TRUE(TestEnvironment::waitFor([&] { return shown.isNull(); })) << row.step;
        controller.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(warnings.lines, QStringList()) << "step " << row.step;
    }
}

} // namespace
