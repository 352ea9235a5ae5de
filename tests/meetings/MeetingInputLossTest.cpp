// A meeting whose sound server goes away (stopped, or restarted by a service manager) records
// nothing until it is back: the meeting says so while it lasts, records again once the server
// answers, and marks the stretch it missed in its transcript. The same for a meeting started
// with no sound server, and for the call application's audio.
#include "MeetingFakes.h"
#include "MeetingModeController.h"

#include "LogTail.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

inline void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }

namespace {

constexpr float kVoice = 0.10f;

QStringList lines(const MeetingModeController &controller)
{
    QStringList result;
    for (const TranscriptSegment &segment : controller.orderedSegments())
        result << u"[%1] %2"_s.arg(MeetingFile::elapsedString(segment.timestamp), segment.text);
    return result;
}

} // namespace

TEST(MeetingInputLoss, TheMicrophoneIsReconnectedWhenTheServerIsBackAndTheGapIsMarked)
{
    MeetingHarness h;
    h.clock->tasksEachTick = true;
    h.transcriber->answer = [](float) { return u"We go over the budget"_s; };
    LogTail log;
    int told = 0;
    QObject::connect(h.controller.get(), &MeetingModeController::hearingChanged, [&] { ++told; });
    h.controller->start(h.mic);
    EXPECT_TRUE(h.controller->isHearing());
    h.mic->feed(5.0, kVoice);
    h.clock->advance(5.0);

    // The server goes: what was recorded before goes to transcription at once, and the meeting
    // says it does not record.
    h.mic->hearing = false;
    h.mic->serverUp = false;
    h.clock->advance(1.0 / 30);
    EXPECT_FALSE(h.controller->isHearing());
    EXPECT_EQ(told, 1);
    EXPECT_EQ(h.writtenOrder.size(), 1u) << "the audio before the loss waits for no cut";
    EXPECT_EQ(log.count(u"[Murmo] ERROR: Meeting input lost at 0:05: nothing is recorded until the sound server is back"_s), 1);

    // Asked again every second, not at every tick.
    h.clock->advance(10.0);
    EXPECT_GE(h.mic->reconnects, 9);
    EXPECT_LE(h.mic->reconnects, 11);
    EXPECT_FALSE(h.controller->isHearing());

    // Back: it records again, and the transcript marks what it missed.
    h.mic->serverUp = true;
    h.clock->advance(1.0);
    EXPECT_TRUE(h.controller->isHearing());
    EXPECT_EQ(told, 2);
    h.mic->feed(10.0, kVoice);
    h.clock->advance(10.0);
    h.clock->settle();
    const QStringList shown = lines(*h.controller);
    ASSERT_EQ(shown.size(), 3) << qPrintable(shown.join(u'\n'));
    EXPECT_EQ(shown[0], u"[0:00] We go over the budget"_s);
    EXPECT_TRUE(shown[1].startsWith(u"[0:05] [Not recorded from 0:05 to 0:15: the sound server could not be reached]"_s))
        << qPrintable(shown[1]);
    EXPECT_TRUE(shown[2].startsWith(u"[0:15] We go over the budget"_s)) << "the next chunk begins where it records again";
    EXPECT_EQ(log.count(u"[Murmo] Meeting input back: nothing was recorded from 0:05 to 0:15"_s), 1);

    h.controller->stop();
    h.clock->settle();
    const QString saved = h.meetingFileText();
    EXPECT_TRUE(saved.contains(u"[Not recorded from 0:05 to 0:15"_s)) << qPrintable(saved);
}

TEST(MeetingInputLoss, AMeetingStartedWithoutASoundServerSaysSoUntilItsStop)
{
    MeetingHarness h;
    h.clock->tasksEachTick = true;
    h.mic->hearing = false;
    h.mic->serverUp = false;
    h.controller->start(h.mic);
    h.clock->advance(0.1); // the start's input is readied in a task and answered at a tick
    EXPECT_FALSE(h.controller->isHearing()) << "no \"Listening…\" over a flat meter";
    h.clock->advance(30.0);
    EXPECT_FALSE(h.controller->isHearing());
    h.controller->stop();
    EXPECT_TRUE(h.controller->isHearing()) << "nothing runs that could record";
    EXPECT_EQ(lines(*h.controller),
              QStringList{u"[0:00] [Not recorded from 0:00 to 0:30: the sound server could not be reached]"_s});
}

// A meeting started before its microphone (a headset not plugged in yet) says that it is the
// microphone that is missing, not the sound server, and says what is missing now when that
// changes; the gap's line says why nothing was recorded.
TEST(MeetingInputLoss, AMeetingStartedBeforeItsMicrophoneSaysTheMicrophoneIsMissing)
{
    MeetingHarness h;
    h.transcriber->answer = [](float) { return u"We go over the budget"_s; };
    h.mic->hearing = false;
    h.mic->serverUp = false;
    h.mic->missing = InputLoss::NoMicrophone;
    h.clock->tasksEachTick = true;
    LogTail log;
    int told = 0;
    QObject::connect(h.controller.get(), &MeetingModeController::hearingChanged, [&] { ++told; });
    h.controller->start(h.mic);
    h.clock->advance(0.1); // the start's input is readied in a task and answered at a tick
    EXPECT_EQ(h.controller->inputLoss(), InputLoss::NoMicrophone);
    EXPECT_EQ(log.count(u"[Murmo] ERROR: Meeting input lost at 0:00: nothing is recorded until a microphone is connected"_s), 1);

    // The server goes too, and comes back without a microphone: the page follows, once each.
    h.clock->advance(3.0);
    h.mic->missing = InputLoss::SoundServer;
    h.clock->advance(3.0);
    EXPECT_EQ(h.controller->inputLoss(), InputLoss::SoundServer);
    h.mic->missing = InputLoss::NoMicrophone;
    h.clock->advance(3.0);
    EXPECT_EQ(h.controller->inputLoss(), InputLoss::NoMicrophone);
    EXPECT_EQ(told, 3) << "the start's, then one a change";

    // Plugged in: it records, and the stretch before is marked with why.
    h.mic->serverUp = true;
    h.clock->advance(3.0);
    EXPECT_EQ(h.controller->inputLoss(), InputLoss::None);
    EXPECT_TRUE(h.controller->isHearing());
    h.mic->feed(10.0, kVoice);
    h.clock->advance(10.0);
    h.clock->settle();
    const QStringList shown = lines(*h.controller);
    ASSERT_EQ(shown.size(), 2) << qPrintable(shown.join(u'\n'));
    EXPECT_TRUE(shown[0].startsWith(u"[0:00] [Not recorded from 0:00 to 0:10: no microphone was connected]"_s))
        << qPrintable(shown[0]);
    EXPECT_EQ(shown[1], u"[0:10] We go over the budget"_s);
    h.controller->stop();
    EXPECT_EQ(h.controller->inputLoss(), InputLoss::None);
}

TEST(MeetingInputLoss, CallAudioWhoseServerWentAwayIsAttachedAgain)
{
    MeetingHarness h;
    h.callAudio->running[CallApp::zoom] = {7};
    LogTail log;
    h.controller->start(h.mic, CallApp::zoom);
    h.clock->advance(0.1);
    h.clock->settle();
    ASSERT_EQ(h.callAudio->made.size(), 1u);
    h.callAudio->made[0]->connected = false;
    h.clock->advance(2.0);
    h.clock->settle();
    ASSERT_EQ(h.callAudio->made.size(), 2u) << "a new source on the server that is back";
    EXPECT_EQ(h.callAudio->made[0]->stops, 1);
    EXPECT_EQ(h.controller->attachedApp(), CallApp::zoom);
    EXPECT_EQ(log.count(u"[Murmo] Zoom audio lost with the sound server"_s), 1);
    h.clock->advance(4.0);
    h.clock->settle();
    EXPECT_EQ(h.callAudio->made.size(), 2u) << "a connected source stays";
}

// A sound server that hangs (stopped, not gone) answers nothing until its bound: the meeting's
// main thread never waits for it. The input is readied in a task, one at a time and none while
// one is under way; the meeting says it does not record meanwhile, and records once the server
// answers.
TEST(MeetingInputLoss, AHangingServerIsAskedInATaskOneAtATime)
{
    MeetingHarness h;
    h.transcriber->answer = [](float) { return u"We go over the budget"_s; };
    h.mic->hearing = false;
    h.mic->serverUp = false;
    h.controller->start(h.mic);
    EXPECT_EQ(h.mic->starts, 1);
    ASSERT_EQ(h.clock->tasks.size(), 1u) << "the start's input is readied in a task";

    // The task hangs on the server: no second one, and nothing asked on the main thread.
    h.clock->advance(10.0);
    EXPECT_EQ(h.clock->tasks.size(), 1u);
    EXPECT_EQ(h.mic->prepares, 0);
    EXPECT_EQ(h.mic->reconnects, 0) << "the main thread asked the sound server";
    EXPECT_FALSE(h.controller->isHearing());
    EXPECT_EQ(h.controller->inputLoss(), InputLoss::SoundServer);

    // It answers (no server): asked again a second later, one task at a time.
    h.clock->settle();
    h.clock->advance(1.0 / 30);
    EXPECT_EQ(h.mic->reconnects, 1);
    h.clock->advance(3.0);
    EXPECT_EQ(h.clock->tasks.size(), 1u);
    EXPECT_EQ(h.mic->reconnects, 1);

    // The server goes on: the meeting records, and the stretch before is marked.
    h.mic->serverUp = true;
    h.clock->settle();
    h.clock->advance(1.0 / 30);
    EXPECT_TRUE(h.controller->isHearing());
    h.mic->feed(10.0, kVoice);
    h.clock->tasksEachTick = true;
    h.clock->advance(10.0);
    h.clock->settle();
    const QStringList shown = lines(*h.controller);
    ASSERT_EQ(shown.size(), 2) << qPrintable(shown.join(u'\n'));
    EXPECT_TRUE(shown[0].startsWith(u"[0:00] [Not recorded from 0:00 to 0:13: the sound server could not be reached]"_s))
        << qPrintable(shown[0]);

    // A task still under way when the meeting stops is dropped with it.
    h.mic->hearing = false;
    h.mic->serverUp = false;
    h.clock->tasksEachTick = false;
    h.clock->advance(2.0);
    ASSERT_EQ(h.clock->tasks.size(), 1u);
    h.controller->stop();
    h.mic->serverUp = true;
    const int reconnects = h.mic->reconnects;
    h.clock->settle();
    h.clock->advance(1.0);
    EXPECT_EQ(h.mic->reconnects, reconnects);
}
