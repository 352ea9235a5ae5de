// The controller on the program's own timers and task pool: chunk transcriptions run in
// parallel off the main thread and their segments come back to it. Also run under
// ThreadSanitizer.

#include "MeetingFakes.h"
#include "MeetingModeControllerAdapters.h"

#include "TestEnvironment.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Holds every transcription until all of them are in flight at once.
class GatedTranscriber final : public ChunkTranscriber
{
public:
    explicit GatedTranscriber(int expected) : expected_(expected) {}
    std::atomic<int> inFlight{0};
    std::atomic<int> mainThreadCalls{0};
    QString transcribe(const QString &path) override
    {
        if (QThread::currentThread() == qApp->thread())
            ++mainThreadCalls;
        const int me = ++inFlight;
        std::unique_lock lock(mutex_);
        arrived_.notify_all();
        arrived_.wait_for(lock, 5s, [&] { return inFlight.load() >= expected_; });
        return u"chunk number %1 of the meeting"_s.arg(me) + (QFile::exists(path) ? QString() : u" missing"_s);
    }

private:
    int expected_;
    std::mutex mutex_;
    std::condition_variable arrived_;
};

} // namespace

TEST(MeetingControllerThreads, ChunksAreTranscribedConcurrentlyAndComeBackToTheMainThread)
{
    QTemporaryDir dir;
    auto transcriber = std::make_shared<GatedTranscriber>(3);
    MeetingModeController controller(
        inPersonPorts(dir, std::make_shared<QtMeetingClock>(), transcriber, std::make_shared<FakeCallAudio>()));
    controller.meetingMode = MeetingMode::transcription;

    auto mic = std::make_shared<FakeMicrophone>();
    int segmentSignals = 0;
    QObject::connect(&controller, &MeetingModeController::segmentsChanged, [&] {
        EXPECT_EQ(QThread::currentThread(), qApp->thread());
        ++segmentSignals;
    });
    controller.start(mic);
    // Three chunks of speech, each cut by the pause after it on the real clock; all three
    // transcriptions wait on each other.
    for (int i = 0; i < 3; ++i) {
        mic->feed(1.0, 0.1f);
        mic->level = 0.0f; // a pause: cut after 0.7 s
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return controller.segmentIndex() > i; }, 5s));
    }
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return controller.segments().size() == 3; }, 10s));
    EXPECT_EQ(transcriber->mainThreadCalls.load(), 0);
    controller.stop();
    EXPECT_FALSE(controller.isActive());
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return !controller.isWrappingUp(); }, 5s));
    for (const TranscriptSegment &segment : controller.segments())
        EXPECT_FALSE(segment.text.endsWith(u" missing"_s)) << segment.text.toStdString();
    EXPECT_GE(segmentSignals, 3);
    EXPECT_EQ(QDir(dir.path()).entryList({u"*.wav"_s}, QDir::Files).size(), 0);
    EXPECT_EQ(QDir(dir.filePath(u"meetings"_s)).entryList(QDir::Files).size(), 1);
}
