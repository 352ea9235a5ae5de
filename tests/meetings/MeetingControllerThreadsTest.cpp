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
#include <condition_variable>
#include <mutex>
#include <thread>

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
    controller.setMeetingMode(MeetingMode::transcription);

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
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return controller.segmentIndex() > i; }));
    }
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return controller.segments().size() == 3; }));
    EXPECT_EQ(transcriber->mainThreadCalls.load(), 0);
    controller.stop();
    EXPECT_FALSE(controller.isActive());
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return !controller.isWrappingUp(); }));
    for (const TranscriptSegment &segment : controller.segments())
        EXPECT_FALSE(segment.text.endsWith(u" missing"_s)) << segment.text.toStdString();
    EXPECT_GE(segmentSignals, 3);
    EXPECT_EQ(QDir(dir.path()).entryList({u"*.wav"_s}, QDir::Files).size(), 0);
    EXPECT_EQ(QDir(dir.filePath(u"meetings"_s)).entryList(QDir::Files).size(), 1);
}

namespace {

// Answers once released (or after 10 s).
class LatchedTranscriber final : public ChunkTranscriber
{
public:
    QString transcribe(const QString &) override
    {
        std::unique_lock lock(mutex_);
        released_.wait_for(lock, 10s, [&] { return open_; });
        return u"the last words of the meeting"_s;
    }
    void release()
    {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        released_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable released_;
    bool open_ = false;
};

} // namespace

// At the end of the program the main thread waits for the last chunk within a bound, running
// the results that come back meanwhile; past the bound the chunk's audio is kept.
TEST(MeetingControllerThreads, AtTheEndTheLastChunkIsWaitedForWithinItsBound)
{
    QTemporaryDir dir;
    auto transcriber = std::make_shared<LatchedTranscriber>();
    MeetingModeController controller(
        inPersonPorts(dir, std::make_shared<QtMeetingClock>(), transcriber, std::make_shared<FakeCallAudio>()));
    auto mic = std::make_shared<FakeMicrophone>();
    controller.start(mic);
    mic->feed(1.0, 0.1f);
    controller.stop();
    ASSERT_EQ(controller.chunksInFlight(), 1u);
    std::thread answer([&] {
        std::this_thread::sleep_for(100ms);
        transcriber->release();
    });
    controller.settleBeforeExit(30'000);
    answer.join();
    EXPECT_EQ(controller.chunksInFlight(), 0u);
    QFile file(controller.currentFilePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("the last words of the meeting"));

    QTemporaryDir stuckDir;
    auto stuck = std::make_shared<LatchedTranscriber>();
    MeetingModeController stuckController(
        inPersonPorts(stuckDir, std::make_shared<QtMeetingClock>(), stuck, std::make_shared<FakeCallAudio>()));
    stuckController.start(mic);
    mic->feed(1.0, 0.1f);
    stuckController.stop();
    stuckController.settleBeforeExit(100);
    EXPECT_EQ(QDir(stuckDir.filePath(u"meetings"_s)).entryList({u"*.wav"_s}, QDir::Files).size(), 1);
    stuck->release();
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return stuckController.chunksInFlight() == 0; }));
}
