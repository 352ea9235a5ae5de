// The hotkey listener on the real X server of the test session: the user's keys (sent with
// xdotool) reach it, the program's own XTest keys do not.
#include "HotkeyListener.h"
#include "LogTail.h"
#include "TestEnvironment.h"
#include "XInputKeys.h"
#include "XTestKeys.h"

#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

using namespace XKeysym;

namespace {

void record(HotkeyListener &listener, QStringList &calls)
{
    listener.onPress = [&] { calls << QStringLiteral("press"); };
    listener.onRelease = [&] { calls << QStringLiteral("release"); };
    listener.onCommandActivated = [&] { calls << QStringLiteral("command"); };
    listener.onCommandRelease = [&] { calls << QStringLiteral("commandRelease"); };
    listener.onChordDetected = [&] { calls << QStringLiteral("chord"); };
}

} // namespace

namespace {

bool xdotool(const QStringList &arguments)
{
    return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
}

} // namespace

TEST(HotkeyListenerSessionTest, HearsTheUsersKeysButNotOurOwn)
{
    ORVELLA_REQUIRE_SESSION();
    LogTail log;
    HotkeyListener listener(QStringLiteral("ctrl_l"));
    QStringList calls;
    record(listener, calls);
    listener.start();
    listener.start(); // a second start changes nothing
    ASSERT_TRUE(listener.isRunning());
    EXPECT_EQ(log.count(QStringLiteral("[Murmo] Hotkey monitors registered: global=true, local=true, eventTap=true\n")), 1);

    // Our own Ctrl+A, then the user's hold with Space: only the user's keys count.
    ASSERT_TRUE(XTestKeys::sendChord({ControlL}, A));
    ASSERT_TRUE(xdotool({QStringLiteral("keydown"), QStringLiteral("Control_L")}));
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("space")}));
    ASSERT_TRUE(xdotool({QStringLiteral("keyup"), QStringLiteral("Control_L")}));
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return calls.size() >= 3; }));
    EXPECT_EQ(calls.join(u' '), QStringLiteral("press command commandRelease"));

    // Our own chord while the user holds the hotkey leaves the hold alone.
    calls.clear();
    ASSERT_TRUE(xdotool({QStringLiteral("keydown"), QStringLiteral("Control_L")}));
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return calls.size() == 1; }));
    ASSERT_TRUE(XTestKeys::sendChord({ControlL}, C));
    ASSERT_TRUE(xdotool({QStringLiteral("keyup"), QStringLiteral("Control_L")}));
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return calls.size() >= 2; }));
    EXPECT_EQ(calls.join(u' '), QStringLiteral("press release"));

    listener.stop();
    EXPECT_FALSE(listener.isRunning());
    calls.clear();
    ASSERT_TRUE(xdotool({QStringLiteral("keydown"), QStringLiteral("Control_L")}));
    ASSERT_TRUE(xdotool({QStringLiteral("keyup"), QStringLiteral("Control_L")}));
    TestEnvironment::waitFor([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_TRUE(calls.isEmpty()) << calls.join(u' ').toStdString();

    // Started again, it hears the next hold.
    listener.start();
    ASSERT_TRUE(xdotool({QStringLiteral("keydown"), QStringLiteral("Control_L")}));
    ASSERT_TRUE(xdotool({QStringLiteral("keyup"), QStringLiteral("Control_L")}));
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return calls.size() >= 2; }));
    EXPECT_EQ(calls.join(u' '), QStringLiteral("press release"));
}
