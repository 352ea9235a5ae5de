// Interface sounds heard on the session's sound server: everything played to the default sink
// (the null sink "orvella_sink") is recorded from its monitor with parec.
#include "PulsePlayback.h"
#include "SinkMonitorRecorder.h"
#include "Sounds.h"
#include "TestEnvironment.h"

#include <QFile>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

using W = ToneNote::WaveType;
constexpr int rate = Sounds::sampleRate;

using Recorder = SinkMonitorRecorder;

// First and last sample louder than `threshold`; {-1, -1} for silence.
std::pair<long, long> audibleSpan(const std::vector<float> &samples, float threshold)
{
    long first = -1;
    long last = -1;
    for (size_t i = 0; i < samples.size(); ++i) {
        if (std::fabs(samples[i]) > threshold) {
            if (first < 0)
                first = long(i);
            last = long(i);
        }
    }
    return {first, last};
}

bool waitUntilQuiet()
{
    return TestEnvironment::waitFor([] { return !Sounds::output().isPlaying(); });
}

} // namespace

TEST(SoundsPlayback, PlayedSoundIsHeardForItsLength)
{
    ORVELLA_REQUIRE_SESSION();
    Recorder recorder;
    ASSERT_TRUE(recorder.started());
    // 0.3 s of a steady tone, loud enough to stand far above the threshold.
    const std::vector<ToneNote> notes{{440, 0.15, W::round}, {660, 0.15, W::round}};
    Sounds::play(notes, 0, 0.5f);
    ASSERT_TRUE(TestEnvironment::waitFor([] { return Sounds::output().isPlaying(); }));
    ASSERT_TRUE(waitUntilQuiet());
    QThread::msleep(150);
    const std::vector<float> samples = recorder.stop();
    const auto [first, last] = audibleSpan(samples, 0.01f);
    ASSERT_GE(first, 0) << "nothing was heard";
    // The fades make the first and last milliseconds quiet; the rest is heard whole.
    const double heard = double(last - first) / rate;
    EXPECT_GT(heard, 0.25);
    EXPECT_LT(heard, 0.32);
    // The frequency of each half: count zero crossings over 50 ms in each note's middle.
    auto frequencyAt = [&](long from) {
        int crossings = 0;
        for (long i = from + 1; i < from + rate / 20; ++i)
            crossings += (samples[size_t(i - 1)] < 0) != (samples[size_t(i)] < 0);
        return crossings * 10.0;
    };
    EXPECT_NEAR(frequencyAt(first + long(0.05 * rate)), 440, 40);
    EXPECT_NEAR(frequencyAt(first + long(0.2 * rate)), 660, 40);
}

namespace {

struct PlayedSound {
    QString name;
    std::vector<ToneNote> notes;
    float volume = 0;
};

// Plays `sounds` one after the other, as a user meets them, and returns the names of those not
// heard whole: silent, with their start cut off or a gap in them. Each sound is lined up with
// its own samples in the recording; what differs must be a small share of its energy.
std::vector<std::string> soundsNotHeardWhole(const std::vector<PlayedSound> &sounds)
{
    std::vector<std::string> failed;
    Recorder recorder;
    if (!recorder.started())
        return {"parec did not start"};
    for (const PlayedSound &sound : sounds) {
        Sounds::render(sound.notes, 0, sound.volume);
        if (!waitUntilQuiet())
            return {sound.name.toStdString() + " never ended"};
        // A pause the segmentation below can see between two sounds.
        QThread::msleep(400);
    }
    const std::vector<float> recorded = recorder.stop();

    // Cut the recording at pauses of 250 ms or more.
    std::vector<std::pair<long, long>> heard;
    const long pause = rate / 4;
    for (size_t i = 0; i < recorded.size(); ++i) {
        if (std::fabs(recorded[i]) <= 0.001f)
            continue;
        if (heard.empty() || long(i) - heard.back().second > pause)
            heard.push_back({long(i), long(i)});
        heard.back().second = long(i);
    }
    if (heard.size() != sounds.size())
        return {std::to_string(heard.size()) + " sounds heard apart of " + std::to_string(sounds.size())};
    for (size_t n = 0; n < sounds.size(); ++n) {
        const std::vector<float> want = Sounds::synthesize(sounds[n].notes, 0, sounds[n].volume);
        double energy = 0;
        for (float sample : want)
            energy += double(sample) * sample;
        // What is left after the best gain (a server may play at another volume): 1 − r².
        auto residual = [&](long offset) {
            double cross = 0;
            double power = 0;
            for (size_t i = 0; i < want.size(); ++i) {
                const long at = offset + long(i);
                const double got = at >= 0 && at < long(recorded.size()) ? recorded[size_t(at)] : 0.;
                cross += got * want[i];
                power += got * got;
            }
            return power > 0 ? 1 - cross * cross / (power * energy) : 1.;
        };
        // The offset around the first audible sample where the two agree best.
        const long guess = heard[n].first - audibleSpan(want, 0.001f).first;
        double best = residual(guess);
        for (long shift = -rate / 100; shift <= rate / 100; ++shift)
            best = std::min(best, residual(guess + shift));
        if (best >= 0.05)
            failed.push_back(sounds[n].name.toStdString() + " (" + std::to_string(best) + ")");
    }
    return failed;
}

} // namespace

// Every start and end sound of every scheme arrives whole. A sound that fails is played again
// on its own, up to three more times: a busy machine can break a tone of a sound server that
// runs without real-time priority (the whole suite runs two tests per core), while a sound the
// playback clips fails every time.
TEST(SoundsPlayback, EverySchemeSoundArrivesWhole)
{
    ORVELLA_REQUIRE_SESSION();
    std::vector<PlayedSound> sounds;
    for (const SoundScheme &scheme : SoundScheme::all()) {
        sounds.push_back({scheme.id + u" start"_s, scheme.start, scheme.startVol});
        sounds.push_back({scheme.id + u" end"_s, scheme.end, scheme.endVol});
    }
    std::erase_if(sounds, [](const PlayedSound &s) { return Sounds::synthesize(s.notes, 0, s.volume).empty(); });
    ASSERT_GE(sounds.size(), 20u);
    std::vector<PlayedSound> playing = sounds;
    std::vector<std::string> failed;
    for (int attempt = 0; attempt < 4; ++attempt) {
        failed = soundsNotHeardWhole(playing);
        if (failed.empty())
            return;
        std::vector<PlayedSound> again;
        for (const PlayedSound &sound : playing) {
            for (const std::string &name : failed)
                if (name.starts_with(sound.name.toStdString() + " ("))
                    again.push_back(sound);
        }
        if (again.size() != failed.size()) // the recording fell apart: all of them once more
            again = playing;
        playing = std::move(again);
    }
    for (const std::string &name : failed)
        ADD_FAILURE() << name << " was not heard whole in four playings";
}

TEST(SoundsPlayback, NewestSoundCutsTheOldOne)
{
    ORVELLA_REQUIRE_SESSION();
    Recorder recorder;
    ASSERT_TRUE(recorder.started());
    // A 2 s tone, cut off after about 0.2 s by a 0.1 s one.
    Sounds::render({{440, 2.0, W::sine}}, 0, 0.5f);
    QThread::msleep(200);
    Sounds::render({{1500, 0.1, W::sine}}, 0, 0.5f);
    ASSERT_TRUE(waitUntilQuiet());
    // Keep recording well into the time the first sound would still have played.
    QThread::msleep(700);
    const std::vector<float> samples = recorder.stop();
    const auto [first, last] = audibleSpan(samples, 0.01f);
    ASSERT_GE(first, 0) << "nothing was heard";
    const double heard = double(last - first) / rate;
    EXPECT_GT(heard, 0.2);
    EXPECT_LT(heard, 0.6) << "the first sound went on after the second";
}

TEST(SoundsPlayback, EmptyListLeavesThePlayingSoundAlone)
{
    ORVELLA_REQUIRE_SESSION();
    Sounds::render({{440, 1.0, W::sine}}, 0, 0.2f);
    ASSERT_TRUE(Sounds::output().isPlaying());
    Sounds::play({}, 0.02, 0.1f);
    Sounds::render({{440, 0.00001, W::sine}}, 0, 0.1f);
    EXPECT_TRUE(Sounds::output().isPlaying());
    Sounds::output().stop();
    EXPECT_FALSE(Sounds::output().isPlaying());

    // The alert tone goes the same way and ends by itself.
    Sounds::beep();
    EXPECT_TRUE(TestEnvironment::waitFor([] { return Sounds::output().isPlaying(); }));
    EXPECT_TRUE(waitUntilQuiet());
}

// The sounds' stream is kept open between sounds and corked: the server gives it no time and
// nothing of it wakes the program. Opened ahead (as set-up does on a task), a sound leaves from
// the caller at once, with nothing to wait for; before, nothing is played that way.
TEST(SoundsPlayback, TheStreamIsKeptCorkedBetweenSounds)
{
    ORVELLA_REQUIRE_SESSION();
    const std::vector<float> samples = Sounds::synthesize({{660, 0.1, W::soft}}, 0, 0.3f);
    PulsePlayback playback;
    EXPECT_FALSE(playback.playIfReady(samples, rate)) << "nothing is open yet";
    QString error;
    ASSERT_TRUE(playback.prepare(rate, &error)) << error.toStdString();
    // The sounds' streams on the server (this object's, and the program's own output's when an
    // earlier test made it), and whether every one of them is corked.
    const auto streams = [] {
        QStringList ours;
        const QString inputs = TestEnvironment::runProgram(u"pactl"_s, {u"list"_s, u"sink-inputs"_s});
        for (const QString &input : inputs.split(u"Sink Input #"_s)) {
            if (input.contains(u"Orvella interface sound"_s))
                ours << input;
        }
        return ours;
    };
    const auto corked = [&] {
        const QStringList ours = streams();
        return !ours.isEmpty() && std::all_of(ours.begin(), ours.end(), [](const QString &input) {
            return input.contains(u"Corked: yes"_s);
        });
    };
    EXPECT_TRUE(TestEnvironment::waitFor(corked)) << streams().join(u'\n').toStdString();
    const qsizetype kept = streams().size();

    Recorder recorder(u"kept"_s);
    ASSERT_TRUE(recorder.started());
    ASSERT_TRUE(playback.playIfReady(samples, rate));
    EXPECT_TRUE(playback.isPlaying());
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return !playback.isPlaying(); }));
    ASSERT_TRUE(recorder.recordFor(0.2));
    const auto [first, last] = audibleSpan(recorder.stop(), 0.01f);
    ASSERT_GE(first, 0) << "nothing was heard";
    EXPECT_NEAR(double(last - first) / rate, 0.1, 0.03);
    // Played, and corked again: one stream, resting.
    EXPECT_TRUE(TestEnvironment::waitFor(corked)) << streams().join(u'\n').toStdString();
    EXPECT_EQ(streams().size(), kept) << "no stream made for the sound";
}

TEST(SoundsPlayback, NoSoundServer)
{
    // A server that does not exist: play() fails with a reason, nothing hangs.
    const QByteArray saved = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", "unix:/nonexistent/orvella-test/native");
    PulsePlayback playback;
    const std::vector<float> samples(441, 0.1f);
    QString error;
    EXPECT_FALSE(playback.play(samples, rate, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(playback.isPlaying());
    EXPECT_FALSE(playback.prepare(rate));
    EXPECT_FALSE(playback.playIfReady(samples, rate));
    if (saved.isNull())
        qunsetenv("PULSE_SERVER");
    else
        qputenv("PULSE_SERVER", saved);
}
