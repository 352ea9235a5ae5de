// audio/ reaches the sound server only through the installed backend: with none it behaves as
// a machine without a server, and a backend installed later is the one every source uses.
#include "AudioProcessList.h"
#include "AudioRecorder.h"
#include "ProcessTapSource.h"
#include "SoundServer.h"
#include "SystemAudioCapture.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Stands in for a sound server so that the process list, the tap and the whole-output capture can
// be tested without one. A test fills the backend's client list and installs the backend, and the
// sources then obtain their captures from it. Each capture logs its calls into a vector owned by
// the backend, so the backend must outlive its captures. Starting a capture delivers one buffer
// before it returns, so tests need neither threads nor waits.
class FakeCapture final : public AudioMonitorCapture
{
public:
    explicit FakeCapture(Handlers handlers, std::vector<std::string> *calls) : handlers_(std::move(handlers)), calls_(calls) {}
    std::optional<AppAudioError> startTap(const std::set<std::uint32_t> &clients) override
    {
        calls_->push_back("tap " + std::to_string(clients.size()));
        deliver(7);
        return std::nullopt;
    }
    std::optional<AppAudioError> startWholeOutput() override
    {
        calls_->push_back("whole");
        deliver(wholeOutputKey);
        return std::nullopt;
    }
    void stop() override { calls_->push_back("stop"); }

private:
    // Calls the data handler on the caller's thread, inside the start call. The 480 mono frames
    // are therefore already queued when start returns.
    void deliver(std::uint32_t key)
    {
        const std::vector<float> frames(480, 0.5f); // 10 ms of mono
        handlers_.data(key, frames.data(), frames.size(), 1);
    }
    Handlers handlers_;
    std::vector<std::string> *calls_;
};

class FakeBackend final : public AudioBackend
{
public:
    std::shared_ptr<AudioInputDevices> inputDevices() override { return nullptr; }
    std::unique_ptr<AudioMonitorCapture> makeMonitorCapture(AudioMonitorCapture::Handlers handlers) override
    {
        return std::make_unique<FakeCapture>(std::move(handlers), &calls);
    }
    std::vector<SoundServerClient> clients() override { return programs; }

    // Returned by copy on each clients() call, so a test can replace the list after installing the
    // backend.
    std::vector<SoundServerClient> programs;
    std::vector<std::string> calls;
};

class SoundServerTest : public ::testing::Test
{
protected:
    // The installed backend is shared by the whole process, so one left in place would reach the
    // next test.
    void TearDown() override { SoundServer::install(nullptr); }
};

TEST_F(SoundServerTest, WithoutABackendThereIsNoServer)
{
    SoundServer::install(nullptr);
    EXPECT_TRUE(AudioProcessList::all().empty());
    EXPECT_FALSE(AudioRecorder::defaultInputDeviceName());
    EXPECT_FALSE(AudioRecorder::isExternalInputDevice());

    const auto noServer = AppAudioError::soundServer(AppAudioError::Step::creatingCaptureDevice, 0);
    ProcessTapSource tap({1});
    EXPECT_EQ(tap.start(), noServer);
    // No application is named, so the expected result is the missing server's error and not
    // noProcesses.
    SystemAudioCapture whole(std::nullopt);
    EXPECT_EQ(whole.start(), noServer);
    EXPECT_FALSE(whole.isCapturing());

    // backend() is dereferenced here, so it has to yield an object even after install(nullptr).
    AudioRecorder recorder({.devices = SoundServer::backend()->inputDevices()});
    recorder.prepareEngine();
    EXPECT_FALSE(recorder.hasEngine());
}

TEST_F(SoundServerTest, TheInstalledBackendFeedsTheListAndTheSources)
{
    auto backend = std::make_shared<FakeBackend>();
    SoundServerClient flatpak{.client = 3, .pid = 30, .binary = u"zoom"_s, .portalAppId = u"us.zoom.Zoom"_s};
    SoundServerClient plain{.client = 5, .pid = 50, .binary = u"zoom"_s, .isRunningOutput = true};
    SoundServerClient other{.client = 6, .binary = u"firefox-esr"_s, .applicationId = u"org.mozilla.firefox"_s};
    backend->programs = {flatpak, plain, other};
    SoundServer::install(backend);

    const std::vector<AudioProcessList::Entry> entries = AudioProcessList::all();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].bundleID, u"us.zoom.Zoom"_s); // the portal's id first
    EXPECT_EQ(entries[1].bundleID, u"zoom"_s);         // else the executable
    // The application id wins over the executable, which is "firefox-esr" here.
    EXPECT_EQ(entries[2].bundleID, u"org.mozilla.firefox"_s);
    EXPECT_TRUE(entries[1].isRunningOutput);
    // The result holds client numbers, 3 and 5, not the pids 30 and 50.
    EXPECT_EQ(AudioProcessList::processes(CallApp::zoom, {}), (std::vector<std::uint32_t>{3, 5}));

    ProcessTapSource tap({3, 5});
    EXPECT_EQ(tap.start(), std::nullopt);
    EXPECT_EQ(tap.sampleRate(), 48000.0);
    tap.stop();

    SystemAudioCapture whole(CallApp::zoom);
    EXPECT_EQ(whole.start(), std::nullopt);
    EXPECT_TRUE(whole.isCapturing());
    const auto samples = whole.drainSamples();
    ASSERT_TRUE(samples);
    EXPECT_EQ(samples->size(), 480u);
    whole.stop();
    // "tap 2" carries the number of clients passed to the tap. The exact match also shows that
    // each stop reached its capture once.
    EXPECT_EQ(backend->calls, (std::vector<std::string>{"tap 2", "stop", "whole", "stop"}));

    // Whole-output capture for an application that plays nothing is refused before any capture.
    backend->programs = {other};
    SystemAudioCapture forZoom(CallApp::zoom);
    EXPECT_EQ(forZoom.start(), AppAudioError::noProcesses());
    // Still the four calls from above: the refused start added no "whole".
    EXPECT_EQ(backend->calls.size(), 4u);
}

} // namespace
