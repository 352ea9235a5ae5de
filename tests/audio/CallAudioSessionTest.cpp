// The call-audio sources against the test session's real PulseAudio daemon (a null sink
// "orvella_sink" is the default output): programs play tones, the sources must hear the right ones.

#include "AudioProcessList.h"
#include "LogTail.h"
#include "PrivateSoundServer.h"
#include "ProcessTapSource.h"
#include "PulsePlayback.h"
#include "SystemAudioCapture.h"

#include "RecordedProcess.h"
#include "SignalPower.h"
#include "TestEnvironment.h"
#include "RealSoundServer.h"

#include <QScopeGuard>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <csignal>
#include <memory>
#include <optional>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

void runFor(std::chrono::milliseconds duration)
{
    TestEnvironment::waitFor([] { return false; }, duration);
}

// `duration` of what `source` captures, drained every 100 ms as meeting mode does (every few
// seconds). The null sink of the test session renders up to 2 s ahead while nothing asks it for
// less, so a program that has just begun to play is heard after up to 2 s, and a starved server
// on a busy machine delivers later still: wait for the samples, within a bound only a source
// that stopped delivering reaches.
std::vector<float> capture(AppAudioSource &source, std::chrono::milliseconds duration)
{
    const std::size_t wanted = std::size_t(source.sampleRate() * double(duration.count()) / 1000.0);
    std::vector<float> all;
    TestEnvironment::waitFor([&] {
        if (auto samples = source.drainSamples())
            all.insert(all.end(), samples->begin(), samples->end());
        return all.size() >= wanted;
    }, 2min);
    return all;
}

std::vector<float> sine(double hz, double seconds, int rate = 48000)
{
    std::vector<float> samples(std::size_t(seconds * rate));
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = float(0.5 * std::sin(2 * M_PI * hz * double(i) / rate));
    return samples;
}

QStringList pactl(const QStringList &arguments)
{
    QProcess process;
    process.start(u"pactl"_s, arguments);
    process.waitForFinished(10'000);
    return QString::fromUtf8(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

// The recording streams of programs: the session's microphone, a remap of its sink's monitor,
// records that monitor itself, as a stream of the server's own with no client ("-").
int sourceOutputCount()
{
    int count = 0;
    for (const QString &line : pactl({u"list"_s, u"short"_s, u"source-outputs"_s}))
        count += line.split(u'\t').value(2) != u"-"_s;
    return count;
}

class CallAudioSessionTest : public ::testing::Test
{
protected:
    void SetUp() override { ORVELLA_REQUIRE_SESSION(); }
    void TearDown() override
    {
        QSet<qint64> pids;
        for (auto &player : players_) {
            pids.insert(player->processId());
            player->kill();
            player->waitForFinished(5000);
        }
        // PipeWire's server drops a dead program's streams a moment after it died: the next
        // test must not find them.
        TestEnvironment::waitFor([&] {
            for (const auto &entry : AudioProcessList::all()) {
                if (pids.contains(entry.pid))
                    return false;
            }
            return true;
        });
    }

    // A stereo tone made by sox.
    QString tone(double hz, double seconds)
    {
        const QString path = TestEnvironment::home() + u"/tone-%1-%2.wav"_s.arg(hz).arg(seconds);
        if (!QFile::exists(path)) {
            QProcess sox;
            sox.start(u"sox"_s, {u"-n"_s, u"-r"_s, u"48000"_s, u"-c"_s, u"2"_s, path, u"synth"_s,
                                 QString::number(seconds), u"sine"_s, QString::number(hz), u"vol"_s, u"0.5"_s});
            sox.waitForFinished(10'000);
        }
        return path;
    }

    // paplay of `file`, as the program `binary` says it is, asking for `latencyMsec` (0: the
    // server's default, a deep buffer).
    QProcess *play(const QString &binary, const QString &file, int latencyMsec = 40)
    {
        auto player = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"PULSE_PROP"_s, u"application.process.binary="_s + binary);
        player->setProcessEnvironment(environment);
        QStringList arguments{file};
        if (latencyMsec > 0)
            arguments.prepend(u"--latency-msec=%1"_s.arg(latencyMsec));
        player->start(u"paplay"_s, arguments);
        player->waitForStarted(5000);
        players_.push_back(std::move(player));
        return players_.back().get();
    }

    // The entry of the playing program with process id `pid`, once the server lists it.
    std::optional<AudioProcessList::Entry> entryOf(qint64 pid)
    {
        std::optional<AudioProcessList::Entry> found;
        TestEnvironment::waitFor([&] {
            for (const auto &entry : AudioProcessList::all()) {
                if (entry.pid == pid && entry.isRunningOutput)
                    found = entry;
            }
            return found.has_value();
        });
        return found;
    }

    std::vector<std::unique_ptr<QProcess>> players_;
};

TEST_F(CallAudioSessionTest, TapHearsItsApplicationOnlyAndTheWholeOutputHearsAll)
{
    QProcess *zoom = play(u"zoom"_s, tone(440, 30));
    QProcess *other = play(u"mpv"_s, tone(1000, 30));
    const auto zoomEntry = entryOf(zoom->processId());
    ASSERT_TRUE(zoomEntry);
    ASSERT_TRUE(entryOf(other->processId()));
    EXPECT_EQ(zoomEntry->executable, u"zoom"_s);
    EXPECT_FALSE(zoomEntry->isRunningInput);
    const std::vector<std::uint32_t> ids = AudioProcessList::processes(CallApp::zoom, {});
    EXPECT_EQ(ids, std::vector<std::uint32_t>{zoomEntry->objectID});

    LogTail log;
    ProcessTapSource tap(ids);
    ASSERT_EQ(tap.start(), std::nullopt);
    EXPECT_TRUE(log.contains(u"[Murmo] App audio tap started (1 process(es), 48000 Hz)"_s));
    EXPECT_FALSE(log.contains(u"refuses recording one program's sound"_s)); // both servers honour it
    const std::vector<float> heard = capture(tap, 1500ms);
    ASSERT_GT(heard.size(), 48000u);
    EXPECT_GT(powerAt(heard, 440, tap.sampleRate()), 1000 * powerAt(heard, 1000, tap.sampleRate()));
    // The level follows the latest buffers: a player that fell behind on a busy machine leaves
    // a gap of silence now and then, so the level must show the tone while it plays, not at one
    // instant.
    EXPECT_TRUE(TestEnvironment::waitFor([&] {
        tap.drainSamples();
        return tap.currentRMS() > 0.1f;
    })) << tap.currentRMS();
    // The tap's own record stream makes this program one with running input.
    bool selfRecords = false;
    for (const auto &entry : AudioProcessList::all())
        selfRecords = selfRecords || (entry.pid == QCoreApplication::applicationPid() && entry.isRunningInput);
    EXPECT_TRUE(selfRecords);

    SystemAudioCapture whole(std::nullopt);
    ASSERT_EQ(whole.start(), std::nullopt);
    ASSERT_EQ(whole.start(), std::nullopt); // a second start keeps the one stream
    EXPECT_EQ(sourceOutputCount(), 2);      // the tap's and the whole output's
    // Both programs are heard. On a busy machine a player falls behind now and then and its
    // tone has gaps, so the test listens in half-second windows until both play steadily (equal
    // levels within a factor of 4) and judges the most even window it heard: both tones present,
    // neither held back the way the tap holds back the other program (by a factor of 1000 and
    // more).
    double at440 = 0, at1000 = 0;
    auto unevenness = [](double a, double b) { return a > 0 && b > 0 ? std::abs(std::log(a / b)) : INFINITY; };
    QElapsedTimer listening;
    listening.start();
    while (listening.elapsed() < 20'000) {
        const std::vector<float> window = capture(whole, 500ms);
        ASSERT_GE(window.size(), 24000u);
        const double a = powerAt(window, 440, 48000), b = powerAt(window, 1000, 48000);
        if (unevenness(a, b) < unevenness(at440, at1000)) {
            at440 = a;
            at1000 = b;
        }
        if (unevenness(at440, at1000) < std::log(4.0))
            break;
    }
    EXPECT_GT(at440, 0.01);
    EXPECT_GT(at1000, 0.01);
    EXPECT_LT(unevenness(at440, at1000), std::log(50.0)) << at440 << " / " << at1000;

    // Stops are synchronous: the streams are gone from the server when they return, and a
    // start right after a stop leaves one stream.
    whole.stop();
    tap.stop();
    EXPECT_EQ(sourceOutputCount(), 0);
    ASSERT_EQ(whole.start(), std::nullopt);
    whole.stop();
    ASSERT_EQ(whole.start(), std::nullopt);
    EXPECT_EQ(sourceOutputCount(), 1);
    whole.stop();
    whole.stop();
    tap.stop();
    EXPECT_EQ(sourceOutputCount(), 0);
    EXPECT_EQ(tap.currentRMS(), 0.0f);
    EXPECT_EQ(tap.drainSamples(), std::nullopt);
    EXPECT_EQ(log.count(u"[Murmo] System audio capture stopped"_s), 3);
}

TEST_F(CallAudioSessionTest, NothingToTap)
{
    ProcessTapSource empty({});
    const auto error = empty.start();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->description(), u"The app isn't playing any sound yet"_s);
    empty.stop();
    empty.stop();

    // No Zoom program has audio streams: the whole-output fallback for Zoom has nothing to record.
    play(u"mpv"_s, tone(1000, 30));
    LogTail log;
    SystemAudioCapture forZoom(CallApp::zoom);
    EXPECT_EQ(forZoom.start(), AppAudioError::noProcesses());
    forZoom.stop(); // never started: no log line
    EXPECT_FALSE(log.contains(u"System audio capture"_s));
}

// A program whose old stream ends and whose new one starts is still heard (the tap follows its
// program's streams), and our own interface sounds never reach a tap.
TEST_F(CallAudioSessionTest, TapFollowsItsProgramsStreamsAndSkipsOurOwnSounds)
{
    // Another program, as far as the server can tell: its own process id and "zoom".
    qputenv("PULSE_PROP", "application.process.binary=zoom application.process.id=3999999");
    std::optional<PulsePlayback> caller(std::in_place);
    // Long enough to still be playing when the tap starts on a busy machine: the next play()
    // cuts it.
    ASSERT_TRUE(caller->play(sine(440, 8), 48000));
    // Our own sounds, from a program that also calls itself "zoom".
    qputenv("PULSE_PROP", "application.process.binary=zoom");
    PulsePlayback ours;
    ASSERT_TRUE(ours.play(sine(1000, 12), 48000));
    qunsetenv("PULSE_PROP");

    const auto callerEntry = entryOf(3999999);
    const auto ownEntry = entryOf(QCoreApplication::applicationPid());
    ASSERT_TRUE(callerEntry);
    ASSERT_TRUE(ownEntry);
    ProcessTapSource tap({callerEntry->objectID, ownEntry->objectID});
    std::atomic<int> changes{0};
    tap.setProcessesChangedHandler([&changes] { ++changes; });
    ASSERT_EQ(tap.start(), std::nullopt);

    // On a busy machine the server may route the caller's stream to the tap a moment late: look
    // at the first second in which anything of it arrived.
    std::vector<float> heard;
    TestEnvironment::waitFor([&] {
        heard = capture(tap, 1000ms);
        return powerAt(heard, 440, 48000) > 0;
    }, 6s);
    ASSERT_GT(heard.size(), 24000u);
    EXPECT_GT(powerAt(heard, 440, 48000), 1000 * powerAt(heard, 1000, 48000));

    // The old stream ends and a new one of the same program starts (a playback keeps its stream
    // from sound to sound, and makes a new one for another rate).
    ASSERT_TRUE(caller->play(sine(660, 8, 44100), 44100));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return changes >= 2; }));
    // What the old stream had rendered ahead may still come first: look at the last second.
    heard = capture(tap, 3000ms);
    ASSERT_GE(heard.size(), 144000u);
    heard.erase(heard.begin(), heard.end() - 48000);
    EXPECT_GT(powerAt(heard, 660, 48000), 1000 * powerAt(heard, 440, 48000));
    EXPECT_GT(powerAt(heard, 660, 48000), 1000 * powerAt(heard, 1000, 48000));

    // Its program goes quiet, its stream ended: the tap keeps running, the level falls to 0.
    caller.reset();
    runFor(500ms);
    tap.drainSamples();
    EXPECT_EQ(tap.currentRMS(), 0.0f);
    EXPECT_EQ(sourceOutputCount(), 0); // no recording was moved to another source
    tap.stop();
}

// A call application's short latency makes the output render blocks of a few milliseconds, which
// the tap reads in batches: nothing may be lost, doubled or reordered on the way, so a steady
// tone comes out as one unbroken sine, and the capture keeps up with the time that passes.
TEST_F(CallAudioSessionTest, ATapOfAShortLatencyOutputIsUnbrokenAndKeepsUp)
{
    play(u"mpv"_s, tone(1000, 30), 20); // the short blocks; not tapped
    // The tapped program has a deep buffer, so that it never runs dry on a busy machine: a
    // break in what it plays would look like one in what the tap hears.
    QProcess *zoom = play(u"zoom"_s, tone(440, 30), 0);
    const auto entry = entryOf(zoom->processId());
    ASSERT_TRUE(entry);
    ProcessTapSource tap({entry->objectID});
    ASSERT_EQ(tap.start(), std::nullopt);
    // The idle sink had rendered up to 2 s ahead: wait until the tap hears in real time.
    for (int settling = 0; settling < 10; ++settling) {
        tap.drainSamples();
        runFor(500ms);
        if (const auto samples = tap.drainSamples(); samples && samples->size() > 0.35 * 48000)
            break;
    }
    tap.drainSamples();
    QElapsedTimer timer;
    timer.start();
    runFor(2000ms);
    const std::optional<std::vector<float>> heard = tap.drainSamples();
    const double seconds = double(timer.elapsed()) / 1000.0;
    ASSERT_TRUE(heard);
    EXPECT_GT(double(heard->size()), 0.7 * seconds * 48000);

    // A sine obeys x[n] = 2 cos(w) x[n-1] - x[n-2]; a lost, doubled or moved block breaks it, and
    // a run of silence shows as a quiet window.
    const double twoCos = 2 * std::cos(2 * M_PI * 440 / 48000);
    double worst = 0;
    std::size_t worstAt = 0;
    for (std::size_t i = 2; i < heard->size(); ++i) {
        const double error = std::abs((*heard)[i] - twoCos * (*heard)[i - 1] + (*heard)[i - 2]);
        if (error > worst) {
            worst = error;
            worstAt = i;
        }
    }
    EXPECT_LT(worst, 0.02) << "a break at sample " << worstAt << " of " << heard->size();
    for (std::size_t start = 0; start + 480 <= heard->size(); start += 480)
        ASSERT_GT(CallAudioMixer::rms(heard->data() + start, 480), 0.3f) << "silence at sample " << start;
    tap.stop();
}

// A program that ends and another of the same application that starts: the application's
// process set changes (meeting mode then attaches a new tap), and the new tap hears it.
TEST_F(CallAudioSessionTest, ANewProgramOfTheApplicationChangesItsProcessSet)
{
    QProcess *first = play(u"zoom"_s, tone(440, 1));
    const auto firstEntry = entryOf(first->processId());
    ASSERT_TRUE(firstEntry);
    ProcessTapSource tap(AudioProcessList::processes(CallApp::zoom, {}));
    std::atomic<int> changes{0};
    tap.setProcessesChangedHandler([&changes] { ++changes; });
    ASSERT_EQ(tap.start(), std::nullopt);
    // The player ends once the server has played its second of tone: on a busy machine that
    // took over 5 s. The bound is one only a player that never ends reaches.
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return first->state() == QProcess::NotRunning; }, 5min));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return changes >= 1; }));

    QProcess *second = play(u"zoom"_s, tone(660, 30));
    ASSERT_TRUE(entryOf(second->processId()));
    // The tap hears of the new stream on its own connection, maybe after our listing did.
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return changes >= 2; }));
    const std::vector<std::uint32_t> now = AudioProcessList::processes(CallApp::zoom, {});
    ASSERT_FALSE(now.empty());
    EXPECT_NE(QSet<std::uint32_t>(now.begin(), now.end()), tap.processSet());
    tap.drainSamples();
    EXPECT_EQ(tap.drainSamples(), std::nullopt);

    ProcessTapSource next(now);
    ASSERT_EQ(next.start(), std::nullopt);
    const std::vector<float> heard = capture(next, 1000ms);
    ASSERT_GT(heard.size(), 24000u);
    EXPECT_GT(powerAt(heard, 660, 48000), 100 * powerAt(heard, 440, 48000));
    tap.stop();
    next.stop();
}

// A stream moved to another output (headphones plugged in mid-call) is tapped again there.
TEST_F(CallAudioSessionTest, TapFollowsAStreamToAnotherOutput)
{
    ASSERT_FALSE(pactl({u"load-module"_s, u"module-null-sink"_s, u"sink_name=orvella_headset"_s}).isEmpty());
    QProcess *zoom = play(u"zoom"_s, tone(440, 30));
    const auto entry = entryOf(zoom->processId());
    ASSERT_TRUE(entry);
    QString sinkInput;
    for (const QString &line : pactl({u"list"_s, u"short"_s, u"sink-inputs"_s})) {
        const QStringList columns = line.split(u'\t');
        if (columns.size() > 2 && columns[2] == QString::number(entry->objectID))
            sinkInput = columns[0];
    }
    ASSERT_FALSE(sinkInput.isEmpty());
    ProcessTapSource tap({entry->objectID});
    ASSERT_EQ(tap.start(), std::nullopt);
    ASSERT_GT(capture(tap, 500ms).size(), 0u);

    pactl({u"move-sink-input"_s, sinkInput, u"orvella_headset"_s});
    tap.drainSamples();
    std::vector<float> heard = capture(tap, 3000ms);
    ASSERT_GE(heard.size(), 144000u);
    heard.erase(heard.begin(), heard.end() - 48000);
    EXPECT_GT(powerAt(heard, 440, 48000), 0.01);
    tap.stop();
}

// A server that is stopped (SIGSTOP) accepts requests and never answers: stopping a source,
// reading the process list and starting a source each give up after about a second.
TEST(CallAudioStoppedServerTest, AStoppedServerNeverHangsTheCaller)
{
    ORVELLA_REQUIRE_SESSION();
    PrivateSoundServer sound(u"load-module module-null-sink sink_name=out\nset-default-sink out\n"_s);
    QProcess server;
    ASSERT_TRUE(sound.start(server));
    SystemAudioCapture whole(std::nullopt);
    ASSERT_EQ(whole.start(), std::nullopt);
    AudioProcessList::all(); // its connection is open when the server stops

    // The program's own bound (the session sets a longer one for a busy machine). A caller that
    // waited for libpulse's limit instead would take 30 s a request.
    const QByteArray sessionBound = qgetenv("ORVELLA_SOUND_SERVER_REPLY_MS");
    qputenv("ORVELLA_SOUND_SERVER_REPLY_MS", "1000");
    const auto restoreBound = qScopeGuard([&] { qputenv("ORVELLA_SOUND_SERVER_REPLY_MS", sessionBound); });
    ASSERT_TRUE(signalChild(server, SIGSTOP));
    QElapsedTimer timer;
    auto took = [&] { const qint64 ms = timer.elapsed(); timer.restart(); return ms; };
    timer.start();
    whole.stop();
    EXPECT_LT(took(), 15'000);
    EXPECT_TRUE(AudioProcessList::all().empty());
    EXPECT_LT(took(), 15'000);
    SystemAudioCapture again(std::nullopt);
    EXPECT_TRUE(again.start());
    EXPECT_LT(took(), 15'000);
    ProcessTapSource tap({1});
    EXPECT_TRUE(tap.start());
    EXPECT_LT(took(), 15'000);
    EXPECT_FALSE(again.isCapturing());
    server.kill();
    server.waitForFinished();
}

} // namespace
