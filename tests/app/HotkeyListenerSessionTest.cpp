// The hotkey listener on the real X server of the test session: the user's keys (sent with
// xdotool) reach it, the program's own XTest keys do not; the user's pointer buttons make a
// chord only at the start of a hold.
#include "HotkeyListener.h"
#include "LogTail.h"
#include "PersonKeys.h"
#include "SessionTools.h"
#include "TestEnvironment.h"
#include "XInputKeys.h"
#include "XTestKeys.h"

#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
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

// Each hotkey of the picker held with pointer buttons, as the X server times them: a click or a
// notch within a moment of the press, and the hotkey pressed during a drag (a button held from
// before the press, let go during the hold), are chords; a click or a notch once the hold has
// shown itself is not. The first drag is under way before the listener starts: the server's
// answer at the start knows the button, and the chord comes at the press.
TEST(HotkeyListenerSessionTest, PointerButtonsMakeAChordOnlyAtTheStartOfAHold)
{
    ORVELLA_REQUIRE_SESSION();
    OneDesktop desktop; // Right Alt with the wheel changes no desktop
    ASSERT_TRUE(desktop.done());
    struct Hotkey {
        const char *name;
        QString key;
    };
    const Hotkey hotkeys[] = {{"ctrl_l", u"Control_L"_s}, {"option_r", u"Alt_R"_s}, {"shift_l", u"Shift_L"_s},
                              {"cmd_l", u"Super_L"_s}};
    // Steps of orvella-person-keys; K is the hotkey. Away from the desktop's corner and menus.
    const struct {
        const char *name;
        QStringList steps;
        const char *calls;
    } holds[] = {
        {"a click within a moment", {u"down"_s, u"K"_s, u"wait"_s, u"200"_s, u"click"_s, u"1"_s, u"up"_s, u"K"_s},
         "press chord"},
        {"a notch within a moment", {u"down"_s, u"K"_s, u"wait"_s, u"200"_s, u"wheel"_s, u"5"_s, u"up"_s, u"K"_s},
         "press chord"},
        {"a click late in the hold", {u"down"_s, u"K"_s, u"wait"_s, u"900"_s, u"click"_s, u"1"_s, u"up"_s, u"K"_s},
         "press release"},
        {"notches late in the hold",
         {u"down"_s, u"K"_s, u"wait"_s, u"900"_s, u"wheel"_s, u"5"_s, u"wheel"_s, u"4"_s, u"up"_s, u"K"_s},
         "press release"},
        {"the hotkey pressed during a drag",
         {u"button-down"_s, u"1"_s, u"glide"_s, u"700"_s, u"420"_s, u"down"_s, u"K"_s, u"glide"_s, u"760"_s, u"420"_s,
          u"wait"_s, u"900"_s, u"button-up"_s, u"1"_s, u"wait"_s, u"300"_s, u"up"_s, u"K"_s},
         "press chord"},
    };
    LogTail log;
    for (const Hotkey &hotkey : hotkeys) {
        // A drag under way as the listener starts.
        ASSERT_TRUE(PersonKeys::run({u"move"_s, u"640"_s, u"400"_s, u"button-down"_s, u"1"_s}));
        HotkeyListener listener(QString::fromLatin1(hotkey.name));
        QStringList calls;
        record(listener, calls);
        listener.start();
        ASSERT_TRUE(PersonKeys::run({u"glide"_s, u"700"_s, u"420"_s, u"down"_s, hotkey.key, u"wait"_s, u"300"_s,
                                     u"button-up"_s, u"1"_s, u"wait"_s, u"300"_s, u"up"_s, hotkey.key}));
        EXPECT_TRUE(TestEnvironment::waitFor([&] { return calls.size() >= 2; }));
        EXPECT_EQ(calls.join(u' ').toStdString(), "press chord") << hotkey.name << ": a drag begun before the start";
        for (const auto &hold : holds) {
            calls.clear();
            QStringList steps{u"move"_s, u"640"_s, u"400"_s};
            for (const QString &step : hold.steps)
                steps << (step == u"K" ? hotkey.key : step);
            ASSERT_TRUE(PersonKeys::run(steps));
            const int expected = int(QString::fromLatin1(hold.calls).count(u' ')) + 1;
            EXPECT_TRUE(TestEnvironment::waitFor([&] { return calls.size() >= expected; }));
            EXPECT_EQ(calls.join(u' ').toStdString(), hold.calls) << hotkey.name << ": " << hold.name;
        }
    }
    EXPECT_EQ(log.count(u"(hotkey pressed while pointer button 1 was down)"_s), 8) << log.text().toStdString();
}
