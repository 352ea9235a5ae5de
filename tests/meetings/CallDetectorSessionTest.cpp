// The call detector on the session's sound server and X display: programs named as call
// applications that record and play, and a browser window with a Meet title. The clock is the
// detector's own (injected), so a call is confirmed and ended without waiting it out.
#include "AtspiWindowTitles.h"
#include "CallDetector.h"
#include "SystemCallEvidence.h"
#include "TestEnvironment.h"
#include "RealSoundServer.h"
#include "TestWindow.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// paplay or parec with the sound server told that the program is `binary`.
std::unique_ptr<QProcess> startNamed(const QString &program, const QString &binary, const QStringList &arguments)
{
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"PULSE_PROP"_s, u"application.process.binary="_s + binary);
    process->setProcessEnvironment(environment);
    process->start(program, arguments);
    process->waitForStarted(5000);
    return process;
}

class CallDetectorSessionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!TestEnvironment::inSession())
            GTEST_SKIP() << "needs tests/support/test-session";
        // The running system's evidence and record streams.
        CallDetector::Environment environment;
        environment.evidence = std::make_shared<SystemCallEvidence>(SystemCallEvidence::Environment{
            .windows = [] { return SystemCallEvidence::x11Windows(); },
            .audioProcesses = &SystemCallEvidence::soundServerProcesses,
            .accessibleTitles = &AtspiWindowTitles::forProcesses,
        });
        environment.activity = std::make_shared<SoundServerCallActivity>();
        environment.now = [this] { return now; };
        environment.callDetectionEnabled = [] { return true; };
        detector = std::make_unique<CallDetector>(environment);
        detector->onCallStarted = [this](CallApp app) { calls << u"started "_s + CallApps::rawValue(app); };
        detector->onCallEnded = [this](CallApp app) { calls << u"ended "_s + CallApps::rawValue(app); };
    }

    // One poll 2.5 s after the last, gathered from the real system.
    void poll()
    {
        now = now.addMSecs(2500);
        detector->poll();
        QElapsedTimer timer;
        timer.start();
        while (detector->pollInFlight() && timer.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }

    // Polls until the sound server lists what the helpers do. A helper's stream takes a
    // moment of real time to appear or go (longer on a loaded machine), so each poll that
    // does not satisfy the condition is followed by 100 ms of real time.
    bool pollUntil(const std::function<bool()> &condition, int polls = 40)
    {
        for (int i = 0; i < polls; ++i) {
            if (condition())
                return true;
            poll();
            if (!condition())
                TestEnvironment::waitFor([] { return false; }, std::chrono::milliseconds(100));
        }
        return condition();
    }

    QDateTime now = QDateTime::fromSecsSinceEpoch(1772445600);
    QStringList calls;
    std::unique_ptr<CallDetector> detector;
};

} // namespace

TEST_F(CallDetectorSessionTest, ZoomRecordingAndPlayingStartsAndEndsACall)
{
    auto recorder = startNamed(u"parec"_s, u"zoom"_s, {u"--raw"_s, u"/dev/null"_s});
    auto player = startNamed(u"paplay"_s, u"zoom"_s, {u"--raw"_s, u"/dev/zero"_s});
    ASSERT_TRUE(pollUntil([&] { return calls.contains(u"started zoom"_s); }));
    EXPECT_EQ(detector->liveCall(), CallApp::zoom);

    recorder->kill();
    player->kill();
    recorder->waitForFinished();
    player->waitForFinished();
    // 15 s without evidence: six polls at most after the streams are gone.
    ASSERT_TRUE(pollUntil([&] { return calls.contains(u"ended zoom"_s); }, 12));
    EXPECT_EQ(calls, (QStringList{u"started zoom"_s, u"ended zoom"_s}));
}

TEST_F(CallDetectorSessionTest, BrowserWithAMeetWindowAndAnOpenMicrophone)
{
    TestEnvironment::writeFile(QDir::homePath() + u"/.local/share/applications/firefox-esr.desktop"_s,
                               "[Desktop Entry]\nType=Application\nName=Firefox ESR\nExec=firefox-esr %u\n"
                               "StartupWMClass=orvella-meet-helper\n");
    TestWindow browser({.title = u"Meet - x"_s, .wmClass = u"orvella-meet-helper"_s});
    ASSERT_TRUE(browser.start()) << browser.error().toStdString();
    auto microphone = startNamed(u"parec"_s, u"firefox-esr"_s, {u"--raw"_s, u"/dev/null"_s});
    ASSERT_TRUE(pollUntil([&] { return calls.contains(u"started meet"_s); }));
    microphone->kill();
    microphone->waitForFinished();
}

TEST_F(CallDetectorSessionTest, RestsUntilAProgramRecords)
{
    using namespace std::chrono_literals;
    // Nobody records in the session: the first poll rests the timer.
    detector->refresh();
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return detector->isResting(); }));

    // The sound server's new record stream wakes detection, with no poll of ours.
    auto recorder = startNamed(u"parec"_s, u"zoom"_s, {u"--raw"_s, u"/dev/null"_s});
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return !detector->isResting(); }));
    ASSERT_TRUE(pollUntil([&] { return calls.contains(u"started zoom"_s); }));

    recorder->kill();
    recorder->waitForFinished();
    ASSERT_TRUE(pollUntil([&] { return calls.contains(u"ended zoom"_s); }, 12));
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return detector->isResting(); }));
}
