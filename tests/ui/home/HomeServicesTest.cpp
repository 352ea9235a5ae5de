// The on-device set-up the settings model starts: it waits for a set-up already running
// elsewhere, and that set-up's outcome is its own.
#include "WindowServices.h"
#include "HomeColors.h"
#include "HomeServices.h"
#include "LocalTranscriber.h"
#include "TestEnvironment.h"

#include <QDir>

#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Holds a model set-up open on one thread while a second caller asks for the same one, then lets
// it succeed or fail and checks that the second caller reports that outcome. Gate supplies the
// transcriber's options, whose pipeline factory blocks until the test releases it, and
// SilentPipeline is what a successful factory returns. The other tests check the developer switch
// and the colour values.
class SilentPipeline final : public SpeechPipeline
{
public:
    QList<WhisperResult> transcribe(const QString &, const DecodingOptions &) override { return {}; }
};

// A recogniser whose creation blocks until released, then succeeds or throws.
struct Gate
{
    std::mutex mutex;
    std::condition_variable cv;
    // Guarded by mutex. One condition variable serves both directions, so each wait tests its own
    // flag.
    bool entered = false, released = false, succeed = false;

    LocalTranscriber::Options options()
    {
        LocalTranscriber::Options o;
        o.modelFolder = TestEnvironment::home() + u"/gate-models"_s;
        // The factory captures this, so the Gate has to outlive the transcriber that holds these
        // options.
        o.createPipeline = [this](const WhisperPipelineConfig &) -> std::shared_ptr<SpeechPipeline> {
            std::unique_lock lock(mutex);
            entered = true;
            cv.notify_all();
            // Waiting gives up the mutex, which lets waitEntered() and release() take it while the
            // factory is parked.
            cv.wait(lock, [this] { return released; });
            if (!succeed)
                throw WhisperError("the model did not load");
            return std::make_shared<SilentPipeline>();
        };
        return o;
    }
    void waitEntered()
    {
        std::unique_lock lock(mutex);
        cv.wait(lock, [this] { return entered; });
    }
    void release(bool ok)
    {
        std::lock_guard lock(mutex);
        // Set under the same lock as released, so the woken factory reads the outcome meant for
        // it.
        succeed = ok;
        released = true;
        cv.notify_all();
    }
};

TEST(HomeServicesTest, ASetUpRunningElsewhereIsWaitedForAndItsOutcomeIsOurs)
{
    for (const bool ok : {true, false}) {
        Gate gate;
        LocalTranscriber transcriber(gate.options());
        // The set-up started elsewhere (the warm-up at start).
        std::thread elsewhere([&] {
            // An exception leaving a thread's function ends the program, and with ok false the
            // factory throws.
            try {
                transcriber.setup();
            } catch (...) {
            }
        });
        // Without this wait the second caller could reach the factory first, and nothing would be
        // running elsewhere yet.
        gate.waitEntered();
        auto ours = std::async(std::launch::async, [&] { return WindowServices::setUpOnDeviceModelWith(transcriber); });
        // Still pending after 300 ms with the gate closed: the call neither returned early nor
        // failed because a set-up was under way.
        EXPECT_EQ(ours.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout) << ok;
        gate.release(ok);
        EXPECT_EQ(ours.get(), ok) << ok;
        elsewhere.join();
    }
}

// The program's services read the developer switch from the environment: exactly "1" turns it on.
TEST(HomeServicesTest, DeveloperOptionsComeFromTheEnvironment)
{
    const struct { const char *value; bool on; } rows[] = {{"1", true}, {"yes", false}, {nullptr, false}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.value ? row.value : "unset");
        if (row.value)
            qputenv("ORVELLA_DEVELOPER_OPTIONS", row.value);
        else
            qunsetenv("ORVELLA_DEVELOPER_OPTIONS");
        EXPECT_EQ(WindowServices::home().developerOptions, row.on);
    }
    qunsetenv("ORVELLA_DEVELOPER_OPTIONS");
}

TEST(HomeColorsTest, TheAccentIsTheInkNotTheKitsViolet)
{
    EXPECT_EQ(HomeColors::accent(), QColor(0x1F, 0x1D, 0x1A));
    EXPECT_EQ(HomeColors::textSecondary(), QColor(0x5F, 0x5B, 0x54));
    // The tolerance leaves room for an alpha rounded to 8 bits: 18/255 is about 0.0706.
    EXPECT_NEAR(HomeColors::hairline().alphaF(), 0.07, 0.001);
}

} // namespace
