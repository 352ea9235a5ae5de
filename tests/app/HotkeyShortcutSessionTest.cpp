// The program itself with its default hotkey, Left Control, while the user types Control
// shortcuts into another application as people type them (Control down 300 or 450 ms before
// the letter, through the tests' key tool): no start sound on the session's speakers, no pill,
// and the shortcut reaches the field. A real hold still sounds and shows the pill.
#include "Config.h"
#include "FakeHttpServer.h"
#include "PersonKeys.h"
#include "RunningProgram.h"
#include "SessionClipboard.h"
#include "SessionTools.h"
#include "SinkMonitorRecorder.h"
#include "TestEnvironment.h"
#include "TestWindow.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The loudest sample from `from` on.
float peak(const std::vector<float> &samples, std::size_t from = 0)
{
    float loudest = 0;
    for (std::size_t i = from; i < samples.size(); ++i)
        loudest = std::max(loudest, std::abs(samples[i]));
    return loudest;
}

class HotkeyShortcutSessionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ORVELLA_REQUIRE_SESSION_DISPLAY();
        RunningProgram::seedOnboardedGuest();
        Config::shared().setPlaySounds(true);
        Config::shared().setShowOverlay(true);
        Config::shared().saveInBackground();
        Config::shared().flush();
        ASSERT_TRUE(window.start()) << window.error().toStdString();
        ASSERT_NO_FATAL_FAILURE(xclipSet("the user's text"));
    }

    RunningProgram program;
    TestWindow window;
    FakeHttpServer speech;
    FakeHttpServer backend;
};

TEST_F(HotkeyShortcutSessionTest, ShortcutsAtAPersonsPaceLeaveNoTraceAndAHoldStillSounds)
{
    QProcessEnvironment env = RunningProgram::sessionEnvironment(false);
    RunningProgram::pointServicesAt(env, speech, backend);
    env.insert(u"GROQ_API_KEY"_s, u"test-groq-key"_s);
    ASSERT_TRUE(program.start(env));
    ASSERT_TRUE(program.waitForLog(u"[Murmo] Ready.\n"_s)) << program.log().toStdString();
    // A warm microphone: a confirmed hold would sound at once.
    ASSERT_TRUE(program.waitForLog(u"[Murmo] Audio engine prepared"_s)) << program.log().toStdString();
    ASSERT_TRUE(RunningProgram::waitForWindow(u"Orvella"_s)); // no tray here: the main window comes
    ASSERT_TRUE(window.focus(TestWindow::Line)) << window.error().toStdString();
    window.keysSeen();

    // The window manager lists every window it maps on the root window, the pill's too, and
    // xprop prints the list again at each change: nothing of the program may show meanwhile.
    QProcess managed;
    managed.start(u"xprop"_s, {u"-root"_s, u"-spy"_s, u"_NET_CLIENT_LIST"_s});
    ASSERT_TRUE(managed.waitForStarted());
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return managed.canReadLine(); }));
    const QByteArray windowsBefore = managed.readLine();
    SinkMonitorRecorder heard(u"shortcuts"_s);
    ASSERT_TRUE(heard.started());

    const QStringList letters = {u"c"_s, u"v"_s, u"a"_s, u"s"_s, u"z"_s};
    QStringList typed;
    for (const auto lead : {300ms, 450ms}) {
        for (const QString &letter : letters) {
            const int before = program.logCount(u"[Murmo] Chord detected —"_s);
            ASSERT_TRUE(PersonKeys::chord(u"Control_L"_s, letter, lead)) << letter.toStdString();
            ASSERT_TRUE(TestEnvironment::waitFor([&] { return program.logCount(u"[Murmo] Chord detected —"_s) > before; }))
                << letter.toStdString() << " at " << lead.count() << " ms\n" << program.log().toStdString();
            typed << u"Ctrl+"_s + letter.toUpper();
        }
    }
    // A start sound would have come 0.6 s after the last press: it would be in the recording.
    ASSERT_TRUE(heard.recordFor(1.5));
    const std::vector<float> duringShortcuts = heard.samples();
    QByteArrayList listedDuringShortcuts;
    while (managed.canReadLine())
        listedDuringShortcuts << managed.readLine();

    EXPECT_LT(peak(duringShortcuts), 0.002f) << "a sound played during the shortcuts";
    EXPECT_EQ(program.logCount(u"[Murmo] Chord detected — cancelling recording silently"_s), 10) << program.log().toStdString();
    EXPECT_EQ(program.logCount(u"after its start was shown"_s), 0) << program.log().toStdString();
    QStringList changes;
    for (const QByteArray &windows : listedDuringShortcuts)
        if (windows != windowsBefore)
            changes << QString::fromUtf8(windows.trimmed());
    EXPECT_TRUE(changes.isEmpty()) << "windows came or went during the shortcuts, after "
                                   << windowsBefore.trimmed().toStdString() << ":\n" << changes.join(u'\n').toStdString();
    QStringList seen;
    EXPECT_TRUE(TestEnvironment::waitFor([&] {
        seen += window.keysSeen();
        return seen.size() >= typed.size();
    }));
    EXPECT_EQ(seen, typed) << "every shortcut reaches the field";

    // A real hold: the start sound on the speakers and the pill, while the key is still down.
    ASSERT_TRUE(PersonKeys::down(u"Control_L"_s));
    const bool pill = RunningProgram::waitForWindow(u"Orvella pill"_s, 30s);
    const bool sounded = heard.recordFor(1.0) && peak(heard.samples(), duringShortcuts.size()) > 0.02f;
    ASSERT_TRUE(PersonKeys::up(u"Control_L"_s));
    EXPECT_TRUE(pill) << program.log().toStdString();
    EXPECT_TRUE(sounded) << "no start sound for a hold";

    // The pill was listed as it showed: a window shown during the shortcuts would have been.
    bool listed = false;
    TestEnvironment::waitFor([&] {
        while (!listed && managed.canReadLine())
            listed = managed.readLine() != windowsBefore;
        return listed;
    });
    EXPECT_TRUE(listed);
    managed.kill();
    managed.waitForFinished();
    heard.stop();
    EXPECT_TRUE(program.stop());
}

} // namespace
