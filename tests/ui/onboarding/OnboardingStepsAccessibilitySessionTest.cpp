// The four steps heard through AT-SPI, as a screen reader reads them on the session's bus: the
// permission cards named with their state, Continue with its enabled state, the microphone
// switch, "Skip for now", and the voice ring as a progress bar named with its value (Qt Quick
// gives a plain item no value interface, so the kit's ring says its value in its name).
#include "MicModeStepViewModel.h"
#include "Config.h"
#include "NotificationCenter.h"
#include "OnboardingWindowController.h"
#include "PermissionsStepViewModel.h"
#include "StepFakes.h"
#include "TestEnvironment.h"
#include "VoiceProfileStepViewModel.h"

#include <QGuiApplication>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString defaultStates = u"checked,enabled,focusable,focused"_s;

QStringList accessibleTree(const QString &needle, const QString &states = defaultStates)
{
    QProcess dump;
    dump.start(u"/usr/bin/python3"_s, {QStringLiteral(ORVELLA_ATSPI_STEPS), QCoreApplication::applicationName(), needle, u"--states"_s, states, u"--value"_s, u"number"_s});
    TestEnvironment::waitFor([&] { return dump.state() == QProcess::NotRunning; }, 40s);
    const QString out = QString::fromUtf8(dump.readAllStandardOutput());
    EXPECT_EQ(dump.exitCode(), 0) << qPrintable(out) << qPrintable(QString::fromUtf8(dump.readAllStandardError()));
    return out.split(u'\n', Qt::SkipEmptyParts);
}

// Waits until the tree holds `line` exactly.
bool treeShows(const QString &needle, const QString &line, QStringList *tree, const QString &states = defaultStates)
{
    return TestEnvironment::waitFor([&] {
        *tree = accessibleTree(needle, states);
        return tree->contains(line);
    }, 20s);
}

class OnboardingStepsAccessibility : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ORVELLA_REQUIRE_SESSION();
        ASSERT_EQ(QGuiApplication::platformName(), u"xcb"_s) << "run through CTest";
    }

    void show(int step)
    {
        OnboardingWindowController::Params params;
        params.services.config = []() -> Config & { return Config::shared(); };
        params.services.post = [](const QString &name) { NotificationCenter::shared().post(name); };
        OnboardingStepPorts &ports = params.services.steps;
        ports.microphonePresence = [this] { return mic.load() ? MicrophonePresence::Present : MicrophonePresence::Absent; };
        ports.accessibilityEnabled = [this] { return ax.load(); };
        ports.makeRecorder = [this] {
            auto recorder = std::make_shared<FakeStepRecorder>(std::vector<double>{1.0});
            recorder->rms = 0.5f;
            recorders.push_back(recorder);
            return recorder;
        };
        controller = std::make_unique<OnboardingWindowController>(params);
        controller->show(step, false, true, {}, [] {});
        ASSERT_TRUE(controller->window() && QTest::qWaitForWindowExposed(controller->window()));
        controller->window()->requestActivate();
    }

    std::atomic<bool> mic{false}, ax{false};
    std::vector<std::shared_ptr<FakeStepRecorder>> recorders;
    std::unique_ptr<OnboardingWindowController> controller;
};

TEST_F(OnboardingStepsAccessibility, PermissionCardsAndContinue)
{
    mic = true;
    show(4);
    QStringList tree;
    EXPECT_TRUE(treeShows(u"Microphone, on"_s, u"panel|Microphone, on|enabled|"_s, &tree)) << qPrintable(tree.join(u'\n'));
    EXPECT_TRUE(tree.contains(u"panel|Accessibility, off|enabled|"_s)) << qPrintable(tree.join(u'\n'));
    // The step arrives with its first control focused.
    EXPECT_TRUE(tree.contains(u"push button|Turn on Accessibility|enabled,focusable,focused|"_s)) << qPrintable(tree.join(u'\n'));
    EXPECT_TRUE(tree.contains(u"push button|Turn on Accessibility to continue||"_s)) << qPrintable(tree.join(u'\n'));
    EXPECT_FALSE(tree.contains(u"push button|Turn on Microphone||"_s)) << "a granted card's hidden button is heard";
    // A screen reader says "dimmed" for a button that is neither enabled nor sensitive.
    const QString enabledStates = u"enabled,sensitive"_s;
    EXPECT_TRUE(treeShows(u"Turn on Accessibility to continue"_s, u"push button|Turn on Accessibility to continue||"_s, &tree, enabledStates))
        << qPrintable(tree.join(u'\n'));
    EXPECT_TRUE(tree.contains(u"push button|Turn on Accessibility|enabled,sensitive|"_s)) << qPrintable(tree.join(u'\n'));

    ax = true;
    // The focused "Turn on" goes: the focus moves on to Continue.
    EXPECT_TRUE(treeShows(u"Continue"_s, u"push button|Continue|enabled,focusable,focused|"_s, &tree)) << qPrintable(tree.join(u'\n'));
    // The card's name and the button's state are separate updates on the bus.
    EXPECT_TRUE(treeShows(u"Continue"_s, u"panel|Accessibility, on|enabled|"_s, &tree)) << qPrintable(tree.join(u'\n'));
    EXPECT_TRUE(treeShows(u"Continue"_s, u"push button|Continue|enabled,sensitive|"_s, &tree, enabledStates))
        << qPrintable(tree.join(u'\n'));
}

TEST_F(OnboardingStepsAccessibility, MicrophoneSwitch)
{
    show(5);
    const QString name = u"I use a headset or external mic"_s;
    QStringList tree;
    EXPECT_TRUE(treeShows(name, u"check box|"_s + name + u"|enabled,focusable|"_s, &tree)) << qPrintable(tree.join(u'\n'));
    auto *model = controller->window()->findChild<MicModeStepViewModel *>();
    ASSERT_TRUE(model);
    model->setUseExternalMic(true);
    EXPECT_TRUE(treeShows(name, u"check box|"_s + name + u"|checked,enabled,focusable|"_s, &tree)) << qPrintable(tree.join(u'\n'));
    // The keyboard reaches it: Tab moves the focus onto it, Space flips it back.
    QQuickWindow *window = controller->window();
    for (int i = 0; i < 6 && !(window->activeFocusItem() && window->activeFocusItem()->objectName() == u"externalMicSwitch"_s); ++i)
        QTest::keyClick(window, Qt::Key_Tab);
    ASSERT_TRUE(window->activeFocusItem() && window->activeFocusItem()->objectName() == u"externalMicSwitch"_s);
    QTest::keyClick(window, Qt::Key_Space);
    EXPECT_FALSE(model->useExternalMic());
}

TEST_F(OnboardingStepsAccessibility, VoiceRingSkipAndDisabledContinue)
{
    show(7);
    QStringList tree;
    EXPECT_TRUE(treeShows(u"Skip for now"_s, u"link|Skip for now|enabled,focusable,focused|"_s, &tree)) << qPrintable(tree.join(u'\n'));
    EXPECT_TRUE(tree.contains(u"push button|Continue||"_s)) << qPrintable(tree.join(u'\n'));
    EXPECT_TRUE(tree.contains(u"progress bar|0%|enabled|"_s)) << qPrintable(tree.join(u'\n'));
    EXPECT_TRUE(tree.contains(u"label|Hold control to start|enabled,focusable|"_s)) << qPrintable(tree.join(u'\n'));

    // 4 s of speech: the ring reads 40.
    auto *model = controller->window()->findChild<VoiceProfileStepViewModel *>();
    ASSERT_TRUE(model);
    model->keyEvent(Qt::Key_Control, 37, true, false);
    for (int i = 0; i < 120; ++i)
        model->tick();
    recorders.back()->rms = 0;
    model->keyEvent(Qt::Key_Control, 37, false, false);
    EXPECT_TRUE(treeShows(u"Need a little more"_s, u"progress bar|40%|enabled|"_s, &tree)) << qPrintable(tree.join(u'\n'));
    EXPECT_TRUE(tree.contains(u"label|Hold control and keep reading|enabled,focusable|"_s)) << qPrintable(tree.join(u'\n'));
}

} // namespace
