// The permissions step on the session's real services: the Accessibility card follows the
// desktop's accessibility switch, and the microphone card follows the sound server.
#include "MicrophoneError.h"
#include "PermissionsStepViewModel.h"
#include "RecordedProcess.h"
#include "StepSession.h"
#include "StepTexts.h"

#include <csignal>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// From another process, as a desktop's accessibility setting does it.
bool setAccessibilitySwitch(bool on)
{
    return runTool(u"dbus-send"_s, {u"--session"_s, u"--print-reply"_s, u"--dest=org.a11y.Bus"_s, u"/org/a11y/bus"_s,
                                    u"org.freedesktop.DBus.Properties.Set"_s, u"string:org.a11y.Status"_s,
                                    u"string:IsEnabled"_s, on ? u"variant:boolean:true"_s : u"variant:boolean:false"_s});
}

TEST(OnboardingPermissionsSession, CardsFollowTheAccessibilitySwitchAndTheSoundServer)
{
    ORVELLA_REQUIRE_SESSION();
    ASSERT_EQ(QGuiApplication::platformName(), u"xcb"_s) << "run through CTest";
    ASSERT_TRUE(setAccessibilitySwitch(false));
    // Only the monitor of the session's sink as the default source: no microphone yet.
    ASSERT_TRUE(runTool(u"pactl"_s, {u"set-default-source"_s, u"orvella_sink.monitor"_s}));

    auto controller = showOnboardingAt(4);
    auto *model = stepModel<PermissionsStepViewModel>(*controller);
    ASSERT_TRUE(model);
    PermissionListModel *cards = model->cards();
    auto micNote = [cards] { return cards->data(cards->index(0), PermissionListModel::NoteRole).toString(); };
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return micNote() == StepTexts::noMicrophoneYet; }));
    EXPECT_FALSE(model->micGranted());

    // A microphone appears (a real input becomes the default): the card turns "On" by itself.
    ASSERT_TRUE(runTool(u"pactl"_s, {u"set-default-source"_s, u"orvella_source"_s}));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return model->micGranted(); }));
    EXPECT_EQ(micNote(), QString());
    EXPECT_FALSE(model->accessibilityGranted());
    EXPECT_FALSE(model->canContinue());

    // Switched on elsewhere: the next read (every second) shows it.
    ASSERT_TRUE(setAccessibilitySwitch(true));
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return model->accessibilityGranted(); }));
    EXPECT_TRUE(model->canContinue());

    // Off again, then "Turn on" switches it on itself.
    ASSERT_TRUE(setAccessibilitySwitch(false));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return !model->accessibilityGranted(); }));
    model->turnOn(PermissionListModel::AccessibilityRow);
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return model->accessibilityGranted(); }));

    // The sound server goes away (this session's own, which refuses `pactl exit`):
    const std::optional<RecordedProcess> server = RecordedProcess::sessionSoundServer();
    ASSERT_TRUE(server) << "no sound server named in the session's folder";
    ASSERT_TRUE(server->signal(SIGTERM));
    // the microphone card turns back and says the server is not answering (not that there is no
    // microphone); the user can still go on.
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return !model->micGranted(); }));
    EXPECT_EQ(micNote(), soundServerSilentText());
    EXPECT_TRUE(model->canContinue());
    EXPECT_EQ(model->continueTitle(), StepTexts::continueWithoutMicrophone);
}

} // namespace
