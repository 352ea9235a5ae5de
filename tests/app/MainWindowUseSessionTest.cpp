// The main window in the running program, used as a user uses it: "Sign out" in Settings →
// Account hands over to the onboarding window at its first step with the program still
// running, the sign-in window opens in the middle of the screen, and a settings file reset at
// start is told of in the window where no notification server takes the notice.
#include "DataFolder.h"
#include "FakeHttpServer.h"
#include "KeychainHelper.h"
#include "PersonKeys.h"
#include "RunningProgram.h"
#include "SessionTools.h"
#include "TestEnvironment.h"

#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

void storeSecret(const QString &key, const QString &value)
{
    QProcess tool;
    tool.start(u"secret-tool"_s, {u"store"_s, u"--label=Orvella test"_s, u"service"_s, KeychainHelper::service,
                                  u"account"_s, key});
    tool.write(value.toUtf8());
    tool.closeWriteChannel();
    ASSERT_TRUE(tool.waitForFinished(10'000));
    ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
}

int intAfter(const QString &text, const QString &label)
{
    const QRegularExpression pattern(QRegularExpression::escape(label) + u"\\s*(-?\\d+)"_s);
    const QRegularExpressionMatch match = pattern.match(text);
    return match.hasMatch() ? match.captured(1).toInt() : -99999;
}

class MainWindowUseSessionTest : public ::testing::Test
{
protected:
    void SetUp() override { ORVELLA_REQUIRE_SESSION_DISPLAY(); }

    // The program with every service it could reach pointed at this test's fake.
    void start()
    {
        QProcessEnvironment env = RunningProgram::sessionEnvironment();
        RunningProgram::pointServicesAt(env, backend, backend);
        for (const char *name : {"ORVELLA_GOOGLE_AUTH_URL", "ORVELLA_GOOGLE_TOKEN_URL", "ORVELLA_GOOGLE_USERINFO_URL",
                                 "ORVELLA_APPLE_AUTH_URL"})
            env.insert(QString::fromLatin1(name), QString::fromStdString(backend.origin()));
        ASSERT_TRUE(program.start(env));
        ASSERT_TRUE(program.waitForLog(u"[Murmo] Ready.\n"_s)) << qPrintable(program.log());
        ASSERT_TRUE(RunningProgram::waitForWindow(u"Orvella"_s)) << qPrintable(program.log());
    }

    // Signed in with Google, onboarding done: no tray on the session, so the main window opens.
    static void seedSignedInUser()
    {
        for (const char *marker : {".onboarded", ".renamed_to_orv_v1"})
            TestEnvironment::writeFile(DataFolder::filePath(QString::fromLatin1(marker)), "1");
        ASSERT_NO_FATAL_FAILURE(storeSecret(u"google_refresh_token"_s, u"rt-signed-in"_s));
        ASSERT_NO_FATAL_FAILURE(storeSecret(u"google_user_name"_s, u"Robin Vale"_s));
    }

    FakeHttpServer backend;
    RunningProgram program;
};

TEST_F(MainWindowUseSessionTest, SignOutPressedInTheAccountSectionOpensOnboardingAtItsFirstStep)
{
    ASSERT_NO_FATAL_FAILURE(seedSignedInUser());
    ASSERT_NO_FATAL_FAILURE(start());

    QString error;
    ASSERT_TRUE(RunningProgram::press({u"Settings"_s, u"Account"_s}, &error)) << qPrintable(error);
    QList<RunningProgram::Element> tree;
    ASSERT_TRUE(TestEnvironment::waitFor([&] {
        tree = RunningProgram::tree(u"Robin Vale"_s);
        return RunningProgram::find(tree, {}, u"Sign out"_s) != nullptr;
    })) << qPrintable(RunningProgram::describe(tree));
    ASSERT_TRUE(RunningProgram::press({u"Sign out"_s}, &error)) << qPrintable(error);

    // The onboarding window at its first step, the main window gone, the program running on.
    EXPECT_TRUE(TestEnvironment::waitFor([&] {
        tree = RunningProgram::tree(u"Welcome to Orvella"_s);
        return RunningProgram::find(tree, u"heading"_s, u"Welcome to Orvella"_s) != nullptr || !program.running();
    }, 60s));
    ASSERT_TRUE(program.running()) << "the program ended at the sign-out\n" << qPrintable(program.log());
    EXPECT_TRUE(RunningProgram::find(tree, u"heading"_s, u"Welcome to Orvella"_s))
        << qPrintable(RunningProgram::describe(tree));
    EXPECT_TRUE(RunningProgram::find(tree, u"push button"_s, u"Sign in with Apple"_s))
        << qPrintable(RunningProgram::describe(tree));
    EXPECT_FALSE(RunningProgram::find(tree, {}, u"Sign out"_s)) << qPrintable(RunningProgram::describe(tree));
    EXPECT_EQ(TestEnvironment::runProgram(u"secret-tool"_s, {u"lookup"_s, u"service"_s, KeychainHelper::service,
                                                            u"account"_s, u"google_refresh_token"_s}),
              QString());
    EXPECT_TRUE(program.stop()) << qPrintable(program.log());
}

// Whether the program has a stream recording from the sound server (pactl's source outputs of
// its process).
bool recordsFromTheServer(qint64 pid)
{
    const QString outputs = TestEnvironment::runProgram(u"pactl"_s, {u"list"_s, u"source-outputs"_s});
    return outputs.contains(u"application.process.id = \"%1\""_s.arg(pid));
}

// "Sign out" while the hotkey is held: the recording ends first, its audio kept and sent
// nowhere, the microphone closed and the pill gone; the onboarding comes up with nothing
// recording behind it, and the key's release does nothing.
TEST_F(MainWindowUseSessionTest, SignOutDuringARecordingEndsItAndClosesTheMicrophone)
{
    ASSERT_NO_FATAL_FAILURE(seedSignedInUser());
    ASSERT_NO_FATAL_FAILURE(start());
    QString error;
    ASSERT_TRUE(RunningProgram::press({u"Settings"_s, u"Account"_s}, &error)) << qPrintable(error);
    ASSERT_TRUE(TestEnvironment::waitFor([&] {
        return RunningProgram::find(RunningProgram::tree(u"Robin Vale"_s), {}, u"Sign out"_s) != nullptr;
    }));

    ASSERT_TRUE(PersonKeys::down(u"Control_L"_s));
    const bool recording = program.waitForLog(u"[Murmo] Recording at"_s);
    const bool pressed = recording && RunningProgram::press({u"Sign out"_s}, &error);
    const bool ended = pressed && program.waitForLog(u"[Murmo] Signing out during a recording — keeping its audio in failed_recordings"_s);
    const bool closed = ended && TestEnvironment::waitFor([&] { return !recordsFromTheServer(program.pid()); });
    ASSERT_TRUE(PersonKeys::up(u"Control_L"_s));
    ASSERT_TRUE(recording) << qPrintable(program.log());
    ASSERT_TRUE(pressed) << qPrintable(error);
    EXPECT_TRUE(ended) << qPrintable(program.log());
    EXPECT_TRUE(closed) << "the microphone is still recording\n" << qPrintable(program.log());
    EXPECT_TRUE(program.log().contains(u"engine stopped, microphone released"_s)) << qPrintable(program.log());
    EXPECT_TRUE(RunningProgram::waitForNoWindow(u"Orvella pill"_s)) << "the pill is gone";
    // The onboarding took over, and the release of the key started nothing behind it.
    EXPECT_TRUE(TestEnvironment::waitFor([&] {
        return RunningProgram::find(RunningProgram::tree(u"Welcome to Orvella"_s), u"heading"_s, u"Welcome to Orvella"_s);
    }));
    EXPECT_FALSE(program.log().contains(u"[Murmo] Transcribing chunk"_s)) << qPrintable(program.log());
    EXPECT_FALSE(recordsFromTheServer(program.pid()));
    EXPECT_TRUE(backend.requests("POST", "/openai/v1/audio/transcriptions").empty()) << "nothing was sent";
    EXPECT_TRUE(program.stop()) << qPrintable(program.log());
}

TEST_F(MainWindowUseSessionTest, TheSignInWindowOpensInTheMiddleOfTheScreen)
{
    RunningProgram::seedOnboardedGuest();
    ASSERT_NO_FATAL_FAILURE(start());

    QString error;
    ASSERT_TRUE(RunningProgram::press({u"Sign in"_s}, &error)) << qPrintable(error);
    ASSERT_TRUE(RunningProgram::waitForWindow(u"Sign in"_s)) << qPrintable(program.log());
    const QString id = RunningProgram::visibleWindows(u"Sign in"_s).value(0);
    // Where windows may go: the screen less the panels, as the window manager reports it.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const int x = area.x() + (area.width() - 380) / 2, y = area.y() + (area.height() - 400) / 2;
    QString info;
    // The window manager may place the window a moment after it maps.
    EXPECT_TRUE(TestEnvironment::waitFor([&] {
        info = TestEnvironment::runProgram(u"xwininfo"_s, {u"-id"_s, id});
        return std::abs(intAfter(info, u"Absolute upper-left X:"_s) - x) <= 1
            && std::abs(intAfter(info, u"Absolute upper-left Y:"_s) - y) <= 1;
    })) << "expected " << x << "," << y << "\n" << qPrintable(info);
    EXPECT_EQ(intAfter(info, u"Width:"_s), 380) << qPrintable(info);
    EXPECT_EQ(intAfter(info, u"Height:"_s), 400) << qPrintable(info);
    EXPECT_TRUE(program.stop()) << qPrintable(program.log());
}

TEST_F(MainWindowUseSessionTest, ASettingsFileResetWithoutANotificationServerIsToldInTheWindow)
{
    RunningProgram::seedOnboardedGuest();
    TestEnvironment::writeFile(DataFolder::filePath(u"config.json"_s), "{\"playSounds\": tru");
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(program.waitForLog(u"no notification server took the notice"_s)) << qPrintable(program.log());

    const QString summary = u"Your settings were reset"_s;
    QList<RunningProgram::Element> tree;
    EXPECT_TRUE(TestEnvironment::waitFor([&] {
        tree = RunningProgram::tree(summary);
        const RunningProgram::Element *shown = RunningProgram::find(tree, u"label"_s, summary);
        return shown && shown->has(u"showing"_s);
    })) << qPrintable(RunningProgram::describe(tree));
    EXPECT_TRUE(std::any_of(tree.begin(), tree.end(), [](const RunningProgram::Element &e) {
        return e.role == u"label"_s && e.name.contains(u"~/.murmo/config.json.bad"_s);
    })) << qPrintable(RunningProgram::describe(tree));

    // Closed by the user, it stays closed.
    QString error;
    ASSERT_TRUE(RunningProgram::press({u"OK"_s}, &error)) << qPrintable(error);
    EXPECT_TRUE(TestEnvironment::waitFor([&] {
        tree = RunningProgram::tree(u"Home"_s);
        return !tree.isEmpty() && !RunningProgram::find(tree, u"label"_s, summary);
    })) << qPrintable(RunningProgram::describe(tree));
    EXPECT_TRUE(program.stop()) << qPrintable(program.log());
}

} // namespace
