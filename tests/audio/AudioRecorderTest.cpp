// The recorder's logic on a fake engine with a manual clock: stop outcomes, chunk cuts,
// pre-roll, silence, device changes and the engine life cycle.

#include "AudioRecorder.h"
#include "AudioTestSupport.h"
#include "FakeAudio.h"

#include "Config.h"
#include "DataFolder.h"
#include "NotificationCenter.h"
#include "Notifications.h"
#include "SoundServer.h"
#include "Tasks.h"
#include "TestEnvironment.h"

#include <QCoreApplication>
#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string_view>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>

using namespace std::chrono_literals;
using ::testing::FloatNear;
using ::testing::Pointwise;

namespace {

constexpr std::size_t kBuffer = 4096;

void runMainQueue()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

std::vector<float> constant(std::size_t n, float value) { return std::vector<float>(n, value); }

std::vector<float> sine(std::size_t n, float amplitude, double hz = 440, double rate = 48000, std::size_t offset = 0)
{
    std::vector<float> out(n);
    for (std::size_t i = 0; i < n; ++i)
        out[i] = amplitude * float(std::sin(2 * M_PI * hz * double(i + offset) / rate));
    return out;
}

// `frames` frames of 1024 samples, `speech` of them at `amplitude` spread over the whole (the
// first and the last among them), the rest silent.
std::vector<float> speechFrames(int frames, int speech, float amplitude)
{
    std::vector<float> out(std::size_t(frames) * 1024, 0.0f);
    for (int i = 0; i < speech; ++i) {
        const int frame = speech > 1 ? int(std::lround(double(i) * (frames - 1) / (speech - 1))) : 0;
        std::fill_n(out.begin() + std::ptrdiff_t(frame) * 1024, 1024, amplitude);
    }
    return out;
}

// `samples` of a microphone's noise floor: noise of the given RMS, the same every run.
std::vector<float> noiseFloor(std::size_t samples, float rms)
{
    std::vector<float> out(samples);
    std::uint32_t state = 12345;
    for (float &sample : out) {
        state = state * 1664525u + 1013904223u;
        sample = rms * std::sqrt(3.0f) * (float(state >> 8) / float(1u << 23) - 1.0f); // uniform: RMS = half-width / sqrt 3
    }
    return out;
}

// `silent` silent frames of 1024 samples, then `speech` at `amplitude`.
std::vector<float> silenceThenSpeech(int silent, int speech, float amplitude)
{
    std::vector<float> out(std::size_t(silent + speech) * 1024, 0.0f);
    std::fill(out.begin() + std::ptrdiff_t(silent) * 1024, out.end(), amplitude);
    return out;
}

class AudioRecorderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Config::shared().setPlaySounds(true);
        recorder = std::make_unique<AudioRecorder>(fake.environment());
    }
    void TearDown() override
    {
        recorder.reset();
        for (const QString &file : written)
            QFile::remove(file);
    }

    FakeEngine &engine() { return fake.devices->lastEngine(); }

    // Feeds `samples` through the running engine in tap-sized buffers.
    void feed(const std::vector<float> &samples, std::size_t buffer = kBuffer)
    {
        for (std::size_t at = 0; at < samples.size(); at += buffer) {
            const std::size_t n = std::min(buffer, samples.size() - at);
            engine().feed(std::vector<float>(samples.begin() + std::ptrdiff_t(at), samples.begin() + std::ptrdiff_t(at + n)));
        }
    }

    QStringList stop()
    {
        const QStringList files = recorder->stopRecording();
        written += files;
        return files;
    }

    FakeAudio fake;
    std::unique_ptr<AudioRecorder> recorder;
    QStringList written;
};

// ---- environment ----

// The sound server the program installs, with the fake devices as its inputs.
class InstalledBackend final : public AudioBackend
{
public:
    explicit InstalledBackend(std::shared_ptr<AudioInputDevices> devices) : devices_(std::move(devices)) {}
    std::shared_ptr<AudioInputDevices> inputDevices() override { return devices_; }
    std::unique_ptr<AudioMonitorCapture> makeMonitorCapture(AudioMonitorCapture::Handlers) override { return nullptr; }
    std::vector<SoundServerClient> clients() override { return {}; }

private:
    std::shared_ptr<AudioInputDevices> devices_;
};

// A recorder whose environment leaves the devices out has no input at all, though the
// installed sound server has a microphone: it never reaches for the program's own.
TEST(AudioRecorderEnvironmentTest, NoDevicesMeansNoInputNotTheInstalledServer)
{
    FakeAudio fake;
    SoundServer::install(std::make_shared<InstalledBackend>(fake.devices));
    const auto uninstall = qScopeGuard([] { SoundServer::install(nullptr); });
    AudioRecorder::Environment env = fake.environment();
    env.devices = nullptr;
    AudioRecorder recorder(env);
    recorder.startDeviceMonitoring();
    recorder.prepareEngine();
    EXPECT_FALSE(recorder.hasEngine());
    EXPECT_EQ(recorder.startRecording(), MicrophoneError::NoMicrophone);
    EXPECT_TRUE(recorder.stopRecording().isEmpty());
    EXPECT_TRUE(fake.devices->engines.empty());
    EXPECT_TRUE(fake.devices->listeners.empty());
}

// ---- signal routines ----

TEST(AudioSignalTest, ResampleKeepsEveryThirdSampleFrom48kAndInterpolatesOtherwise)
{
    std::vector<float> ramp(4800);
    for (std::size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = float(i) / 4800.0f;

    const auto third = AudioRecorder::resample(ramp, 48000, 16000);
    ASSERT_EQ(third.size(), 1600u);
    for (std::size_t i = 0; i < third.size(); ++i)
        ASSERT_NEAR(third[i], ramp[3 * i], 1e-6) << i;

    // 44.1 kHz: positions fall between samples; a ramp interpolates to the position itself.
    const auto down = AudioRecorder::resample(ramp, 44100, 16000);
    ASSERT_EQ(down.size(), std::size_t(16000.0 / 44100.0 * 4800));
    for (std::size_t i = 0; i < down.size(); ++i)
        ASSERT_NEAR(down[i], float(double(i) * 44100.0 / 16000.0 / 4800.0), 1e-5) << i;

    // Positions past the last pair take the last sample alone.
    EXPECT_THAT(AudioRecorder::resample(std::vector<float>{0, 1, 2}, 16000, 48000),
                Pointwise(FloatNear(1e-6), std::vector<float>{0, 1.0f / 3, 2.0f / 3, 1, 1 + 1.0f / 3, 1 + 2.0f / 3, 2, 2, 2}));
    EXPECT_TRUE(AudioRecorder::resample(std::vector<float>{}, 48000, 16000).empty());
    EXPECT_TRUE(AudioRecorder::resample(std::vector<float>{0.5f, 0.5f}, 48000, 16000).empty()); // 0.67 -> 0
}

TEST(AudioSignalTest, NormalizeOnlyRaisesClearlyAudibleRecordings)
{
    struct Case {
        const char *name;
        float peak;
        float expectedPeak;
    };
    const Case cases[] = {
        {"half scale is raised to 0.707", 0.5f, 0.707f},
        {"0.7 needs only 1.01 and is kept", 0.7f, 0.7f},
        {"near silence is never amplified", 0.0005f, 0.0005f},
        {"loud audio is never attenuated", 0.95f, 0.95f},
    };
    for (const Case &c : cases) {
        const auto out = AudioRecorder::normalize({c.peak * 0.5f, -c.peak, 0.0f});
        EXPECT_FLOAT_EQ(-out[1], c.expectedPeak) << c.name;
        EXPECT_FLOAT_EQ(out[0], c.expectedPeak * 0.5f) << c.name;
    }
    EXPECT_TRUE(AudioRecorder::normalize({}).empty());
}

TEST(AudioSignalTest, WriteWavMakesAPrivateFloatWaveFile)
{
    const QString path = TestEnvironment::home() + QStringLiteral("/chunk.wav");
    const std::vector<float> samples{0.0f, 0.25f, -0.5f, 1.0f};
    ASSERT_TRUE(AudioRecorder::writeWAV(samples, path, 16000));

    const WavFile wav = readWav(path);
    ASSERT_TRUE(wav.ok);
    EXPECT_EQ(wav.formatTag, 3); // IEEE float
    EXPECT_EQ(wav.channels, 1);
    EXPECT_EQ(wav.sampleRate, 16000u);
    EXPECT_EQ(wav.byteRate, 64000u);
    EXPECT_EQ(wav.blockAlign, 4);
    EXPECT_EQ(wav.bitsPerSample, 32);
    EXPECT_EQ(wav.samples, samples);
    EXPECT_EQ(QFileInfo(path).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
              QFile::Permissions());

    LogTail log;
    EXPECT_FALSE(AudioRecorder::writeWAV(samples, TestEnvironment::home() + QStringLiteral("/missing/x.wav"), 16000));
    EXPECT_TRUE(log.contains(QStringLiteral("[Murmo] ERROR: Failed to write audio: ")));
}

// ---- stopping ----

TEST_F(AudioRecorderTest, StopOutcomes)
{
    // What the user said: followed by `after` silent frames.
    const auto then = [](std::vector<float> samples, int after) {
        samples.resize(samples.size() + std::size_t(after) * 1024, 0.0f);
        return samples;
    };
    struct Case {
        const char *name;
        std::vector<float> samples;
        std::chrono::milliseconds duration;
        int files;
        const char *log;      // expected line, or null
        float speechRatio;    // after the stop (the recorder starts at 1.0)
        SpeechDrop dropped;   // speech dropped, which the user is told of
    };
    const std::vector<Case> cases = {
        {"0.29 s of speech is too short", sine(13920, 0.5f), 290ms, 0,
         "[Murmo] Recording too short (0.29s), skipping", 1.0f, SpeechDrop::TooShort},
        {"0.2 s of silence is too short, and not told", constant(9600, 0.0f), 200ms, 0,
         "[Murmo] Recording too short (0.20s), skipping", 1.0f, SpeechDrop::None},
        // A tap of the key with the pre-roll before it, over a built-in microphone's floor.
        {"a tap over a noise floor is too short, and not told", noiseFloor(21600, 0.002f), 150ms, 0,
         "[Murmo] Recording too short (0.15s), skipping", 1.0f, SpeechDrop::None},
        {"a tap whose key clicked is not told", [] {
             std::vector<float> out = noiseFloor(21600, 0.002f);
             std::fill_n(out.begin() + 4096, 1024, 0.3f); // one block: a click, not a word
             return out;
         }(), 150ms, 0, "[Murmo] Recording too short (0.15s), skipping", 1.0f, SpeechDrop::None},
        {"0.1 s of speech over the floor is too short", [] {
             std::vector<float> out = noiseFloor(21600, 0.002f);
             std::fill_n(out.begin() + 4096, 5 * 1024, 0.02f);
             return out;
         }(), 150ms, 0, "[Murmo] Recording too short (0.15s), skipping", 1.0f, SpeechDrop::TooShort},
        {"no audio at all", {}, 1000ms, 0, nullptr, 1.0f, SpeechDrop::None},
        {"silent", constant(48000, 0.0009f), 1000ms, 0, "[Murmo] Recording was silent (rms=0.0009), skipping", 1.0f,
         SpeechDrop::None},
        {"rms exactly 0.001 is not silent (under one frame: no speech test)", constant(1000, 0.001f), 500ms, 1, nullptr,
         1.0f, SpeechDrop::None},
        {"frames at exactly 0.001 are not speech", constant(48000, 0.001f), 1000ms, 0,
         "[Murmo] Only 0% speech frames, skipping", 0.0f, SpeechDrop::None},
        {"14% speech", speechFrames(100, 14, 0.02f), 2200ms, 0, "[Murmo] Only 14% speech frames, skipping", 0.14f,
         SpeechDrop::TooLittleSpeech},
        {"15% speech passes", speechFrames(100, 15, 0.02f), 2200ms, 1, nullptr, 0.15f, SpeechDrop::None},
        {"24% speech and quiet", speechFrames(100, 24, 0.0059f), 2200ms, 0,
         "[Murmo] Low speech (24%) + quiet (rms=0.0029), skipping", 0.24f, SpeechDrop::TooLittleSpeech},
        {"24% murmur under a voice's level", speechFrames(100, 24, 0.0049f), 2200ms, 0,
         "[Murmo] Low speech (24%) + quiet (rms=0.0024), skipping", 0.24f, SpeechDrop::None},
        {"24% speech at rms 0.0031 passes", speechFrames(100, 24, 0.0064f), 2200ms, 1, nullptr, 0.24f, SpeechDrop::None},
        {"25% speech at rms 0.003 passes", speechFrames(100, 25, 0.006f), 2200ms, 1, nullptr, 0.25f, SpeechDrop::None},
        {"25% speech below rms 0.003 passes too", speechFrames(100, 25, 0.005f), 2200ms, 1, nullptr, 0.25f,
         SpeechDrop::None},
        // The share counts over the speech: a short reply after a wait for the start sound,
        // or with the key held on after it, is not taken for noise.
        {"a short reply after a second of silence", silenceThenSpeech(47, 24, 0.02f), 1500ms, 1, nullptr, 1.0f,
         SpeechDrop::None},
        {"silence, a word, silence", then(silenceThenSpeech(40, 10, 0.02f), 30), 1700ms, 1, nullptr, 1.0f,
         SpeechDrop::None},
        {"a word at the start sound, then three seconds held", then(silenceThenSpeech(40, 20, 0.02f), 141), 4300ms, 1,
         nullptr, 1.0f, SpeechDrop::None},
        {"two words three seconds apart", [&then] {
             std::vector<float> out = then(silenceThenSpeech(0, 20, 0.02f), 141);
             out.resize(out.size() + 20 * 1024, 0.02f);
             return out;
         }(), 3900ms, 1, nullptr, 40.0f / 181, SpeechDrop::None},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        recorder = std::make_unique<AudioRecorder>(fake.environment());
        LogTail log;
        recorder->startRecording();
        feed(c.samples);
        fake.time.advance(c.duration);
        const QStringList files = stop();
        EXPECT_EQ(files.size(), c.files);
        if (c.log)
            EXPECT_TRUE(log.contains(QString::fromUtf8(c.log))) << log.text().toStdString();
        else
            EXPECT_FALSE(log.contains(QStringLiteral("skipping")));
        EXPECT_FLOAT_EQ(recorder->speechRatio(), c.speechRatio);
        EXPECT_EQ(recorder->lastStopDroppedSpeech(), c.dropped);
        for (const QString &file : files) {
            const WavFile wav = readWav(file);
            EXPECT_TRUE(wav.ok);
            EXPECT_EQ(wav.sampleRate, 16000u);
            EXPECT_EQ(wav.samples.size(), c.samples.size() / 3); // 48 kHz in, 16 kHz out
        }
    }
    EXPECT_EQ(fake.sleeps, int(cases.size())); // every stop waits for the last buffers
}

TEST_F(AudioRecorderTest, ChunkFilesArePrivateAndNamedByUppercaseUuid)
{
    recorder->startRecording();
    feed(sine(48000, 0.5f));
    fake.time.advance(1s);
    const QStringList files = stop();
    ASSERT_EQ(files.size(), 1);
    const QFileInfo info(files[0]);
    EXPECT_EQ(info.absolutePath(), QFileInfo(DataFolder::privateTempDir()).absoluteFilePath());
    EXPECT_TRUE(info.fileName().contains(QRegularExpression(QStringLiteral("^[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\\.wav$"))))
        << info.fileName().toStdString();
    EXPECT_EQ(info.permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    // Normalised: a 0.5 peak becomes 0.707.
    const WavFile wav = readWav(files[0]);
    EXPECT_NEAR(*std::max_element(wav.samples.begin(), wav.samples.end()), 0.707f, 1e-3);
}

TEST_F(AudioRecorderTest, StopWithoutEngineReturnsNothing)
{
    LogTail log;
    EXPECT_TRUE(stop().isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("[Murmo] Stop called but engine is nil")));
}

// ---- chunks ----

// 2813 buffers of 4096 samples: the first that reaches 240 s at 48 kHz (11,520,000).
constexpr std::size_t kBuffersToCut = 2813;

class ChunkCutTest : public AudioRecorderTest
{
protected:
    // Feeds `buffers` tap buffers of a loud tone, with silence in [quietFrom, quietTo).
    void feedTone(std::size_t buffers, std::size_t quietFrom = 0, std::size_t quietTo = 0, std::size_t offset = 0)
    {
        static const std::vector<float> period = sine(128, 0.3f, 375); // one 375 Hz cycle at 48 kHz
        std::vector<float> buffer(kBuffer);
        for (std::size_t b = 0; b < buffers; ++b) {
            for (std::size_t i = 0; i < kBuffer; ++i) {
                const std::size_t at = offset + b * kBuffer + i;
                buffer[i] = at >= quietFrom && at < quietTo ? 0.0f : period[at % 128];
            }
            engine().feed(buffer);
        }
    }
};

TEST_F(ChunkCutTest, HardCutAt240SecondsCarriesThreeQuartersOfASecond)
{
    LogTail log;
    QStringList reported; // the chunks announced while recording, on the main thread
    recorder->setOnChunk([&reported](const QString &path) {
        EXPECT_TRUE(Tasks::isMainThread());
        reported << path;
    });
    recorder->startRecording();
    feedTone(kBuffersToCut - 1);
    EXPECT_EQ(fake.writes.submitted, 0);
    feedTone(1, 0, 0, (kBuffersToCut - 1) * kBuffer);
    EXPECT_EQ(fake.writes.submitted, 1);
    EXPECT_TRUE(log.contains(QStringLiteral("[Murmo] Hard chunk cut (no silence found) \u2014 carrying 36000 samples of overlap")));
    EXPECT_TRUE(log.contains(QStringLiteral("[Murmo] Flushed chunk 1 \u2192 ")));
    EXPECT_TRUE(log.contains(QStringLiteral("KB WAV (36000 samples carried over)")));

    feedTone(10, 0, 0, kBuffersToCut * kBuffer);
    fake.time.advance(243s);
    const QStringList files = stop();
    ASSERT_EQ(files.size(), 2);
    EXPECT_EQ(readWav(files[0]).samples.size(), kBuffersToCut * kBuffer / 3);
    EXPECT_EQ(readWav(files[1]).samples.size(), (36000 + 10 * kBuffer) / 3);
    EXPECT_TRUE(log.contains(QStringLiteral("[Murmo] Saved 243.0s audio \u2192 2 chunk(s), ")));
    QCoreApplication::processEvents();
    EXPECT_EQ(reported, QStringList{files[0]}) << "the cut, not the stop's tail";
}

TEST_F(ChunkCutTest, QuietBlockInTheLastTenSecondsEndsTheChunk)
{
    const std::size_t n = kBuffersToCut * kBuffer;
    const std::size_t window = n - 480000;
    // Blocks 100 and 101 of the search window are silent: the later one ends the chunk.
    const std::size_t quietFrom = window + 100 * 1024, quietTo = window + 102 * 1024;
    LogTail log;
    recorder->startRecording();
    feedTone(kBuffersToCut, quietFrom, quietTo);
    ASSERT_EQ(fake.writes.submitted, 1);
    EXPECT_FALSE(log.contains(QStringLiteral("Hard chunk cut")));
    EXPECT_TRUE(log.contains(QStringLiteral("(%1 samples carried over)").arg(n - quietTo)));

    fake.time.advance(241s);
    const QStringList files = stop();
    ASSERT_EQ(files.size(), 2);
    EXPECT_EQ(readWav(files[0]).samples.size(), quietTo / 3);
    EXPECT_EQ(readWav(files[1]).samples.size(), (n - quietTo) / 3);
}

TEST_F(ChunkCutTest, SilentTailAfterChunksKeepsOnlyTheChunks)
{
    LogTail log;
    const std::size_t n = kBuffersToCut * kBuffer;
    recorder->startRecording();
    feedTone(kBuffersToCut, n - 8192, n); // quiet cut near the end, the rest is silence
    feed(constant(48000, 0.0f));
    fake.time.advance(241s);
    const QStringList files = stop();
    EXPECT_EQ(files.size(), 1);
    EXPECT_TRUE(log.contains(QStringLiteral("[Murmo] Final tail is silent (rms=")));
    EXPECT_TRUE(log.contains(QStringLiteral("dropping tail, keeping 1 chunk(s)")));
}

// The recorder at 16 kHz writes samples unchanged (no resampling; peak 0.7 is not scaled), so
// the files can be compared with what was fed sample for sample.
TEST_F(ChunkCutTest, StopDuringAChunkWriteWaitsForItAndLosesNothing)
{
    fake.devices->devices[QStringLiteral("builtin16")] = {QStringLiteral("Built-in 16k"), false, {16000, 1}};
    fake.devices->defaultDevice = QStringLiteral("builtin16");
    std::atomic<int> sleeps{0};
    auto env = fake.environment();
    env.sleep = [&](std::chrono::milliseconds) { ++sleeps; };
    recorder = std::make_unique<AudioRecorder>(env);

    auto value = [](std::size_t i) { return 0.1f + 0.6f * float((i * 7919) % 10007) / 10007.0f; };
    std::vector<float> fed;
    auto feedPattern = [&](std::size_t buffers) {
        for (std::size_t b = 0; b < buffers; ++b) {
            std::vector<float> buffer(kBuffer);
            for (float &s : buffer) {
                s = value(fed.size());
                fed.push_back(s);
            }
            engine().feed(buffer);
        }
    };

    fake.writes.holdBack = true;
    recorder->startRecording();
    feedPattern(938); // 3,842,048 samples: past 240 s at 16 kHz
    ASSERT_EQ(fake.writes.submitted, 1);
    feedPattern(3);   // the write has not begun: these belong to the chunk
    fake.time.advance(241s);

    QStringList files;
    std::thread stopper([&] { files = recorder->stopRecording(); });
    while (sleeps.load() == 0)
        std::this_thread::yield();
    std::this_thread::sleep_for(50ms); // the stop now waits for the write
    ASSERT_TRUE(fake.writes.runOne());
    stopper.join();
    written += files;

    ASSERT_EQ(files.size(), 2);
    const std::size_t chunk = 941 * kBuffer, overlap = 12000;
    const WavFile first = readWav(files[0]), second = readWav(files[1]);
    EXPECT_EQ(first.samples, std::vector<float>(fed.begin(), fed.begin() + std::ptrdiff_t(chunk)));
    EXPECT_EQ(second.samples, std::vector<float>(fed.begin() + std::ptrdiff_t(chunk - overlap), fed.end()));
}

// Buffers that arrive while the chunk is written (on another thread here) follow the carried
// overlap, whichever side of the hand-over they land on.
TEST_F(ChunkCutTest, BuffersArrivingDuringAChunkWriteFollowTheOverlap)
{
    fake.devices->devices[QStringLiteral("builtin16")] = {QStringLiteral("Built-in 16k"), false, {16000, 1}};
    fake.devices->defaultDevice = QStringLiteral("builtin16");
    recorder = std::make_unique<AudioRecorder>(fake.environment());

    std::vector<float> fed;
    auto feedPattern = [&](std::size_t buffers) {
        for (std::size_t b = 0; b < buffers; ++b) {
            std::vector<float> buffer(kBuffer);
            for (float &s : buffer) {
                s = 0.1f + 0.6f * float((fed.size() * 7919) % 10007) / 10007.0f;
                fed.push_back(s);
            }
            engine().feed(buffer);
        }
    };
    fake.writes.holdBack = true;
    recorder->startRecording();
    feedPattern(938);
    std::thread writer([&] { fake.writes.runOne(); });
    feedPattern(20);
    writer.join();
    fake.time.advance(241s);
    const QStringList files = stop();

    ASSERT_EQ(files.size(), 2);
    const WavFile first = readWav(files[0]), second = readWav(files[1]);
    const std::size_t chunk = first.samples.size();
    ASSERT_GE(chunk, 938 * kBuffer);
    EXPECT_EQ(first.samples, std::vector<float>(fed.begin(), fed.begin() + std::ptrdiff_t(chunk)));
    EXPECT_EQ(second.samples, std::vector<float>(fed.begin() + std::ptrdiff_t(chunk - 12000), fed.end()));
}

// Words said only in a chunk already cut off (a dictation held over four minutes) were still
// said: a cancel counts them, and removes the chunk's file.
TEST_F(ChunkCutTest, ACancelCountsTheSpeechOfTheChunksCutOff)
{
    QStringList cut;
    recorder->setOnChunk([&cut](const QString &path) { cut << path; });
    recorder->startRecording();
    feedTone(kBuffersToCut, 12 * kBuffer, kBuffersToCut * kBuffer); // a second of speech, then silence
    ASSERT_EQ(fake.writes.submitted, 1);
    feed(constant(48000, 0.0f));
    QCoreApplication::processEvents();
    ASSERT_EQ(cut.size(), 1);
    EXPECT_TRUE(recorder->cancelRecording());
    EXPECT_FALSE(QFile::exists(cut.first()));
}

TEST_F(ChunkCutTest, FailedChunkWriteKeepsTheSamplesAndRetries)
{
    fake.devices->devices[QStringLiteral("builtin16")] = {QStringLiteral("Built-in 16k"), false, {16000, 1}};
    fake.devices->defaultDevice = QStringLiteral("builtin16");
    recorder = std::make_unique<AudioRecorder>(fake.environment());
    const QString folder = DataFolder::privateTempDir();

    LogTail log;
    recorder->startRecording();
    // A file where the folder should be: the write fails even for root.
    ASSERT_TRUE(QDir().rename(folder, folder + QStringLiteral(".away")));
    TestEnvironment::writeFile(folder, "not a folder");
    feedTone(938);
    EXPECT_TRUE(log.contains(QStringLiteral("[Murmo] ERROR: Failed to write chunk 1")));
    QFile::remove(folder);
    ASSERT_TRUE(QDir().rename(folder + QStringLiteral(".away"), folder));
    feedTone(1, 0, 0, 938 * kBuffer); // the next buffer tries again
    EXPECT_EQ(fake.writes.submitted, 2);
    fake.time.advance(241s);
    const QStringList files = stop();
    ASSERT_EQ(files.size(), 2);
    EXPECT_EQ(readWav(files[0]).samples.size(), 939 * kBuffer);
    EXPECT_EQ(readWav(files[1]).samples.size(), 12000u);
}

// ---- pre-roll, level, callbacks ----

TEST_F(AudioRecorderTest, RecordingInTheIdleWindowStartsWithThePreRoll)
{
    fake.devices->defaultDevice = QStringLiteral("usb");
    recorder = std::make_unique<AudioRecorder>(fake.environment());
    int ready = 0;
    recorder->setOnReady([&] { ++ready; });

    recorder->startRecording();
    feed(sine(48000, 0.5f));
    fake.time.advance(1s);
    stop(); // external input: the engine keeps running
    ASSERT_TRUE(engine().isRunning());

    std::vector<float> before(20000);
    for (std::size_t i = 0; i < before.size(); ++i)
        before[i] = float(i) / 20000.0f;
    feed(before, 5000);
    recorder->startRecording();
    feed(constant(kBuffer, -0.25f));
    feed(constant(kBuffer, -0.5f));

    const auto samples = recorder->drainSamples();
    ASSERT_TRUE(samples);
    ASSERT_EQ(samples->size(), 14400 + 2 * kBuffer); // exactly 0.3 s at 48 kHz in front
    EXPECT_EQ(std::vector<float>(samples->begin(), samples->begin() + 14400),
              std::vector<float>(before.end() - 14400, before.end()));
    EXPECT_EQ((*samples)[14400], -0.25f);
    EXPECT_FALSE(recorder->drainSamples()); // drained: nothing left

    runMainQueue();
    EXPECT_EQ(ready, 2); // once per recording, on the first buffer
    EXPECT_FLOAT_EQ(recorder->currentRMS(), 1.0f); // 0.5 / 0.15 is capped at 1
}

// The idle stop ends the engine; the next press, maybe hours later, must not begin with the last
// sound heard before it.
TEST_F(AudioRecorderTest, AStoppedEnginesLastSoundIsNoLaterPreRoll)
{
    recorder->prepareEngine();
    feed(constant(20000, 0.5f));
    fake.time.advance(60s);
    ASSERT_FALSE(engine().isRunning());

    recorder->startRecording();
    ASSERT_TRUE(engine().isRunning());
    feed(constant(kBuffer, 0.25f));
    const auto samples = recorder->drainSamples();
    ASSERT_TRUE(samples);
    EXPECT_EQ(samples->size(), kBuffer);
    EXPECT_EQ(samples->front(), 0.25f);
    EXPECT_EQ(recorder->lastStartFacts().preRollFrames, 0u);
}

TEST_F(AudioRecorderTest, SilenceIsReportedOncePerRunOfSilence)
{
    std::vector<double> calls;
    recorder->setOnSilence([&](double seconds) { calls.push_back(seconds); });
    recorder->startRecording();
    const auto quiet = constant(kBuffer, 0.0005f), loud = sine(kBuffer, 0.2f);
    auto play = [&](const std::vector<float> &buffer, int count) {
        for (int i = 0; i < count; ++i) {
            engine().feed(buffer);
            fake.time.advance(100ms);
        }
        runMainQueue();
    };
    play(quiet, 30); // the first silent buffer starts the run at t=0; t=2.9 s at the last
    EXPECT_TRUE(calls.empty());
    play(quiet, 1);
    EXPECT_EQ(calls, std::vector<double>{3.0});
    play(quiet, 50);
    EXPECT_EQ(calls.size(), 1u);
    play(loud, 1);
    play(quiet, 31);
    EXPECT_EQ(calls, (std::vector<double>{3.0, 3.0}));
    EXPECT_NEAR(recorder->currentRMS(), 0.0005f / 0.15f, 1e-6);
}

// A word, then the key held on in true silence until the silence callback's soft tone plays.
// Through speakers beside the microphone the tone comes back into the recording: that is not
// the user's speech, and the share of speech is still counted over the word alone. A sound
// well after the tone is the user's, and counts.
TEST_F(AudioRecorderTest, TheSilenceTonesEchoIsNotSpeech)
{
    const struct {
        const char *name;
        int buffersAfterTone; // of silence, before the sound
        int files;
        float speechRatio;
    } cases[] = {{"the tone heard back", 1, 1, 1.0f}, {"a sound of the user's 1.7 s later", 20, 0, 0.0f}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        recorder = std::make_unique<AudioRecorder>(fake.environment());
        bool toneDue = false;
        recorder->setOnSilence([&](double) { toneDue = true; });
        recorder->startRecording();
        const auto play = [&](const std::vector<float> &buffer) {
            engine().feed(buffer);
            fake.time.advance(85ms); // a buffer of 4096 samples at 48 kHz
            runMainQueue();
        };
        const std::vector<float> word = constant(kBuffer, 0.02f), silence = constant(kBuffer, 0.0f);
        std::vector<float> blip = silence; // one level block, as loud as the tone comes back
        std::fill_n(blip.begin() + 1024, 1024, 0.01f);
        for (int i = 0; i < 5; ++i)
            play(word);
        int silent = 0;
        while (!toneDue && silent < 100) {
            play(silence);
            ++silent;
        }
        ASSERT_TRUE(toneDue);
        for (int i = 0; i < c.buffersAfterTone; ++i)
            play(silence);
        play(blip);
        play(silence);
        const std::size_t frames = (5 + silent + c.buffersAfterTone + 2) * kBuffer / 1024;
        const QStringList files = stop();
        EXPECT_EQ(files.size(), c.files);
        if (c.files)
            EXPECT_FLOAT_EQ(recorder->speechRatio(), c.speechRatio);
        else
            EXPECT_LT(recorder->speechRatio(), 0.15f) << frames;
    }
}

TEST_F(AudioRecorderTest, StopStreamingDropsSamplesAndStopsTheEngine)
{
    recorder->startRecording();
    feed(sine(48000, 0.5f));
    recorder->stopStreaming();
    EXPECT_FALSE(engine().isRunning());
    EXPECT_FALSE(recorder->drainSamples());
    EXPECT_EQ(fake.sleeps, 0);
}

// ---- engine life cycle ----

TEST_F(AudioRecorderTest, PreparedEngineStaysWarmUntilTheIdleStop)
{
    LogTail log;
    recorder->prepareEngine();
    ASSERT_TRUE(recorder->hasEngine());
    EXPECT_EQ(engine().starts, 1);
    EXPECT_TRUE(engine().isRunning()); // feeding the pre-roll
    fake.time.advance(59s);
    EXPECT_TRUE(engine().isRunning());
    fake.time.advance(1s);
    EXPECT_FALSE(engine().isRunning());
    EXPECT_EQ(engine().starts, 1);
    EXPECT_EQ(engine().tapFrames, 4096u);
    EXPECT_EQ(recorder->hwSampleRate(), 48000.0);
    EXPECT_TRUE(log.contains(QStringLiteral("[Murmo] Audio engine prepared at 48000.0Hz, 2ch, device=builtin")));

    // Preparing again replaces the engine and tears the old one down.
    FakeEngine &first = engine();
    recorder->prepareEngine();
    EXPECT_EQ(fake.devices->engines.size(), 2u);
    EXPECT_FALSE(first.hasTap());
    EXPECT_FALSE(first.isRunning());
}

// The program's set-up prepares on a task: nothing is asked of the sound server on its thread,
// and a press that comes before the task runs records from the first buffer on one engine.
TEST_F(AudioRecorderTest, BackgroundPreparationLeavesTheCallerAtOnce)
{
    recorder->prepareEngineInBackground();
    recorder->prepareEngineInBackground(); // one pending preparation at a time
    EXPECT_TRUE(fake.devices->engines.empty());
    EXPECT_FALSE(recorder->hasEngine());
    EXPECT_EQ(fake.preparations.submitted, 1);

    ASSERT_TRUE(fake.preparations.runOne());
    ASSERT_TRUE(recorder->hasEngine());
    EXPECT_TRUE(engine().isRunning()); // warm, as after prepareEngine()
    EXPECT_EQ(engine().starts, 1);

    recorder->prepareEngineInBackground(); // done: another one may follow
    EXPECT_EQ(fake.preparations.submitted, 2);
}

TEST_F(AudioRecorderTest, APressBeforeTheBackgroundPreparationRecordsOnOneEngine)
{
    recorder->prepareEngineInBackground();
    recorder->startRecording(); // the task has not run: the start prepares for itself
    ASSERT_EQ(fake.devices->engines.size(), 1u);
    FakeEngine &first = engine();
    first.feed(constant(kBuffer, 0.25f));

    ASSERT_TRUE(fake.preparations.runOne()); // late: it leaves the recording's engine alone
    EXPECT_EQ(fake.devices->engines.size(), 1u);
    EXPECT_TRUE(first.isRunning());
    first.feed(constant(kBuffer, 0.5f));
    const auto samples = recorder->drainSamples();
    ASSERT_TRUE(samples);
    ASSERT_EQ(samples->size(), 2 * kBuffer);
    EXPECT_EQ(samples->front(), 0.25f) << "the first buffer the device gave";
}

TEST_F(AudioRecorderTest, APreparationQueuedWhenTheRecorderGoesDoesNothing)
{
    recorder->prepareEngineInBackground();
    recorder.reset();
    ASSERT_TRUE(fake.preparations.runOne());
    EXPECT_TRUE(fake.devices->engines.empty());
}

// A chord's recording ends at once, leaves no file and does not keep the microphone open any
// longer than the warm window already running; a cold engine it started stops at once.
TEST_F(AudioRecorderTest, CancelledRecordingDropsItsAudioAndKeepsTheWarmWindow)
{
    const LogTail log;
    recorder->prepareEngine(); // warm until 60 s from now
    fake.time.advance(20s);
    recorder->startRecording();
    feed(sine(48000, 0.5f));
    recorder->cancelRecording();
    EXPECT_TRUE(log.contains(QStringLiteral("[Murmo] Recording cancelled, its audio dropped")));
    EXPECT_FALSE(recorder->drainSamples()) << "nothing recorded any more";
    EXPECT_TRUE(engine().isRunning());
    fake.time.advance(39s);
    EXPECT_TRUE(engine().isRunning());
    fake.time.advance(1s);
    EXPECT_FALSE(engine().isRunning()) << "stopped where the first window ended";

    // A later recording is a fresh one, with only its pre-roll and its own audio.
    recorder->startRecording();
    feed(constant(kBuffer, 0.25f));
    const auto samples = recorder->drainSamples();
    ASSERT_TRUE(samples);
    EXPECT_EQ(samples->size(), kBuffer);

    // An engine started for the cancelled recording goes cold at once.
    recorder->stopStreaming();
    ASSERT_FALSE(engine().isRunning());
    recorder->cancelRecording(); // not recording: nothing happens
    recorder->startRecording();
    ASSERT_TRUE(engine().isRunning());
    recorder->cancelRecording();
    fake.time.advance(0s);
    EXPECT_FALSE(engine().isRunning());
}

// A cancel says whether the audio it dropped held speech, by the test a stop's drop is judged
// by: a voice at the microphone, not its noise floor, the click of a key or a murmur, nor the
// start sound heard back through the speakers within 0.75 s of its cue.
TEST_F(AudioRecorderTest, ACancelSaysWhetherTheAudioItDroppedHeldSpeech)
{
    // Two seconds of a noise floor with `sounds` ({first sample, blocks, level}) over it.
    struct Sound {
        std::size_t from;
        std::size_t blocks;
        float level;
    };
    const auto overTheFloor = [](std::initializer_list<Sound> sounds) {
        std::vector<float> out = noiseFloor(96000, 0.002f);
        for (const Sound &sound : sounds)
            std::fill_n(out.begin() + std::ptrdiff_t(sound.from), sound.blocks * 1024, sound.level);
        return out;
    };
    const Sound startSound{9600, 12, 0.07f}; // 0.26 s, from 0.1 s after its cue
    const struct {
        const char *name;
        std::vector<float> samples;
        bool speech;
        std::size_t markedAt = 0; // the start sound's cue after these samples; 0: none
    } cases[] = {
        {"nobody speaking, a noise floor", noiseFloor(96000, 0.002f), false},
        {"the click of a key", overTheFloor({{4096, 1, 0.3f}}), false},
        {"a murmur under a voice's level", speechFrames(100, 24, 0.0049f), false},
        {"a word over the floor", overTheFloor({{4096, 5, 0.02f}}), true},
        {"the start sound heard back", overTheFloor({startSound}), false, 4800},
        {"the start sound not marked", overTheFloor({startSound}), true},
        {"a word after the start sound's echo", overTheFloor({startSound, {48000, 5, 0.02f}}), true, 4800},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        recorder = std::make_unique<AudioRecorder>(fake.environment());
        const LogTail log;
        recorder->startRecording();
        if (c.markedAt) {
            feed(std::vector<float>(c.samples.begin(), c.samples.begin() + std::ptrdiff_t(c.markedAt)));
            recorder->markOwnSound();
            feed(std::vector<float>(c.samples.begin() + std::ptrdiff_t(c.markedAt), c.samples.end()));
        } else {
            feed(c.samples);
        }
        EXPECT_EQ(recorder->cancelRecording(), c.speech);
        EXPECT_EQ(log.contains(QStringLiteral("[Murmo] Recording cancelled, its audio dropped (it held speech)")), c.speech);
        EXPECT_FALSE(recorder->cancelRecording()) << "nothing is recording any more";
    }
}

TEST_F(AudioRecorderTest, DeferredRebuildNeverReplacesANewerEngine)
{
    recorder->prepareEngine();
    recorder->tearDownEngine(true); // rebuild in 0.3 s
    recorder->tearDownEngine(true); // no engine: prepares at once
    ASSERT_EQ(fake.devices->engines.size(), 2u);
    fake.time.advance(1s);
    EXPECT_EQ(fake.devices->engines.size(), 2u);

    // A recording started inside the rebuild delay keeps its engine.
    recorder->tearDownEngine(true);
    recorder->startRecording();
    ASSERT_EQ(fake.devices->engines.size(), 3u);
    FakeEngine &recording = engine();
    fake.time.advance(1s);
    EXPECT_EQ(fake.devices->engines.size(), 3u);
    EXPECT_TRUE(recording.isRunning());
    recording.feed(constant(kBuffer, 0.1f));
    EXPECT_EQ(recorder->drainSamples()->size(), kBuffer);
}

TEST_F(AudioRecorderTest, InvalidFormatIsRetriedUntilADeviceAppears)
{
    fake.devices->defaultDevice = QStringLiteral("nothing");
    recorder = std::make_unique<AudioRecorder>(fake.environment());
    LogTail log;
    recorder->prepareEngine();
    EXPECT_FALSE(recorder->hasEngine());
    fake.time.advance(1100ms);
    EXPECT_EQ(fake.devices->engines.size(), 3u);
    // Said once while nothing changes: the retries are not a log line each.
    EXPECT_EQ(log.count(QStringLiteral("[Murmo] ERROR: Audio engine setup skipped: invalid format (rate=0.0, ch=0)")), 1);
    fake.devices->defaultDevice = QStringLiteral("builtin");
    fake.time.advance(500ms);
    EXPECT_TRUE(recorder->hasEngine());
    fake.time.advance(5s);
    EXPECT_EQ(fake.devices->engines.size(), 4u); // no more tries once it worked
}

TEST_F(AudioRecorderTest, EngineThatWillNotStartIsRebuiltOnceThenGivenUp)
{
    recorder->prepareEngine();
    fake.time.advance(60s); // idle: the next start starts the engine again
    engine().failStarts = 1;
    LogTail log;
    recorder->startRecording();
    EXPECT_TRUE(log.contains(QStringLiteral("[Murmo] ERROR: Audio engine start failed: device busy, rebuilding synchronously and retrying")));
    EXPECT_EQ(fake.devices->engines.size(), 2u);
    EXPECT_TRUE(engine().isRunning());
    fake.time.advance(300ms);
    recorder->stopRecording();
    fake.time.advance(60s);

    engine().failStarts = 1;
    fake.devices->devices[QStringLiteral("builtin")].format = {}; // the rebuild finds nothing usable
    recorder->startRecording();
    feed(sine(48000, 0.5f));
    fake.time.advance(1s);
    EXPECT_TRUE(stop().isEmpty());
}

TEST_F(AudioRecorderTest, IdleStopAfterExternalInput)
{
    fake.devices->defaultDevice = QStringLiteral("usb");
    recorder = std::make_unique<AudioRecorder>(fake.environment());
    LogTail log;
    recorder->startRecording();
    fake.time.advance(1s);
    stop();
    EXPECT_TRUE(log.contains(QStringLiteral("[Murmo] External input active \u2014 keeping engine running to preserve SCO state (will stop after idle)")));
    EXPECT_TRUE(engine().isRunning());

    // A recording inside the window cancels the idle stop.
    fake.time.advance(30s);
    recorder->startRecording();
    fake.time.advance(40s);
    EXPECT_TRUE(engine().isRunning());
    stop();
    fake.time.advance(59s);
    EXPECT_TRUE(engine().isRunning());
    fake.time.advance(1s);
    EXPECT_FALSE(engine().isRunning());
    EXPECT_EQ(log.count(QStringLiteral("[Murmo] Idle window elapsed \u2014 engine stopped, microphone released")), 1);

    // A built-in input stays warm too, without the headset line.
    fake.devices->defaultDevice = QStringLiteral("builtin");
    recorder->startRecording();
    stop();
    EXPECT_TRUE(engine().isRunning());
    fake.time.advance(60s);
    EXPECT_FALSE(engine().isRunning());
    EXPECT_EQ(log.count(QStringLiteral("[Murmo] External input active")), 2);
}

// ---- device changes ----

TEST_F(AudioRecorderTest, DeviceChangesRebuildAndTurnSoundsOffForExternalInputsOnce)
{
    int posted = 0;
    QObject context;
    NotificationCenter::shared().addObserver(Notifications::inputDeviceChanged, &context, [&](const QVariant &) { ++posted; });
    recorder->prepareEngine();
    recorder->startDeviceMonitoring();
    recorder->startDeviceMonitoring();
    EXPECT_EQ(fake.devices->listeners.size(), 1u);
    LogTail log;

    fake.devices->switchDefault(QStringLiteral("builtin")); // same device
    fake.devices->defaultDevice.clear();
    recorder->handleInputDeviceChange(); // no device
    // Nothing to rebuild or log, but those who show the microphone hear that there is none now.
    EXPECT_EQ(posted, 1);
    EXPECT_EQ(AudioRecorder::defaultInputFacts().presence, MicrophonePresence::Absent);
    EXPECT_EQ(log.text().count(QStringLiteral("\n")), 0);

    fake.devices->switchDefault(QStringLiteral("usb"));
    EXPECT_TRUE(log.contains(QStringLiteral("[Murmo] Audio input device changed: builtin \u2192 usb")));
    EXPECT_FALSE(Config::shared().playSounds());
    // Saved (in the background, off the thread that noticed the device).
    EXPECT_TRUE(Config::shared().flush());
    EXPECT_TRUE(QString::fromUtf8(TestEnvironment::readFile(Config::shared().path())).contains(QStringLiteral("\"play_sounds\": false")));
    EXPECT_EQ(posted, 2);
    EXPECT_FALSE(recorder->hasEngine());
    fake.time.advance(300ms); // the rebuild
    EXPECT_EQ(recorder->currentInputDeviceID(), QStringLiteral("usb"));

    // Another external input, then back to the built-in one: sounds stay as they are.
    Config::shared().setPlaySounds(true);
    fake.devices->switchDefault(QStringLiteral("usb2"));
    fake.time.advance(300ms);
    EXPECT_TRUE(Config::shared().playSounds());
    Config::shared().setPlaySounds(false);
    fake.devices->switchDefault(QStringLiteral("builtin"));
    fake.time.advance(300ms);
    EXPECT_FALSE(Config::shared().playSounds());

    // Sounds already off: connecting an external input writes nothing.
    QFile::remove(Config::shared().path());
    fake.devices->switchDefault(QStringLiteral("usb"));
    EXPECT_FALSE(QFile(Config::shared().path()).exists());
    EXPECT_EQ(log.count(QStringLiteral("auto-disabled Play Sounds")), 1);
    EXPECT_EQ(posted, 5);

    recorder.reset();
    EXPECT_TRUE(fake.devices->listeners.empty());
}

// Sounds turned off for an external input where the settings file does not take it: off for
// this run, and told, as the next start would turn them on again in silence. A save that
// went through tells nothing (the settings page says "Sounds off" where it shows them).
TEST_F(AudioRecorderTest, SoundsTurnedOffButNotSavedAreTold)
{
    QStringList told;
    AudioRecorder::Environment env = fake.environment();
    env.tell = [&](const QString &summary, const QString &body) { told << summary << body; };
    recorder = std::make_unique<AudioRecorder>(env);
    recorder->prepareEngine();
    recorder->startDeviceMonitoring();
    {
        TestEnvironment::BlockedDataFolder blocked;
        ASSERT_TRUE(blocked.blocked());
        fake.devices->switchDefault(QStringLiteral("usb"));
        EXPECT_FALSE(Config::shared().playSounds());
        EXPECT_TRUE(TestEnvironment::waitFor([&] { return !told.isEmpty(); }));
    }
    EXPECT_EQ(told, (QStringList{QStringLiteral("Sounds are off until Orvella quits"),
                                 QStringLiteral("An external microphone was connected, so Orvella turned its sounds "
                                                "off, but it could not write its settings in ~/.murmo to keep them "
                                                "off.")}));

    told.clear();
    fake.devices->switchDefault(QStringLiteral("builtin"));
    Config::shared().setPlaySounds(true);
    fake.devices->switchDefault(QStringLiteral("usb"));
    EXPECT_FALSE(Config::shared().playSounds());
    EXPECT_TRUE(Config::shared().flush());
    runMainQueue();
    EXPECT_TRUE(told.isEmpty());
}

TEST_F(AudioRecorderTest, DeviceChangeDuringRecordingRebuildsAfterTheStop)
{
    recorder->startDeviceMonitoring();
    recorder->startRecording();
    FakeEngine &first = engine();
    fake.devices->switchDefault(QStringLiteral("usb"));
    fake.time.advance(1s);
    EXPECT_TRUE(first.isRunning());
    EXPECT_EQ(fake.devices->engines.size(), 1u);

    LogTail log;
    feed(sine(48000, 0.5f));
    EXPECT_EQ(stop().size(), 1);
    EXPECT_TRUE(log.contains(QStringLiteral("[Murmo] Device changed during recording, rebuilding engine for next use")));
    EXPECT_FALSE(first.isRunning()); // external now, but a changed device is never kept running
    fake.time.advance(300ms);
    EXPECT_EQ(recorder->currentInputDeviceID(), QStringLiteral("usb"));
}

// An input unplugged right after it came: the rebuild for its arrival can open the input the
// default fell back to before that change's event comes. The change is still announced, so
// the settings leave the unplugged input's name, and the engine already on it is kept.
TEST_F(AudioRecorderTest, AChangeTheRebuildAlreadyOpenedIsStillAnnounced)
{
    int posted = 0;
    QObject context;
    NotificationCenter::shared().addObserver(Notifications::inputDeviceChanged, &context, [&](const QVariant &) { ++posted; });
    recorder->prepareEngine();
    recorder->startDeviceMonitoring();
    fake.devices->switchDefault(QStringLiteral("usb"));
    EXPECT_TRUE(AudioRecorder::defaultInputFacts().external);
    fake.devices->defaultDevice = QStringLiteral("builtin"); // its event is still on its way
    fake.time.advance(300ms);                                 // the rebuild for "usb"
    ASSERT_EQ(recorder->currentInputDeviceID(), QStringLiteral("builtin"));
    const std::size_t engines = fake.devices->engines.size();

    LogTail log;
    recorder->handleInputDeviceChange();
    EXPECT_TRUE(log.contains(QStringLiteral("[Murmo] Audio input device changed: usb \u2192 builtin")));
    EXPECT_EQ(posted, 2);
    // What the settings read once told.
    EXPECT_FALSE(AudioRecorder::defaultInputFacts().external);
    EXPECT_EQ(AudioRecorder::defaultInputFacts().name, QStringLiteral("Built-in Microphone"));
    fake.time.advance(1s);
    EXPECT_EQ(fake.devices->engines.size(), engines);
    EXPECT_TRUE(engine().isRunning());
}

TEST_F(AudioRecorderTest, RecorderMadeWithAnExternalInputDoesNotTurnSoundsOff)
{
    fake.devices->defaultDevice = QStringLiteral("usb");
    recorder = std::make_unique<AudioRecorder>(fake.environment());
    recorder->prepareEngine();
    fake.devices->switchDefault(QStringLiteral("usb2")); // no listener yet
    recorder->handleInputDeviceChange();
    EXPECT_TRUE(Config::shared().playSounds());
}

// The monitor of an output (what the speakers play) and no input at all are no microphone: the
// recorder never opens them, a start records nothing and says so, and the idle retries are
// quiet until a microphone comes.
TEST_F(AudioRecorderTest, AMonitorOrNoInputIsNoMicrophone)
{
    struct Case {
        const char *name;
        QString device;
        QString setupLine;
    };
    const Case cases[] = {
        {"the speakers' monitor", QStringLiteral("speakers.monitor"),
         QStringLiteral("[Murmo] ERROR: Audio engine setup skipped: no microphone (speakers.monitor is the monitor of an output)")},
        {"no input at all", QString(), QStringLiteral("[Murmo] ERROR: Audio engine setup skipped: no microphone (no input device)")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeAudio audio;
        audio.devices->defaultDevice = c.device;
        AudioRecorder recorder(audio.environment());
        recorder.startDeviceMonitoring();
        int ready = 0;
        recorder.setOnReady([&] { ++ready; });
        LogTail log;
        recorder.prepareEngine();
        audio.time.advance(5s);
        EXPECT_FALSE(recorder.hasEngine());
        EXPECT_EQ(log.count(c.setupLine), 1) << "once, however often it is tried";

        for (int press = 1; press <= 2; ++press) {
            EXPECT_EQ(recorder.startRecording(), MicrophoneError::NoMicrophone);
            for (const auto &engine : audio.devices->engines) {
                EXPECT_EQ(engine->starts, 0) << "never opened";
                engine->feed(std::vector<float>(kBuffer, 0.5f));
            }
            audio.time.advance(2s);
            runMainQueue();
            EXPECT_TRUE(recorder.stopRecording().isEmpty());
            EXPECT_EQ(log.count(QStringLiteral("[Murmo] ERROR: No microphone detected")), press);
        }
        EXPECT_EQ(ready, 0);
        EXPECT_EQ(log.count(c.setupLine), 1);
        EXPECT_FALSE(log.contains(QStringLiteral("Input device changed since last setup")));

        // A microphone is chosen: it records, and losing it is said again.
        audio.devices->switchDefault(QStringLiteral("builtin"));
        audio.time.advance(1s);
        ASSERT_TRUE(recorder.hasEngine());
        EXPECT_EQ(recorder.startRecording(), MicrophoneError::None);
        recorder.stopRecording();
        audio.devices->switchDefault(c.device.isEmpty() ? QStringLiteral("speakers.monitor") : c.device);
        audio.time.advance(1s);
        EXPECT_FALSE(recorder.hasEngine());
        EXPECT_EQ(recorder.startRecording(), MicrophoneError::NoMicrophone);
        EXPECT_EQ(log.count(QStringLiteral("[Murmo] ERROR: Audio engine setup skipped: no microphone")), 2);
    }
}

// A sound server that does not answer (starting, or stalled) says nothing of a microphone: it
// is told as waiting for the server, never as no microphone, and the microphone it answers with
// later records.
TEST_F(AudioRecorderTest, ASilentSoundServerIsNotNoMicrophone)
{
    FakeAudio audio;
    audio.devices->defaultDevice = QStringLiteral("builtin");
    audio.devices->silent = true;
    AudioRecorder recorder(audio.environment());
    recorder.startDeviceMonitoring();
    runMainQueue();
    LogTail log;
    recorder.prepareEngine();
    audio.time.advance(2s);
    EXPECT_FALSE(recorder.hasEngine());
    EXPECT_EQ(log.count(QStringLiteral("[Murmo] ERROR: Audio engine setup skipped: the sound server did not answer (waiting for it)")), 1);
    EXPECT_EQ(recorder.startRecording(), MicrophoneError::ServerSilent);
    EXPECT_TRUE(log.contains(QStringLiteral("[Murmo] ERROR: Waiting for the sound server")));
    EXPECT_FALSE(log.contains(QStringLiteral("No microphone")));
    EXPECT_FALSE(log.contains(QStringLiteral("no microphone")));
    EXPECT_EQ(AudioRecorder::defaultInputFacts().presence, MicrophonePresence::ServerSilent);
    EXPECT_EQ(microphoneErrorTitle(MicrophoneError::ServerSilent), soundServerSilentTitle());
    EXPECT_EQ(microphoneErrorText(MicrophoneError::ServerSilent), soundServerSilentText());

    // The server answers at last: its microphone is told and recorded.
    audio.devices->silent = false;
    audio.devices->switchDefault(QStringLiteral("builtin"));
    runMainQueue();
    audio.time.advance(1s);
    EXPECT_TRUE(recorder.hasEngine());
    EXPECT_EQ(AudioRecorder::defaultInputFacts().presence, MicrophonePresence::Present);
    EXPECT_EQ(recorder.startRecording(), MicrophoneError::None);
    recorder.stopRecording();
}

// Runs `call` on a thread of its own and gives its result. A call that never returns (it waits
// on a lock its own thread holds) ends the test program naming it: waiting would hang the run.
template <typename Call>
auto returning(const char *what, Call call)
{
    std::packaged_task<decltype(call())()> task(std::move(call));
    auto result = task.get_future();
    std::thread(std::move(task)).detach();
    if (result.wait_for(30s) != std::future_status::ready) {
        std::fprintf(stderr, "%s did not return: it deadlocked\n", what);
        std::_Exit(1);
    }
    return result.get();
}

// A meeting started before its microphone (none plugged in, only the speakers' monitor, or a
// sound server that does not answer) asks its recorder every second to resume: each ask starts
// the recording once a microphone is there, says nothing more than the start did and adds no
// retries of its own; the microphone that comes records into the meeting.
TEST_F(AudioRecorderTest, AResumeWithoutARecordingStartsOneOnceTheMicrophoneComes)
{
    struct Case {
        const char *name;
        QString device;
        bool silent;
        MicrophoneError found;
    };
    const Case cases[] = {
        {"the speakers' monitor", QStringLiteral("speakers.monitor"), false, MicrophoneError::NoMicrophone},
        {"no input at all", QString(), false, MicrophoneError::NoMicrophone},
        {"a silent sound server", QStringLiteral("builtin"), true, MicrophoneError::ServerSilent},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeAudio audio;
        audio.devices->defaultDevice = c.device;
        audio.devices->silent = c.silent;
        AudioRecorder recorder(audio.environment());
        recorder.startDeviceMonitoring();
        runMainQueue();
        LogTail log;
        EXPECT_EQ(recorder.startRecording(), c.found);
        EXPECT_FALSE(recorder.isCapturing());
        const int madeBefore = audio.devices->made;
        for (int second = 0; second < 20; ++second) {
            EXPECT_EQ(returning("resumeRecording", [&] { return recorder.resumeRecording(); }), c.found);
            audio.time.advance(1s);
        }
        EXPECT_FALSE(recorder.isCapturing());
        EXPECT_EQ(log.count(QStringLiteral("[Murmo] ERROR: ") + microphoneErrorTitle(c.found)), 1) << "the start's";
        // One try a second from the asks, two from the recorder's own retry: no more chains.
        EXPECT_LE(audio.devices->made - madeBefore, 3 * 20 + 2);

        // The microphone comes (plugged in, or the server answers with it).
        audio.devices->silent = false;
        audio.devices->switchDefault(QStringLiteral("builtin"));
        runMainQueue();
        audio.time.advance(1s);
        EXPECT_EQ(returning("resumeRecording", [&] { return recorder.resumeRecording(); }), MicrophoneError::None);
        EXPECT_TRUE(recorder.isCapturing());
        const int engines = audio.devices->made;
        EXPECT_EQ(recorder.resumeRecording(), MicrophoneError::None) << "recording: nothing to do";
        EXPECT_EQ(audio.devices->made, engines);
        audio.devices->lastEngine().feed(constant(kBuffer, 0.25f));
        const auto samples = recorder.drainSamples();
        ASSERT_TRUE(samples);
        EXPECT_EQ(samples->size(), kBuffer);
        EXPECT_EQ(log.count(QStringLiteral("[Murmo] Recording at 48000.0Hz, device=builtin")), 1);
        recorder.stopStreaming();
    }
}

// A sound server that stalls (stopped, hung) keeps the stream open and sends nothing: the
// recording does not capture once no buffer has come for the stall limit, says so once, keeps
// its engine (no rebuild against a server that does not answer) and captures again with the
// next buffer. A quiet room is no stall: silence still comes as buffers.
TEST_F(AudioRecorderTest, AStreamThatSendsNothingIsNotCapturingButSilenceIs)
{
    LogTail log;
    ASSERT_EQ(recorder->startRecording(), MicrophoneError::None);
    const std::chrono::milliseconds buffer(kBuffer * 1000 / 48000); // 85 ms of sound a buffer
    for (int i = 0; i < 200; ++i) { // 17 s of true silence
        engine().feed(constant(kBuffer, 0.0f));
        fake.time.advance(buffer);
        ASSERT_TRUE(recorder->isCapturing()) << "after " << i << " silent buffers";
    }

    // The server stops sending.
    const std::chrono::milliseconds limit(AudioRecorder::stallLimitMs);
    fake.time.advance(limit - buffer - 1ms);
    EXPECT_TRUE(recorder->isCapturing()) << "a buffer may still come";
    fake.time.advance(1ms + buffer);
    EXPECT_FALSE(recorder->isCapturing());
    const int made = fake.devices->made;
    for (int second = 0; second < 10; ++second) {
        EXPECT_EQ(recorder->resumeRecording(), MicrophoneError::None);
        EXPECT_FALSE(recorder->isCapturing());
        fake.time.advance(1s);
    }
    EXPECT_EQ(fake.devices->made, made) << "no engine made while the server does not answer";
    EXPECT_EQ(log.count(QStringLiteral("[Murmo] ERROR: No sound from builtin for ")), 1);

    // It sends again: captured from there on, into the same recording.
    engine().feed(constant(kBuffer, 0.25f));
    EXPECT_TRUE(recorder->isCapturing());
    const auto samples = recorder->drainSamples();
    ASSERT_TRUE(samples);
    EXPECT_EQ(samples->size(), 201 * kBuffer);
    // A stall is counted from the start of a recording, not from the last one's buffers.
    recorder->stopStreaming();
    fake.time.advance(limit * 2);
    ASSERT_EQ(recorder->startRecording(), MicrophoneError::None);
    EXPECT_TRUE(recorder->isCapturing());
}

// The session ends: the microphone closes at once, or when the recording under way is stopped,
// instead of staying warm for the idle minute; the next recording opens it again.
TEST_F(AudioRecorderTest, ReleasingTheMicrophoneClosesItAtOnceOrAtTheStop)
{
    recorder->prepareEngine();
    ASSERT_TRUE(engine().isRunning());
    recorder->releaseMicrophone();
    fake.time.advance(0ms);
    EXPECT_FALSE(engine().isRunning());

    EXPECT_EQ(recorder->startRecording(), MicrophoneError::None);
    EXPECT_TRUE(engine().isRunning());
    recorder->releaseMicrophone(); // during the recording
    EXPECT_TRUE(engine().isRunning()) << "the recording goes on until it is stopped";
    stop();
    fake.time.advance(0ms);
    EXPECT_FALSE(engine().isRunning());

    // A new recording wants it warm again.
    EXPECT_EQ(recorder->startRecording(), MicrophoneError::None);
    stop();
    fake.time.advance(1s);
    EXPECT_TRUE(engine().isRunning());
    fake.time.advance(60s);
    EXPECT_FALSE(engine().isRunning());
}

TEST_F(AudioRecorderTest, StartNoticesADeviceChangedSinceSetup)
{
    recorder->prepareEngine();
    fake.devices->defaultDevice = QStringLiteral("usb2");
    LogTail log;
    recorder->startRecording();
    EXPECT_TRUE(log.contains(QStringLiteral("[Murmo] Input device changed since last setup (builtin \u2192 usb2), rebuilding synchronously")));
    EXPECT_TRUE(log.contains(QStringLiteral("[Murmo] Recording at 16000.0Hz, device=usb2")));
    EXPECT_TRUE(engine().isRunning());
}

} // namespace
