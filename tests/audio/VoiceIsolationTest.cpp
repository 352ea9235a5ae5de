// Voice isolation: window layout, scoring, the gain mask and its fades, compaction, and a whole
// pass over a recording of two synthetic voices.

#include "VoiceIsolation.h"
#include "SyntheticVoice.h"

#include "Config.h"
#include "DataFolder.h"
#include "LogTail.h"
#include "TestEnvironment.h"
#include "WavFile.h"

#include <QFile>
#include <QFileInfo>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::ElementsAreArray;

namespace {

// An empty string from writeMonoFloat means success. ASSERT needs a function that returns void, so
// the check is an EXPECT and the path is returned even after a failed write.
QString writeAudio(const QString &name, const std::vector<float> &samples)
{
    const QString path = TestEnvironment::home() + QLatin1Char('/') + name;
    EXPECT_EQ(WavFile::writeMonoFloat(samples, path, 16000), QString());
    return path;
}

std::vector<qsizetype> startsOf(const std::vector<VoiceIsolation::Window> &windows)
{
    std::vector<qsizetype> starts;
    for (const auto &w : windows)
        starts.push_back(w.start);
    return starts;
}

// Only start is given; length and score keep their defaults. The counts in MaskFadesAndCompaction
// rely on a default length of 6400: windows at 0 and 3200 together cover samples 0 … 9599.
VoiceIsolation::Window window(qsizetype start)
{
    return {.start = start};
}

// The user: 125 Hz with a dark timbre. Somebody else: 250 Hz, bright and quieter.
std::vector<float> user(std::size_t count)
{
    return SyntheticVoice::voice(125, 1.8, 0.12f, count);
}
std::vector<float> other(std::size_t count)
{
    return SyntheticVoice::voice(250, 1.05, 0.03f, count);
}

class VoiceIsolationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // apply() needs both the setting and a stored profile. Each test starts with the setting
        // on and no profile file, and calls enrolUser() when it wants one.
        Config::shared().setVoiceIsolation(true);
        QFile::remove(VoiceProfile::profileURL());
    }
    void TearDown() override
    {
        // The configuration object is shared by the whole process, so a setting left on would
        // reach whatever test runs next.
        Config::shared().setVoiceIsolation(false);
        QFile::remove(VoiceProfile::profileURL());
    }

    // A profile enrolled from 4 s of the user's voice.
    static VoiceProfileData enrolUser()
    {
        // create() returns the profile and also stores it at profileURL(), where apply() looks for
        // it. A test may therefore drop the returned copy and still have a profile enrolled.
        const auto profile = VoiceProfile::create(writeAudio("enrol.wav", user(64000)));
        EXPECT_TRUE(profile);
        // EXPECT_TRUE does not stop the function, so a failed enrolment gives an empty profile
        // here instead of dereferencing an empty optional.
        return profile.value_or(VoiceProfileData{});
    }
};

TEST_F(VoiceIsolationTest, WindowLayout)
{
    const VoiceProfileData profile{.gender = "male"};
    struct Case {
        std::size_t samples;
        std::vector<qsizetype> starts;
    };
    // Windows are 6400 samples long and start every 3200; a start counts only if the whole window
    // fits. With 17000 samples, 9600 + 6400 = 16000 fits, while 12800 + 6400 = 19200 does not, so
    // the list ends at 9600.
    const Case cases[] = {
        {6399, {}},
        {6400, {0}},
        {16000, {0, 3200, 6400, 9600}},   // the last one ends exactly at the end
        {17000, {0, 3200, 6400, 9600}},   // samples 16000 … 16999 lie in no window
    };
    for (const Case &c : cases) {
        const auto windows = VoiceIsolation::scoreWindows(std::vector<float>(c.samples, 0.0f), profile);
        EXPECT_THAT(startsOf(windows), ElementsAreArray(c.starts)) << c.samples;
        for (const auto &w : windows) {
            EXPECT_EQ(w.length, 6400);
            EXPECT_EQ(w.score, 0) << "silence has no pitch";
        }
    }
}

TEST_F(VoiceIsolationTest, MatchScoreComponents)
{
    // The expected scores break down into five shares that add up to 1: gender 0.25, pitch 0.2,
    // energy 0.1, centroid 0.1 and coefficients 0.35. Each case below disturbs one share, so a
    // wrong total points to the component that caused it.
    const VoiceProfileData profile{.gender = "female", .pitchMedian = 180, .pitchP10 = 150, .pitchP90 = 210,
                                   .energyMedian = 0.1f, .centroidMedian = 1000, .centroidStd = 100,
                                   .mfccMean = std::vector<double>{1, 0}};
    const VoiceFeatures match{.gender = "female", .pitchMedian = 180, .energyMedian = 0.1f,
                              .centroidMedian = 1000, .mfcc = std::vector<double>{1, 0}};
    // The profile's mean is {1, 0}. A vector (c, √(1 − c²)) has length 1, so its cosine with that
    // mean is exactly the c asked for.
    auto withCosine = [](double c) { return std::vector<double>{c, std::sqrt(1 - c * c)}; };

    struct Case {
        const char *name;
        VoiceFeatures window;
        VoiceProfileData profile;
        double score;
    };
    // Both helpers change a copy and return it by value, so no case can influence the next one
    // through match or profile.
    auto window = [&](auto change) {
        VoiceFeatures w = match;
        change(w);
        return w;
    };
    auto changed = [&](auto change) {
        VoiceProfileData p = profile;
        change(p);
        return p;
    };
    // The pitch cases fit a band from 0.85 × P10 to 1.15 × P90, here 127.5 … 241.5: 127 and 245
    // earn nothing, 225 earns half. The centroid share falls linearly over the larger of 3 × std
    // and 200 Hz, so 150 Hz off with std 100 gives 1 − 150/300. The coefficient share rises
    // linearly from cosine 0.3 to 0.8: 0.55 gives 0.25/0.5, a half. Without coefficients on either
    // side a fixed 0.15 is given.
    const Case cases[] = {
        {"everything matches", match, profile, 1.0},
        {"other gender", window([](auto &w) { w.gender = "male"; }), profile, 0.75},
        {"pitch 45 Hz off, range 60", window([](auto &w) { w.pitchMedian = 225; }), profile, 0.8 + 0.1},
        {"pitch above the band", window([](auto &w) { w.pitchMedian = 245; }), profile, 0.8},
        {"pitch below the band", window([](auto &w) { w.pitchMedian = 127; }), profile, 0.8},
        {"flat range: 160 lies in 153…207",
         window([](auto &w) { w.pitchMedian = 160; }),
         changed([](auto &p) { p.pitchP10 = p.pitchP90 = p.pitchMedian = 180; }), 1.0},
        {"flat range: 150 does not", window([](auto &w) { w.pitchMedian = 150; }),
         changed([](auto &p) { p.pitchP10 = p.pitchP90 = p.pitchMedian = 180; }), 0.8},
        {"twice as loud", window([](auto &w) { w.energyMedian = 0.2f; }), profile, 0.95},
        {"3.5 times as loud", window([](auto &w) { w.energyMedian = 0.35f; }), profile, 0.9},
        {"a fifth as loud", window([](auto &w) { w.energyMedian = 0.02f; }), profile, 0.9},
        {"no profile energy", match, changed([](auto &p) { p.energyMedian = 0; }), 0.9},
        {"centroid 150 Hz off, tolerance 300", window([](auto &w) { w.centroidMedian = 1150; }), profile, 0.95},
        {"centroid std 50: tolerance 200, 100 Hz off",
         window([](auto &w) { w.centroidMedian = 900; }),
         changed([](auto &p) { p.centroidStd = 50; }), 0.95},
        {"centroid past the tolerance", window([](auto &w) { w.centroidMedian = 1300; }), profile, 0.9},
        {"cosine 0.55", window([&](auto &w) { w.mfcc = withCosine(0.55); }), profile, 0.65 + 0.175},
        {"cosine 0.8", window([&](auto &w) { w.mfcc = withCosine(0.8); }), profile, 1.0},
        {"cosine 0.3", window([&](auto &w) { w.mfcc = withCosine(0.3); }), profile, 0.65},
        {"window without coefficients", window([](auto &w) { w.mfcc.reset(); }), profile, 0.65 + 0.15},
        {"profile without coefficients", match, changed([](auto &p) { p.mfccMean.reset(); }), 0.8},
    };
    for (const Case &c : cases)
        EXPECT_NEAR(VoiceIsolation::matchScore(c.window, c.profile), c.score, 1e-9) << c.name;
}

TEST_F(VoiceIsolationTest, MaskFadesAndCompaction)
{
    // The values run from 0.25 to 0.31 and are never zero, so any zero in the output comes from
    // the mask or an inserted gap. They also vary from sample to sample, which makes a shifted
    // copy show up in the comparisons.
    std::vector<float> samples(16000);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.25f + float(i % 7) * 0.01f;

    {
        SCOPED_TRACE("windows 0 and 1 kept");
        auto mask = VoiceIsolation::keepMask(16000, {window(0), window(3200)});
        // The two windows overlap in samples 3200 … 6399. An overlap is marked once, not summed,
        // so the mask holds 9600 values of exactly 1.
        EXPECT_EQ(std::count(mask.begin(), mask.end(), 1.0f), 9600);
        EXPECT_EQ(mask[9599], 1.0f);
        // Only the half of the 160-sample fade that lies in the kept part is applied. Sample 9520
        // + i gets 1 − i/160, so 9599 gets 1 − 79/160, about 0.506, and from 9600 on the mask is
        // 0. Removed samples are never raised above 0, so nothing of them leaks back in.
        VoiceIsolation::smoothMask(mask, 160);
        // The recording's own start is not an edge of the mask, so it gets no fade.
        EXPECT_EQ(mask[0], 1.0f);
        EXPECT_EQ(mask[9519], 1.0f);
        EXPECT_FLOAT_EQ(mask[9520], 1.0f);
        EXPECT_FLOAT_EQ(mask[9599], 1 - 79 / 160.0f);
        EXPECT_EQ(mask[9600], 0.0f);
        EXPECT_EQ(std::count(mask.begin() + 9600, mask.end(), 0.0f), 6400);

        // compact() multiplies the kept samples by the mask and puts 800 zeros, 50 ms at 16 kHz,
        // in place of a removed stretch. Here the 6400 removed samples at the end shrink to those
        // 800.
        const auto out = VoiceIsolation::compact(samples, mask);
        ASSERT_EQ(out.size(), 9600u + 800u);
        EXPECT_TRUE(std::equal(samples.begin(), samples.begin() + 9520, out.begin()));
        EXPECT_FLOAT_EQ(out[9599], samples[9599] * mask[9599]);
        EXPECT_EQ(std::count(out.begin() + 9600, out.end(), 0.0f), 800);
    }
    {
        SCOPED_TRACE("windows 2 and 3 kept");
        // The fade-in mirrors the fade-out: sample 6400 + i gets 0.5 + i/160, which reaches
        // 159/160 at 6479. The kept part runs to the last sample, so there is no fade at the end
        // and the final sample comes out unchanged.
        auto mask = VoiceIsolation::keepMask(16000, {window(6400), window(9600)});
        VoiceIsolation::smoothMask(mask, 160);
        EXPECT_EQ(mask[6399], 0.0f);
        EXPECT_FLOAT_EQ(mask[6400], 0.5f);
        EXPECT_FLOAT_EQ(mask[6479], 159 / 160.0f);
        EXPECT_EQ(mask[6480], 1.0f);
        const auto out = VoiceIsolation::compact(samples, mask);
        ASSERT_EQ(out.size(), 9600u) << "no leading silence, no trailing stretch";
        EXPECT_FLOAT_EQ(out[0], samples[6400] * 0.5f);
        EXPECT_EQ(out.back(), samples.back());
    }
    {
        SCOPED_TRACE("17000 samples, all four windows kept: the uncovered tail is removed");
        auto mask = VoiceIsolation::keepMask(17000, {window(0), window(3200), window(6400), window(9600)});
        VoiceIsolation::smoothMask(mask, 160);
        std::vector<float> longer(17000, 0.5f);
        const auto out = VoiceIsolation::compact(longer, mask);
        EXPECT_EQ(out.size(), 16000u + 800u);
    }
    {
        SCOPED_TRACE("a removed stretch between kept ones becomes 800 zeros");
        // The kept parts are 0 … 6399 and 16000 … 22399. The 9600 samples between them become 800
        // zeros, which gives 13600 in all. Faded samples stay near 0.5 or above, well over the
        // 0.01 limit, so the fades themselves drop nothing.
        auto mask = VoiceIsolation::keepMask(22400, {window(0), window(16000)});
        VoiceIsolation::smoothMask(mask, 160);
        const auto out = VoiceIsolation::compact(std::vector<float>(22400, 0.5f), mask);
        // 6400 kept, then the run of mask ≤ 0.01, then 6400 kept (its first sample is 0.5).
        EXPECT_EQ(out.size(), 6400u + 800u + 6400u);
        EXPECT_EQ(std::count(out.begin() + 6400, out.begin() + 7200, 0.0f), 800);
    }
    {
        SCOPED_TRACE("a mask of 320 values or fewer is left as it is");
        std::vector<float> mask(320, 0.0f);
        // The step at index 100 would be faded in a longer mask. Without an edge the comparison
        // could not tell whether smoothMask() had left the mask alone.
        std::fill(mask.begin() + 100, mask.end(), 1.0f);
        const auto before = mask;
        VoiceIsolation::smoothMask(mask, 160);
        EXPECT_EQ(mask, before);
    }
}

TEST_F(VoiceIsolationTest, InputComesBackWhenIsolationCannotRun)
{
    enrolUser();
    // Half of this recording is another voice, so isolation has something to remove. Getting the
    // same path back therefore shows that apply() gave up, not that it found nothing to do.
    const QString mixed = writeAudio("mixed.wav", SyntheticVoice::join({user(32000), other(32000)}));

    {
        SCOPED_TRACE("setting off");
        Config::shared().setVoiceIsolation(false);
        LogTail log;
        EXPECT_EQ(VoiceIsolation::apply(mixed), mixed);
        EXPECT_FALSE(log.contains("Voice isolation"));
        Config::shared().setVoiceIsolation(true);
    }
    {
        SCOPED_TRACE("too short");
        LogTail log;
        // One sample less than a window: there is nothing to score, so not even the summary line
        // is logged.
        const QString shortFile = writeAudio("short.wav", user(6399));
        EXPECT_EQ(VoiceIsolation::apply(shortFile), shortFile);
        EXPECT_FALSE(log.contains("Voice isolation"));
    }
    {
        SCOPED_TRACE("every window kept");
        LogTail log;
        // 16000 samples hold four windows. When all are kept, the input path itself is returned
        // rather than a copy, but the count is still logged.
        const QString onlyUser = writeAudio("user.wav", user(16000));
        EXPECT_EQ(VoiceIsolation::apply(onlyUser), onlyUser);
        EXPECT_TRUE(log.contains("[Murmo] Voice isolation: kept 4/4 frames"));
    }
    {
        SCOPED_TRACE("no window kept");
        LogTail log;
        // Removing every window would leave no recording, so the input is handed back whole.
        const QString onlyOther = writeAudio("other.wav", other(16000));
        EXPECT_EQ(VoiceIsolation::apply(onlyOther), onlyOther);
        EXPECT_TRUE(log.contains("[Murmo] Voice isolation: kept 0/4 frames"));
    }
    {
        SCOPED_TRACE("unreadable audio");
        const QString junk = TestEnvironment::home() + "/junk.wav";
        TestEnvironment::writeFile(junk, "RIFF");
        EXPECT_EQ(VoiceIsolation::apply(junk), junk);
    }
    // The first profile is valid JSON without the other required fields, the second is not JSON.
    // The file is written anew in each round because loading an unusable profile moves it away.
    for (const QByteArray &broken : {QByteArray("{\"gender\":\"male\"}"), QByteArray("not json")}) {
        SCOPED_TRACE("broken profile");
        TestEnvironment::writeFile(VoiceProfile::profileURL(), broken);
        LogTail log;
        EXPECT_EQ(VoiceIsolation::apply(mixed), mixed);
        EXPECT_FALSE(log.contains("Voice isolation"));
    }
    QFile::remove(VoiceProfile::profileURL());
    EXPECT_EQ(VoiceIsolation::apply(mixed), mixed);
}

TEST_F(VoiceIsolationTest, KeepsTheUserAndRemovesTheOtherVoice)
{
    const VoiceProfileData profile = enrolUser();
    EXPECT_EQ(profile.gender, "male");

    // 2 s of the user, 2 s of somebody else, 2 s of the user.
    const auto recording = SyntheticVoice::join({user(32000), other(32000), user(32000)});
    const QString input = writeAudio("dictation.wav", recording);
    const auto windows = VoiceIsolation::scoreWindows(recording, profile);
    for (const auto &w : windows) {
        // Windows start every 3200 samples, so exactly one straddles each seam: 28800 … 35199 and
        // 60800 … 67199. They mix both voices and may score either way, so neither group includes
        // them.
        const bool onlyUser = w.start + w.length <= 32000 || w.start >= 64000;
        const bool onlyOther = w.start >= 32000 && w.start + w.length <= 64000;
        const auto features = VoiceProfile::segmentFeatures(std::span(recording).subspan(w.start, w.length));
        // The score is worked out again from the window's own samples. A window without features,
        // such as one with too few voiced frames, has to score exactly 0.
        EXPECT_DOUBLE_EQ(w.score, features ? VoiceIsolation::matchScore(*features, profile) : 0.0) << w.start;
        if (onlyUser) {
            EXPECT_GE(w.score, 0.45) << "user window at " << w.start;
        }
        if (onlyOther) {
            EXPECT_LT(w.score, 0.45) << "other window at " << w.start;
        }
    }

    LogTail log;
    const QString output = VoiceIsolation::apply(input);
    // This stops the test, because everything below, including the removal at the end, assumes
    // that output is a separate file.
    ASSERT_NE(output, input);
    EXPECT_TRUE(log.contains("[Murmo] Voice isolation: kept "));
    EXPECT_EQ(QFileInfo(output).absolutePath(), QFileInfo(DataFolder::privateTempDir()).absoluteFilePath());
    EXPECT_TRUE(QFileInfo(output).fileName().endsWith(".wav"));
    // toUpper() also changes the extension, which replace() then restores. The two sides agree
    // only if the rest of the name holds no lower-case letter.
    EXPECT_EQ(QFileInfo(output).fileName(), QFileInfo(output).fileName().toUpper().replace(".WAV", ".wav"));
    EXPECT_EQ(QFile::permissions(output) & (QFile::ReadGroup | QFile::ReadOther), 0);
    EXPECT_EQ(VoiceProfile::loadAudio(input)->size(), recording.size()) << "the input is left alone";

    const auto filtered = VoiceProfile::loadAudio(output);
    ASSERT_TRUE(filtered);
    // Both user stretches and one 800-sample gap; at most one straddling window (3200 samples
    // of the other voice) may survive at each seam.
    EXPECT_GE(filtered->size(), 64000u - 160u + 800u);
    // The limits are 64640 and 71200 samples. The lower one allows for 160 samples lost around the
    // fades, the upper one for both straddling windows being kept.
    EXPECT_LE(filtered->size(), 64000u + 800u + 2 * 3200u);
    const auto pitches = VoiceProfile::pitchTrack(*filtered);

    const auto high = std::count_if(pitches.begin(), pitches.end(), [](double p) { return p > 200; });
    // Each user stretch of 32000 samples holds (32000 − 1600)/800 + 1 = 39 pitch frames, 78 in the
    // two together. Asking for 70 leaves room for frames spoilt by the fades and the gap.
    const auto low = std::count_if(pitches.begin(), pitches.end(), [](double p) { return std::abs(p - 125) < 3; });
    // The input holds 39 frames of the other voice; what is left comes from the two windows
    // that straddle a seam (3200 samples, 4 frames, each).
    EXPECT_LE(high, 8) << "the other voice is gone";
    EXPECT_GE(low, 70) << "the user is kept";
    // TearDown() removes only the profile, so the test deletes the filtered recording itself.
    QFile::remove(output);
}

TEST_F(VoiceIsolationTest, WriteFailureIsLogged)
{
    LogTail log;
    // The folder is not created on the way: the write fails, the caller gets false and the log
    // gets an error.
    EXPECT_FALSE(VoiceIsolation::writeWAV(std::vector<float>(10, 0.1f), TestEnvironment::home() + "/no/such/folder/x.wav"));
    EXPECT_TRUE(log.contains("[Murmo] ERROR: Voice isolation: failed to write filtered audio: "));
    EXPECT_TRUE(VoiceIsolation::writeWAV(std::vector<float>(10, 0.1f), TestEnvironment::home() + "/ok.wav"));
    // The match is exact, which rules out 16-bit storage: that would turn 0.1 into 3277/32768.
    EXPECT_THAT(*VoiceProfile::loadAudio(TestEnvironment::home() + "/ok.wav"), ::testing::Each(0.1f));
}

} // namespace
