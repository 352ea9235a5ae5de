// The recorder against the test session's real sound server: a null sink "orvella_sink", the
// microphone "orvella_mic" hearing it (the default source), and a null source "orvella_source".

#include "AudioRecorder.h"
#include "AudioTestSupport.h"
#include "PulseAudioDevices.h"
#include "PrivateSoundServer.h"

#include "Config.h"
#include "NotificationCenter.h"
#include "Notifications.h"
#include "RecordedProcess.h"
#include "SignalPower.h"
#include "TestEnvironment.h"
#include "RealSoundServer.h"

#include <QCoreApplication>
#include <QScopeGuard>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>
#include <pulse/simple.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <span>
#include <thread>

using namespace std::chrono_literals;

namespace {

const QString kMic = QStringLiteral("orvella_mic");
const QString kMonitor = QStringLiteral("orvella_sink.monitor");

QString pactl(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("pactl"), arguments);
    process.waitForFinished(10'000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// pactl where the test depends on the command being carried out: empty when it was, else why not.
QString pactlError(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("pactl"), arguments);
    if (!process.waitForFinished(30'000))
        return QStringLiteral("pactl did not finish");
    if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        return {};
    return QStringLiteral("pactl exited with %1: %2").arg(process.exitCode()).arg(QString::fromUtf8(process.readAllStandardError()));
}

// Keeps the Qt event loop running for `duration` (timers and queued calls happen meanwhile).
void runFor(std::chrono::milliseconds duration)
{
    TestEnvironment::waitFor([] { return false; }, duration);
}

// The strongest frequency between 100 Hz and 2 kHz, in 10 Hz steps.
double strongestHz(const std::vector<float> &samples, double rate)
{
    double bestHz = 0, bestPower = -1;
    for (double hz = 100; hz <= 2000; hz += 10) {
        const double power = powerAt(samples, hz, rate);
        if (power > bestPower) {
            bestPower = power;
            bestHz = hz;
        }
    }
    return bestHz;
}

class AudioRecorderSessionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ORVELLA_REQUIRE_SESSION();
        pactl({QStringLiteral("set-default-source"), kMic});
    }
    void TearDown() override
    {
        if (!TestEnvironment::inSession())
            return;
        pactl({QStringLiteral("set-default-source"), kMic});
        if (!module.isEmpty())
            pactl({QStringLiteral("unload-module"), module});
    }

    QString module; // a module this test loaded
};

TEST(PulseAudioDevicesTest, WhatCountsAsExternal)
{
    struct Case {
        const char *name;
        PulseAudioDevices::SourceTraits traits;
        bool external;
    };
    const Case cases[] = {
        {"USB microphone", {QStringLiteral("usb"), {}, false}, true},
        {"Bluetooth headset", {QStringLiteral("bluetooth"), QStringLiteral("headset"), false}, true},
        {"headset on the analogue jack", {QStringLiteral("pci"), QStringLiteral("headset"), false}, true},
        {"webcam", {{}, QStringLiteral("webcam"), false}, true},
        {"built-in PCI microphone", {QStringLiteral("pci"), QStringLiteral("internal"), false}, false},
        {"SoC microphone", {QStringLiteral("platform"), {}, false}, false},
        {"null source", {{}, {}, false}, false},
        {"monitor of a USB sink", {QStringLiteral("usb"), QStringLiteral("headphone"), true}, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PulseAudioDevices::isExternal(c.traits), c.external) << c.name;
}

// Chunk files are float WAV that sox reads without a warning. (Here rather than in the
// sanitizer-checked recorder test: starting a process there confuses ThreadSanitizer.)
TEST(AudioWavFileTest, SoxReadsAChunkFileWithoutAWarning)
{
    const QString path = TestEnvironment::home() + QStringLiteral("/sox-check.wav");
    ASSERT_TRUE(AudioRecorder::writeWAV(std::vector<float>{0.0f, 0.25f, -0.5f, 1.0f}, path, 16000));
    QProcess sox;
    sox.start(QStringLiteral("sox"), {QStringLiteral("-V2"), path, QStringLiteral("-n"), QStringLiteral("stat")});
    ASSERT_TRUE(sox.waitForFinished(10'000));
    const QString soxSaid = QString::fromUtf8(sox.readAllStandardError());
    EXPECT_EQ(sox.exitCode(), 0);
    EXPECT_FALSE(soxSaid.contains(QStringLiteral("WARN"))) << soxSaid.toStdString();
    EXPECT_TRUE(soxSaid.contains(QStringLiteral("Samples read:                 4"))) << soxSaid.toStdString();
}

TEST_F(AudioRecorderSessionTest, RecordsATonePlayedIntoTheSink)
{
    EXPECT_FALSE(AudioRecorder::isExternalInputDevice());
    EXPECT_EQ(AudioRecorder::defaultInputDeviceName().value_or(QString()), QStringLiteral("Orvella-test-microphone"));

    // A 440 Hz tone, 6 s long, played into the sink.
    std::vector<float> tone(48000 * 6);
    for (std::size_t i = 0; i < tone.size(); ++i)
        tone[i] = 0.5f * float(std::sin(2 * M_PI * 440.0 * double(i) / 48000.0));
    const QString tonePath = TestEnvironment::home() + QStringLiteral("/tone.wav");
    ASSERT_TRUE(AudioRecorder::writeWAV(tone, tonePath, 48000));

    AudioRecorder recorder({.devices = SoundServer::backend()->inputDevices()});
    recorder.prepareEngine();
    ASSERT_TRUE(recorder.hasEngine());
    EXPECT_EQ(recorder.currentInputDeviceID(), kMic);

    QProcess player;
    player.start(QStringLiteral("paplay"), {QStringLiteral("-d"), QStringLiteral("orvella_sink"), tonePath});
    ASSERT_TRUE(player.waitForStarted());
    int ready = 0;
    recorder.setOnReady([&] { ++ready; });
    recorder.startRecording();
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return recorder.currentRMS() > 0.5f; }));
    runFor(1500ms);
    const QStringList files = recorder.stopRecording();
    player.kill();
    player.waitForFinished();

    EXPECT_EQ(ready, 1);
    ASSERT_EQ(files.size(), 1);
    const WavFile wav = readWav(files[0]);
    QFile::remove(files[0]);
    ASSERT_TRUE(wav.ok);
    EXPECT_EQ(wav.formatTag, 3);
    EXPECT_EQ(wav.sampleRate, 16000u);
    EXPECT_EQ(wav.channels, 1);
    ASSERT_GT(wav.samples.size(), 16000u);

    const std::vector<float> last(wav.samples.end() - 16000, wav.samples.end());
    EXPECT_EQ(strongestHz(last, 16000), 440.0);
}

// The microphone is stereo. Left: a 440 Hz tone; right: the same tone inverted plus a
// quiet 1 kHz tone. The recording is the left channel alone; a mix-down would cancel the
// 440 Hz tone and leave only the 1 kHz one.
TEST_F(AudioRecorderSessionTest, RecordsTheFirstChannelOfAStereoSource)
{
    std::vector<float> frames(48000 * 6 * 2);
    for (std::size_t i = 0; i < frames.size() / 2; ++i) {
        const float left = 0.5f * float(std::sin(2 * M_PI * 440.0 * double(i) / 48000.0));
        frames[2 * i] = left;
        frames[2 * i + 1] = -left + 0.2f * float(std::sin(2 * M_PI * 1000.0 * double(i) / 48000.0));
    }
    const QString rawPath = TestEnvironment::home() + QStringLiteral("/stereo.raw");
    TestEnvironment::writeFile(rawPath, QByteArray(reinterpret_cast<const char *>(frames.data()),
                                                   qsizetype(frames.size() * sizeof(float))));

    AudioRecorder recorder({.devices = SoundServer::backend()->inputDevices()});
    recorder.prepareEngine();
    ASSERT_TRUE(recorder.hasEngine());
    QProcess player;
    player.start(QStringLiteral("paplay"), {QStringLiteral("--raw"), QStringLiteral("--format=float32le"),
                                            QStringLiteral("--rate=48000"), QStringLiteral("--channels=2"),
                                            QStringLiteral("-d"), QStringLiteral("orvella_sink"), rawPath});
    ASSERT_TRUE(player.waitForStarted());
    recorder.startRecording();
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return recorder.currentRMS() > 0.5f; }));
    runFor(1500ms);
    const QStringList files = recorder.stopRecording();
    player.kill();
    player.waitForFinished();

    ASSERT_EQ(files.size(), 1);
    const WavFile wav = readWav(files[0]);
    QFile::remove(files[0]);
    ASSERT_GT(wav.samples.size(), 16000u);
    const std::vector<float> last(wav.samples.end() - 16000, wav.samples.end());
    EXPECT_EQ(strongestHz(last, 16000), 440.0);
    EXPECT_LT(powerAt(last, 1000, 16000), powerAt(last, 440, 16000) / 1000);
}

TEST_F(AudioRecorderSessionTest, SwitchingTheDefaultSourceRebuildsTheEngine)
{
    AudioRecorder recorder({.devices = SoundServer::backend()->inputDevices()});
    recorder.prepareEngine();
    recorder.startDeviceMonitoring();
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return recorder.followsDeviceChanges(); }));
    ASSERT_EQ(recorder.currentInputDeviceID(), kMic);
    int posted = 0;
    QObject context;
    NotificationCenter::shared().addObserver(Notifications::inputDeviceChanged, &context, [&](const QVariant &) { ++posted; });
    LogTail log;

    pactl({QStringLiteral("set-default-source"), QStringLiteral("orvella_source")});
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return recorder.currentInputDeviceID() == QStringLiteral("orvella_source"); }));
    EXPECT_GE(posted, 1);
    EXPECT_TRUE(log.contains(QStringLiteral("[Murmo] Audio input device changed: orvella_mic \u2192 orvella_source")));
    EXPECT_TRUE(log.contains(QStringLiteral("[Murmo] Audio engine prepared at ")));
    EXPECT_TRUE(log.contains(QStringLiteral("device=orvella_source")));
    EXPECT_TRUE(recorder.hasEngine());
}

TEST_F(AudioRecorderSessionTest, AUsbSourceTurnsSoundsOffOnce)
{
    Config::shared().setPlaySounds(true);
    AudioRecorder recorder({.devices = SoundServer::backend()->inputDevices()});
    recorder.prepareEngine();
    recorder.startDeviceMonitoring();
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return recorder.followsDeviceChanges(); }));
    LogTail log;

    // A source on the USB bus (this daemon's null source takes no properties; a remap of the
    // session's null source does).
    module = pactl({QStringLiteral("load-module"), QStringLiteral("module-remap-source"), QStringLiteral("source_name=fake_usb"),
                    QStringLiteral("master=orvella_source"), QStringLiteral("source_properties=device.bus=usb")});
    ASSERT_FALSE(module.isEmpty());
    auto switchTo = [&](const QString &source) {
        pactl({QStringLiteral("set-default-source"), source});
        return TestEnvironment::waitFor([&] { return recorder.currentInputDeviceID() == source; });
    };
    ASSERT_TRUE(switchTo(QStringLiteral("fake_usb")));
    EXPECT_TRUE(AudioRecorder::isExternalInputDevice());
    EXPECT_FALSE(Config::shared().playSounds());
    EXPECT_TRUE(Config::shared().flush());   // saved in the background
    EXPECT_TRUE(QString::fromUtf8(TestEnvironment::readFile(Config::shared().path())).contains(QStringLiteral("\"play_sounds\": false")));

    ASSERT_TRUE(switchTo(kMic));
    ASSERT_TRUE(switchTo(QStringLiteral("fake_usb")));
    EXPECT_EQ(log.count(QStringLiteral("[Murmo] External input connected \u2014 auto-disabled Play Sounds")), 1);
}

// A tone burst at 48 kHz: `toneSeconds` of 440 Hz, then `silenceSeconds` of silence.
std::vector<float> burst(double toneSeconds, double silenceSeconds)
{
    std::vector<float> samples(std::size_t(48000 * (toneSeconds + silenceSeconds)));
    for (std::size_t i = 0; i < std::size_t(48000 * toneSeconds); ++i)
        samples[i] = 0.5f * float(std::sin(2 * M_PI * 440.0 * double(i) / 48000.0));
    return samples;
}

// The same burst written as a WAV file.
QString burstFile(double toneSeconds, double silenceSeconds)
{
    const std::vector<float> samples = burst(toneSeconds, silenceSeconds);
    const QString path = TestEnvironment::home() + QStringLiteral("/burst-%1.wav").arg(toneSeconds);
    AudioRecorder::writeWAV(samples, path, 48000);
    return path;
}

// Seconds from the first to the last sample louder than 0.05 (0 when there is none).
double loudSpanSeconds(const std::vector<float> &samples, double rate)
{
    std::size_t first = samples.size(), last = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (std::fabs(samples[i]) > 0.05f) {
            first = std::min(first, i);
            last = i;
        }
    }
    return first < samples.size() ? double(last - first + 1) / rate : 0.0;
}

// The speakers' monitor as the default source is no microphone: it has no name, the recorder
// opens no stream on it while the speakers play, and a start records nothing and says why.
TEST_F(AudioRecorderSessionTest, TheSpeakersMonitorIsNeverRecorded)
{
    pactl({QStringLiteral("set-default-source"), kMonitor});
    // The server's change event has reached the program (the name is kept until it does).
    ASSERT_TRUE(TestEnvironment::waitFor([] { return PulseAudioDevices::shared()->defaultInputDevice() == kMonitor; }));
    EXPECT_FALSE(AudioRecorder::defaultInputDeviceName());
    EXPECT_EQ(AudioRecorder::defaultInputFacts().name, QString());
    const std::shared_ptr<AudioInputEngine> engine = PulseAudioDevices::shared()->makeEngine();
    EXPECT_EQ(engine->deviceId(), kMonitor);
    EXPECT_EQ(engine->inputKind(), AudioInputEngine::InputKind::Monitor);
    QString error;
    EXPECT_FALSE(engine->start(&error));
    EXPECT_EQ(error, QStringLiteral("orvella_sink.monitor is the monitor of an output, not a microphone"));

    const QString tonePath = burstFile(6.0, 0.0);
    QProcess player;
    player.start(QStringLiteral("paplay"), {QStringLiteral("-d"), QStringLiteral("orvella_sink"), tonePath});
    ASSERT_TRUE(player.waitForStarted());
    AudioRecorder recorder({.devices = SoundServer::backend()->inputDevices()});
    LogTail log;
    recorder.prepareEngine();
    EXPECT_FALSE(recorder.hasEngine());
    EXPECT_EQ(recorder.startRecording(), MicrophoneError::NoMicrophone);
    runFor(500ms);
    // No recording stream of this process on any source.
    const QString ours = QStringLiteral("application.process.id = \"%1\"").arg(QCoreApplication::applicationPid());
    EXPECT_FALSE(pactl({QStringLiteral("list"), QStringLiteral("source-outputs")}).contains(ours));
    EXPECT_EQ(recorder.currentRMS(), 0.0f);
    EXPECT_TRUE(recorder.stopRecording().isEmpty());
    player.kill();
    player.waitForFinished();
    EXPECT_EQ(log.count(QStringLiteral("[Murmo] ERROR: No microphone detected")), 1);
    EXPECT_EQ(log.count(QStringLiteral("[Murmo] ERROR: Audio engine setup skipped: no microphone (orvella_sink.monitor is the monitor of an output)")), 1);
}

// A playback stream into the session's sink, connected before it is needed: what it is given
// reaches the sink within its 50 ms buffer. A player process started at that moment can take
// seconds on a busy machine, and the recording would then hold mostly nothing.
class ConnectedPlayer
{
public:
    ConnectedPlayer()
    {
        const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, 48000, 1};
        const std::uint32_t target = 48000 / 20 * sizeof(float);
        const pa_buffer_attr attr{std::uint32_t(-1), target, std::uint32_t(-1), std::uint32_t(-1), std::uint32_t(-1)};
        int error = 0;
        stream_ = pa_simple_new(nullptr, "AudioRecorderSessionTest", PA_STREAM_PLAYBACK, "orvella_sink", "burst", &spec,
                                nullptr, &attr, &error);
    }
    ~ConnectedPlayer()
    {
        if (thread_.joinable())
            thread_.join();
        if (stream_)
            pa_simple_free(stream_);
    }
    bool connected() const { return stream_ != nullptr; }
    // Writes and drains on a thread of its own, once per player; played() once the sink has
    // played it all.
    void play(std::vector<float> samples)
    {
        thread_ = std::thread([this, samples = std::move(samples)] {
            int error = 0;
            pa_simple_write(stream_, samples.data(), samples.size() * sizeof(float), &error);
            pa_simple_drain(stream_, &error);
            played_ = true;
        });
    }
    bool played() const { return played_; }

private:
    pa_simple *stream_ = nullptr;
    std::thread thread_;
    std::atomic<bool> played_{false};
};

// Speech that begins just after the key went down is kept whole: the engine delivers as the
// source records, so nothing of the first 50 ms goes missing.
TEST_F(AudioRecorderSessionTest, SpeechStartingRightAfterTheStartIsKeptWhole)
{
    for (bool warm : {true, false}) {
        SCOPED_TRACE(warm ? "warm engine" : "cold engine");
        ConnectedPlayer player;
        ASSERT_TRUE(player.connected());
        AudioRecorder recorder({.devices = SoundServer::backend()->inputDevices()});
        // The quiet frames the recorder was given since the last loud one: the burst is over
        // for it too once more than the burst's silence has come after the sink played it all.
        std::atomic<bool> heardLoud{false};
        std::atomic<std::size_t> quietFrames{0};
        recorder.setOnAudioBuffer([&](std::span<const float> samples) {
            if (std::any_of(samples.begin(), samples.end(), [](float sample) { return std::fabs(sample) > 0.05f; })) {
                heardLoud = true;
                quietFrames = 0;
            } else {
                quietFrames += samples.size();
            }
        });
        if (warm)
            recorder.prepareEngine();
        recorder.startRecording();
        ASSERT_TRUE(recorder.hasEngine());
        runFor(50ms);
        player.play(burst(0.5, 0.3));
        ASSERT_TRUE(TestEnvironment::waitFor([&] {
            return player.played() && heardLoud && double(quietFrames) > 0.35 * recorder.hwSampleRate();
        }));
        recorder.setOnAudioBuffer(nullptr);
        const QStringList files = recorder.stopRecording();
        ASSERT_EQ(files.size(), 1);
        const WavFile wav = readWav(files[0]);
        QFile::remove(files[0]);
        ASSERT_TRUE(wav.ok);
        // The sound server itself loses about 20 ms of a 0.5 s burst played into a null sink.
        EXPECT_GE(loudSpanSeconds(wav.samples, 16000), 0.47);
    }
}

// On a warm engine the 0.3 s heard before the start lead the recording: it holds all the
// engine delivered while it ran, and the pre-roll's tone before that.
TEST_F(AudioRecorderSessionTest, WarmEngineStartsWithThePreRoll)
{
    const QString tone = burstFile(20.0, 0.0);
    AudioRecorder recorder({.devices = SoundServer::backend()->inputDevices()});
    std::atomic<std::size_t> delivered{0};
    recorder.setOnAudioBuffer([&](std::span<const float> samples) { delivered += samples.size(); });
    recorder.prepareEngine();
    QProcess player;
    player.start(QStringLiteral("paplay"), {QStringLiteral("-d"), QStringLiteral("orvella_sink"), tone});
    ASSERT_TRUE(player.waitForStarted());
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return recorder.currentRMS() > 0.5f; }));
    runFor(500ms);

    recorder.startRecording();
    // Counted once the recording runs, and before it stops: all of it is in the recording but
    // at most the one buffer whose count came before it was kept.
    const std::size_t from = delivered;
    runFor(1000ms);
    const std::size_t to = delivered;
    const QStringList files = recorder.stopRecording();
    recorder.setOnAudioBuffer(nullptr);
    player.kill();
    player.waitForFinished();

    ASSERT_EQ(files.size(), 1);
    const WavFile wav = readWav(files[0]);
    QFile::remove(files[0]);
    ASSERT_TRUE(wav.ok);
    const double deliveredSeconds = double(to - from) / recorder.hwSampleRate();
    const double tapBufferSeconds = double(AudioRecorder::tapBufferFrames) / recorder.hwSampleRate();
    const double seconds = double(wav.samples.size()) / 16000.0;
    EXPECT_GE(seconds, deliveredSeconds + AudioRecorder::preRollDuration - tapBufferSeconds - 0.01);
    const std::vector<float> preRoll(wav.samples.begin(), wav.samples.begin() + 4800);
    EXPECT_EQ(strongestHz(preRoll, 16000), 440.0);
}

// The private sound server's two microphones.
const QString kTwoSources = QStringLiteral("load-module module-null-source source_name=first\n"
                                           "load-module module-null-source source_name=second\n"
                                           "set-default-source first\n");

namespace {

// PipeWire's PulseAudio server (0.3.65, Debian 12) was seen, on a loaded machine, to stop telling
// one connection of default changes (2 runs in about 130 of the case below): no event came, and its own answers on
// that connection kept the old default, while a new client was told the new one. Nothing a
// client sends on that connection brings it back. True when that is what happened (the
// connection's answer differs from a new client's), so that a test can tell it from a fault of
// ours and run its case again on a new connection.
bool serverForgotThisConnection(PulseAudioDevices &devices, const QString &socket)
{
    const auto ours = devices.askDefaultInput();
    const QString theirs = pactl({QStringLiteral("-s"), socket, QStringLiteral("get-default-source")});
    if (!ours || ours->device == theirs)
        return false;
    std::fprintf(stderr, "The server answers this connection \"%s\" and a new client \"%s\"\n", qPrintable(ours->device),
                 qPrintable(theirs));
    return true;
}

} // namespace

// A private sound server of the test's own (the session's must stay up), stopped and started
// again: the device events come back without any query from the program.
TEST(PulseAudioDevicesRestartTest, ChangeEventsResumeAfterTheServerRestarts)
{
    ORVELLA_REQUIRE_SESSION();
    PrivateSoundServer sound(kTwoSources);
    QProcess server;
    ASSERT_TRUE(sound.start(server));
    auto devices = std::make_shared<PulseAudioDevices>();
    QStringList heard;
    const int token = devices->addListener([&] { heard << devices->defaultInputDevice(); });
    ASSERT_EQ(devices->defaultInputDevice(), QStringLiteral("first"));

    server.kill();
    server.waitForFinished();
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return heard == QStringList{QString()}; })) << heard.join(u',').toStdString();
    QProcess restarted;
    ASSERT_TRUE(sound.start(restarted));
    // Reconnecting waits out the pause after the failed tries.
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return heard.size() == 2; })) << heard.join(u',').toStdString();
    ASSERT_EQ(pactlError({QStringLiteral("-s"), sound.socket(), QStringLiteral("set-default-source"), QStringLiteral("second")}), QString());
    if (!TestEnvironment::waitFor([&] { return heard.size() == 3 && heard.last() == QStringLiteral("second"); })
        && serverForgotThisConnection(*devices, sound.socket())) {
        devices->removeListener(token);
        GTEST_SKIP() << "the restarted server stopped telling this connection of changes (its own fault, above)";
    }
    EXPECT_TRUE(heard.size() == 3 && heard.last() == QStringLiteral("second"))
        << heard.join(u',').toStdString() << "; the server's default: " << pactl({QStringLiteral("-s"), sound.socket(), QStringLiteral("get-default-source")}).toStdString();
    devices->removeListener(token);
    restarted.kill();
    restarted.waitForFinished();
}

// The default source is kept between recording starts (no server round trip on the key
// path) and read again as soon as the server reports a change.
TEST(PulseAudioDevicesRestartTest, DefaultSourceIsReadAgainAfterEveryChange)
{
    ORVELLA_REQUIRE_SESSION();
    bool followed = false;
    // Once PipeWire has forgotten one connection it was seen to forget the next ones too (three
    // in a row, on a loaded machine, with its PulseAudio server started anew for each): each try
    // gets a sound server of its own, daemons included.
    for (int attempt = 0; attempt < 3 && !followed; ++attempt) {
        PrivateSoundServer sound(kTwoSources);
        QProcess server;
        ASSERT_TRUE(sound.start(server));
        const auto stop = qScopeGuard([&] {
            server.kill();
            server.waitForFinished();
        });
        ASSERT_EQ(pactlError({QStringLiteral("-s"), sound.socket(), QStringLiteral("set-default-source"), QStringLiteral("first")}), QString());
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return pactl({QStringLiteral("-s"), sound.socket(), QStringLiteral("get-default-source")}) == QStringLiteral("first"); }));
        auto devices = std::make_shared<PulseAudioDevices>();
        ASSERT_EQ(devices->defaultInputDevice(), QStringLiteral("first"));
        ASSERT_EQ(devices->defaultInputDevice(), QStringLiteral("first"));
        followed = true;
        for (const QString &name : {QStringLiteral("second"), QStringLiteral("first"), QStringLiteral("second")}) {
            ASSERT_EQ(pactlError({QStringLiteral("-s"), sound.socket(), QStringLiteral("set-default-source"), name}), QString());
            if (TestEnvironment::waitFor([&] { return devices->defaultInputDevice() == name; }))
                continue;
            followed = false;
            if (serverForgotThisConnection(*devices, sound.socket()))
                break;
            ADD_FAILURE() << name.toStdString() << " not followed; the server's default: "
                          << pactl({QStringLiteral("-s"), sound.socket(), QStringLiteral("get-default-source")}).toStdString();
            return;
        }
    }
    if (!followed)
        GTEST_SKIP() << "three sound servers in a row stopped telling a connection of changes (their own fault, above)";
}

// A server that is stopped (SIGSTOP) accepts requests and never answers: every query gives
// up after about a second, and after the first one the rest fail at once.
TEST(PulseAudioDevicesRestartTest, AStoppedServerNeverHangsTheCaller)
{
    ORVELLA_REQUIRE_SESSION();
    PrivateSoundServer sound(kTwoSources);
    QProcess server;
    ASSERT_TRUE(sound.start(server));
    auto devices = std::make_shared<PulseAudioDevices>();
    ASSERT_EQ(devices->defaultInputDevice(), QStringLiteral("first"));
    const auto engine = devices->makeEngine();
    ASSERT_EQ(engine->deviceId(), QStringLiteral("first"));

    // The program's own bound (the session sets a longer one for a busy machine). A caller that
    // waited for libpulse's limit instead would take 30 s a request.
    const QByteArray sessionBound = qgetenv("ORVELLA_SOUND_SERVER_REPLY_MS");
    qputenv("ORVELLA_SOUND_SERVER_REPLY_MS", "1000");
    const auto restoreBound = qScopeGuard([&] { qputenv("ORVELLA_SOUND_SERVER_REPLY_MS", sessionBound); });
    ASSERT_TRUE(signalChild(server, SIGSTOP));
    QElapsedTimer timer;
    auto took = [&] { const qint64 ms = timer.elapsed(); timer.restart(); return ms; };
    timer.start();
    QString error;
    EXPECT_FALSE(engine->start(&error));
    EXPECT_TRUE(error.contains(QStringLiteral("did not answer"))) << error.toStdString();
    EXPECT_LT(took(), 15'000);
    EXPECT_EQ(devices->defaultInputDevice(), QString());
    EXPECT_FALSE(devices->deviceInfo(QStringLiteral("first")));
    AudioRecorder::Environment environment;
    environment.devices = devices;
    AudioRecorder recorder(environment);
    recorder.prepareEngine();
    EXPECT_FALSE(recorder.hasEngine());
    EXPECT_LT(took(), 15'000);

    // Once it runs again it is found again.
    ASSERT_TRUE(signalChild(server, SIGCONT));
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return devices->defaultInputDevice() == QStringLiteral("first"); }));
    server.kill();
    server.waitForFinished();
}

} // namespace

// A microphone that goes away under a recording (a headset unplugged): the server moves the
// stream to the new default. Onto another microphone the engine records on; onto the monitor
// of an output (no other microphone left) it stops, and nothing the speakers play reaches it.
TEST(PulseInputEngineMoveTest, AnEngineWhoseMicrophoneGoesRecordsTheNextMicrophoneNeverTheSpeakers)
{
    ORVELLA_REQUIRE_SESSION();
    for (const bool anotherMicrophone : {true, false}) {
        SCOPED_TRACE(anotherMicrophone ? "another microphone" : "only the speakers' monitor");
        PrivateSoundServer sound(QStringLiteral("load-module module-null-sink sink_name=out\nset-default-sink out\n"));
        QProcess server;
        ASSERT_TRUE(sound.start(server));
        const QString socket = sound.socket();
        const auto loadMicrophone = [&](const QString &name) {
            return pactl({QStringLiteral("-s"), socket, QStringLiteral("load-module"), QStringLiteral("module-remap-source"),
                          QStringLiteral("source_name=") + name, QStringLiteral("master=out.monitor")});
        };
        const auto makeDefault = [&](const QString &name) {
            return TestEnvironment::waitFor(
                [&] { return pactlError({QStringLiteral("-s"), socket, QStringLiteral("set-default-source"), name}).isEmpty(); });
        };
        const QString headset = loadMicrophone(QStringLiteral("headset"));
        ASSERT_FALSE(headset.isEmpty());
        ASSERT_TRUE(makeDefault(QStringLiteral("headset")));
        auto devices = std::make_shared<PulseAudioDevices>();
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return devices->defaultInputDevice() == QStringLiteral("headset"); }));
        const std::shared_ptr<AudioInputEngine> engine = devices->makeEngine();
        std::atomic<int> buffers{0};
        engine->installTap(1024, [&](const float *, std::size_t) { ++buffers; });
        QString error;
        ASSERT_TRUE(engine->start(&error)) << error.toStdString();
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return buffers > 0; }));
        if (anotherMicrophone) {
            ASSERT_FALSE(loadMicrophone(QStringLiteral("builtin")).isEmpty());
            ASSERT_TRUE(makeDefault(QStringLiteral("builtin")));
        }

        ASSERT_EQ(pactlError({QStringLiteral("-s"), socket, QStringLiteral("unload-module"), headset}), QString());
        if (anotherMicrophone) {
            ASSERT_TRUE(TestEnvironment::waitFor([&] { return engine->activity().moves == 1; }));
            const int moved = buffers;
            EXPECT_TRUE(TestEnvironment::waitFor([&] { return buffers > moved + 10; })) << "records on";
            EXPECT_TRUE(engine->isRunning());
        } else {
            EXPECT_TRUE(TestEnvironment::waitFor([&] { return !engine->isRunning(); }));
            // The speakers play a second: none of it is heard.
            const int stopped = buffers;
            QProcess player;
            player.start(QStringLiteral("paplay"), {QStringLiteral("-s"), socket, QStringLiteral("-d"), QStringLiteral("out"),
                                                    burstFile(1.0, 0.0)});
            ASSERT_TRUE(player.waitForFinished(60'000));
            EXPECT_EQ(buffers, stopped);
        }
        server.kill();
        server.waitForFinished();
    }
}

// A running engine tells what the server did to its stream, so a start that found nothing
// waiting can say why: a suspended source is counted, and data resumes when it wakes.
TEST_F(AudioRecorderSessionTest, EngineActivityCountsASuspendedSource)
{
    if (pactl({QStringLiteral("info")}).contains(QStringLiteral("PipeWire")))
        GTEST_SKIP() << "PipeWire's PulseAudio server tells a recording stream of no suspension";
    std::shared_ptr<AudioInputEngine> engine = PulseAudioDevices::shared()->makeEngine();
    std::atomic<int> buffers{0};
    engine->installTap(1024, [&](const float *, std::size_t) { ++buffers; });
    QString error;
    ASSERT_TRUE(engine->start(&error)) << error.toStdString();
    EXPECT_EQ(engine->activity().streams, 1u);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return buffers > 0; }));
    EXPECT_EQ(engine->activity().suspensions, 0u);

    pactl({QStringLiteral("suspend-source"), kMic, QStringLiteral("1")});
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return engine->activity().suspensions == 1; }));
    pactl({QStringLiteral("suspend-source"), kMic, QStringLiteral("0")});
    const auto resumedAt = std::chrono::steady_clock::now();
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return engine->activity().lastData > resumedAt; }));
    EXPECT_TRUE(engine->isRunning());
    EXPECT_EQ(engine->activity().streams, 1u) << "the stream outlived the suspension";
    engine->removeTap();
    engine->stop();
}
