// Voice features on synthesised signals, the profile file and profile creation.

#include "VoiceProfile.h"
#include "SyntheticVoice.h"

#include "DataFolder.h"
#include "LogTail.h"
#include "SetAsideRecorder.h"
#include "TestEnvironment.h"
#include "WavFile.h"

#include <QDir>
#include <QFile>
#include <QtEndian>

#include <nlohmann/json.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <thread>
#include <atomic>

using SyntheticVoice::sine;
using ::testing::Each;
using ::testing::DoubleEq;
using ::testing::ElementsAreArray;

namespace {

// The same helper exists in VoiceIsolationTest.cpp; the unnamed namespaces keep the two apart when
// both are linked into one program.
QString writeAudio(const QString &name, const std::vector<float> &samples)
{
    const QString path = TestEnvironment::home() + QLatin1Char('/') + name;
    EXPECT_EQ(WavFile::writeMonoFloat(samples, path, 16000), QString());
    return path;
}

// A WAVE file of any layout, for the reader's refusals.
QString writeRawWav(const QString &name, quint16 format, quint16 channels, quint32 rate, quint16 bits,
                    const QByteArray &data)
{
    // The four dots hold the place of the RIFF size, which is known only once the data has been
    // appended.
    QByteArray bytes("RIFF....WAVEfmt ");
    // The number of bytes written follows from the argument's type, so the casts at the calls
    // matter: a plain int would put four bytes where the format has a two-byte field and shift
    // everything after it.
    auto put = [&](auto value) {
        char raw[sizeof value];
        qToLittleEndian(value, raw);
        bytes.append(raw, sizeof value);
    };
    // The length of the format block that follows: 2 + 2 + 4 + 4 + 2 + 2 = 16 bytes.
    put(quint32(16));
    put(format);
    put(channels);
    put(rate);
    // Bytes per second, then bytes per sample frame. Mono 16-bit at 16 kHz gives 32000 and 2.
    put(quint32(rate * channels * bits / 8));
    put(quint16(channels * bits / 8));
    put(bits);
    bytes.append("data");
    put(quint32(data.size()));
    bytes.append(data);
    // The RIFF size leaves out its own field and the tag before it. A file with 4 data bytes is 48
    // bytes long and stores 40 at offset 4.
    qToLittleEndian(quint32(bytes.size() - 8), bytes.data() + 4);
    const QString path = TestEnvironment::home() + QLatin1Char('/') + name;
    TestEnvironment::writeFile(path, bytes);
    return path;
}

class VoiceProfileTest : public ::testing::Test
{
protected:
    // create() and load() work on one fixed path, so the profile is removed before and after each
    // test; otherwise a refusal test could find the file of an earlier success.
    void SetUp() override { QFile::remove(VoiceProfile::profileURL()); }
    void TearDown() override { QFile::remove(VoiceProfile::profileURL()); }
};

TEST_F(VoiceProfileTest, PitchOfSinesAndGender)
{
    struct Case {
        const char *name;
        double hz;
        double pitch;          // every voiced frame
        const char *gender;
    };
    // Pitch is 16000 divided by a whole lag, so most tones come out slightly off: 150 Hz has a
    // period of 106.67 samples, which rounds to 107 and reads as about 149.53 Hz. The limit
    // between the genders is 160 Hz and belongs to "female".
    const Case cases[] = {
        {"200 Hz is lag 80", 200, 200, "female"},
        {"150 Hz rounds to lag 107", 150, 16000.0 / 107, "male"},
        {"exactly 160 Hz counts as female", 160, 160, "female"},
        {"100 Hz is lag 160", 100, 100, "male"},
    };
    for (const Case &c : cases) {
        const auto samples = sine(c.hz, 16000);
        // Frames are 1600 samples long and start every 800, so one second gives (16000 − 1600)/800
        // + 1 = 19 of them.
        const auto pitches = VoiceProfile::pitchTrack(samples);
        EXPECT_EQ(pitches.size(), 19u) << c.name; // starts 0, 800, … 14400
        EXPECT_THAT(pitches, Each(DoubleEq(c.pitch))) << c.name;
        const auto features = VoiceProfile::segmentFeatures(samples);
        ASSERT_TRUE(features) << c.name;
        EXPECT_EQ(features->gender, QString::fromLatin1(c.gender)) << c.name;
        EXPECT_DOUBLE_EQ(features->pitchMedian, c.pitch) << c.name;
        // The RMS of a sine is its amplitude divided by √2. With the amplitude of 0.5 that sine()
        // uses by default, the median is about 0.354.
        EXPECT_NEAR(features->energyMedian, 0.5f / std::sqrt(2.0f), 1e-3) << c.name;
        // The window's side lobes, weighted by their frequencies, pull a tone's centroid up.
        EXPECT_GT(features->centroidMedian, c.hz) << c.name;
        ASSERT_TRUE(features->mfcc) << c.name;
        EXPECT_EQ(features->mfcc->size(), 13u) << c.name;
    }
}

TEST_F(VoiceProfileTest, CentroidOfThePackedSpectrum)
{
    // Reference: the first frame of a 200 Hz tone through a direct DFT in double precision,
    // with Z[0] = 2·X[0] + i·2·X[512], Z[k] = 2·X[k] and m[512] = 0: 374.9308 Hz. Every frame
    // of the stationary tone gives nearly the same value.
    const auto centroid = VoiceProfile::spectralCentroid(sine(200, 16000));
    // Bin 0 stands for frequency 0, so the value packed into it adds to the divisor of the
    // weighted mean but not to the sum above it. The tolerance of 0.01 Hz ties the result to this
    // packed layout.
    EXPECT_NEAR(centroid.median, 374.9308, 0.01);
}

TEST_F(VoiceProfileTest, FramesLieWhollyInsideTheSignal)
{
    struct Case {
        std::size_t samples;
        std::size_t pitchFrames; // 1600-sample frames, hop 800
    };
    // The second frame covers samples 800 … 2399, so it appears at 2400 samples and not at 2399.
    // Pitch and energy use the same frames, hence one expected count for both.
    for (const Case c : {Case{1599, 0}, Case{1600, 1}, Case{2399, 1}, Case{2400, 2}}) {
        const auto samples = sine(200, c.samples);
        EXPECT_EQ(VoiceProfile::pitchTrack(samples).size(), c.pitchFrames) << c.samples;
        EXPECT_EQ(VoiceProfile::frameEnergies(samples).size(), c.pitchFrames) << c.samples;
    }
    // One voiced frame is not enough for features; two are.
    EXPECT_FALSE(VoiceProfile::segmentFeatures(sine(200, 2399)));
    EXPECT_TRUE(VoiceProfile::segmentFeatures(sine(200, 2400)));
    // The cepstrum needs one 512-sample frame, the centroid one of 1024.
    EXPECT_FALSE(VoiceProfile::mfccMean(sine(200, 511)));
    EXPECT_TRUE(VoiceProfile::mfccMean(sine(200, 512)));
    // A signal too short for the centroid gives a median of 0 instead of an empty optional, unlike
    // the cepstrum. Callers must read 0 as "no centroid".
    EXPECT_EQ(VoiceProfile::spectralCentroid(sine(200, 1023)).median, 0);
    EXPECT_GT(VoiceProfile::spectralCentroid(sine(200, 1024)).median, 0);
}

TEST_F(VoiceProfileTest, QuietAndSilentSignalsGiveNothing)
{
    const std::vector<float> silence(16000, 0.0f);
    EXPECT_TRUE(VoiceProfile::pitchTrack(silence).empty());
    // Silent frames are left out of the energies rather than listed as zeros, so pauses do not
    // pull the median down.
    EXPECT_TRUE(VoiceProfile::frameEnergies(silence).empty());
    const auto centroid = VoiceProfile::spectralCentroid(silence);
    EXPECT_EQ(centroid.median, 0);
    EXPECT_EQ(centroid.std, 0);
    EXPECT_FALSE(VoiceProfile::mfccMean(silence));
    EXPECT_FALSE(VoiceProfile::segmentFeatures(silence));

    // RMS 0.007: energetic (≥ 0.005) but too quiet for pitch, centroid and cepstrum (≥ 0.01).
    const auto quiet = sine(200, 16000, 0.007f * std::sqrt(2.0f));
    EXPECT_TRUE(VoiceProfile::pitchTrack(quiet).empty());
    // All 19 frames pass the lower energy limit although none passes the higher one. The number of
    // energies can therefore exceed the number of pitches, and the two lists must not be paired by
    // index.
    EXPECT_EQ(VoiceProfile::frameEnergies(quiet).size(), 19u);
    EXPECT_EQ(VoiceProfile::spectralCentroid(quiet).median, 0);
    EXPECT_FALSE(VoiceProfile::mfccMean(quiet));
}

TEST_F(VoiceProfileTest, VoicingNeedsAnAutocorrelationPeakOfAtLeastPointThree)
{
    // A 200 Hz tone in white noise: the normalised peak at lag 80 is about
    // tone power / total power × (1600 − 80) / 1600.
    std::mt19937 random(7);
    // The seed makes the generator repeat its numbers, but the standard leaves the algorithm of
    // normal_distribution open, so the noise may differ between libraries. The two shares stay
    // well clear of the limit for that reason.
    std::normal_distribution<float> noise(0, 1);
    struct Case {
        float toneShare; // of the total power
        bool voiced;
    };
    // The peaks come to about 0.22 × 0.95 = 0.21 and 0.42 × 0.95 = 0.40, on either side of 0.3.
    // Tone and noise powers add up to 0.01, an RMS of 0.1, so the energy limit plays no part in
    // the outcome.
    for (const Case c : {Case{0.22f, false}, Case{0.42f, true}}) {
        auto signal = sine(200, 1600, std::sqrt(2 * c.toneShare) * 0.1f);
        for (float &s : signal)
            s += std::sqrt(1 - c.toneShare) * 0.1f * noise(random);
        EXPECT_EQ(VoiceProfile::pitchTrack(signal).size(), c.voiced ? 1u : 0u) << c.toneShare;
    }
}

TEST_F(VoiceProfileTest, MelFilterBank)
{
    // 26 triangular filters need 28 edges, since neighbours share them. Each filter has 257
    // weights: 512/2 + 1 bins from 0 to 8000 Hz.
    const auto filters = VoiceProfile::melFilterbank(26, 512, 16000);
    ASSERT_EQ(filters.size(), 26u);
    // Recover the 28 edge bins: filter m rises from bin[m], peaks (weight 1) at bin[m + 1] and
    // has its last non-zero weight just before bin[m + 2].
    std::vector<int> bins{0};
    for (const auto &weights : filters) {
        ASSERT_EQ(weights.size(), 257u);
        // The peak weight is exactly 1, so an exact search finds it. If a filter had no peak, the
        // search would yield 257 and the comparison below would fail.
        bins.push_back(int(std::find(weights.begin(), weights.end(), 1.0f) - weights.begin()));
    }
    const auto &last = filters.back();
    // base() of the reverse iterator points one past the last non-zero weight. That weight is in
    // bin 255, so the result is the closing edge, 256.
    bins.push_back(int(std::find_if(last.rbegin(), last.rend(), [](float w) { return w > 0; }).base() - last.begin()));
    // Equal steps in mel grow wider in hertz: the edges are 2 bins apart at the bottom and 25
    // apart at the top.
    EXPECT_THAT(bins, ElementsAreArray({0,  2,  4,  7,  10, 13, 16,  20,  24,  29,  34,  40,  46,  52,
                                        60, 68, 77, 87, 97, 109, 122, 136, 152, 169, 188, 208, 231, 256}));
    // Filter 2 spans bins 4, 7, 10: rising thirds, falling thirds, zero at both edges.
    EXPECT_THAT(std::vector<float>(filters[2].begin() + 3, filters[2].begin() + 12),
                ElementsAreArray({0.0f, 0.0f, 1 / 3.0f, 2 / 3.0f, 1.0f, 2 / 3.0f, 1 / 3.0f, 0.0f, 0.0f}));
}

TEST_F(VoiceProfileTest, PercentilesAndCosine)
{
    struct Case {
        std::vector<double> sorted;
        double p;
        double expected;
    };
    // The value at rank p/100 × (n − 1) is interpolated between its neighbours. For {1, 2, 3, 4}
    // and 50 the rank is 1.5, which gives 2.5; for {100, 200} and 10 it is 0.1, which gives 110.
    // At 100 the rank is the last index, with no neighbour above it. An empty list gives 0. The
    // input must already be sorted.
    const Case cases[] = {
        {{1, 2, 3, 4}, 50, 2.5}, {{100, 200}, 10, 110}, {{7}, 90, 7}, {{}, 50, 0}, {{1, 2, 3}, 100, 3},
    };
    for (const Case &c : cases) {
        EXPECT_DOUBLE_EQ(VoiceProfile::percentile(c.sorted, c.p), c.expected);
        const std::vector<float> floats(c.sorted.begin(), c.sorted.end());
        EXPECT_FLOAT_EQ(VoiceProfile::percentileFloat(floats, c.p), float(c.expected));
    }

    struct Pair {
        std::vector<double> a, b;
        double cosine;
    };
    // Different lengths, empty vectors and a vector of zeros all give 0 instead of an error or a
    // division by zero. A result of 0 may thus mean "at right angles" as well as "not comparable".
    const Pair pairs[] = {
        {{1, 0}, {0, 1}, 0}, {{1, 2, 3}, {2, 4, 6}, 1}, {{1, 2}, {1, 2, 3}, 0},
        {{}, {}, 0}, {{0, 0}, {1, 1}, 0}, {{1, 0}, {-1, 0}, -1},
    };
    for (const Pair &p : pairs)
        EXPECT_NEAR(VoiceProfile::cosineSimilarity(p.a, p.b), p.cosine, 1e-12);
}

TEST_F(VoiceProfileTest, LoadAudioTakesOnlyMono16k)
{
    // 16-bit samples are divided by 32768: 16384 becomes 0.5 and −32768 becomes −1. Both are exact
    // in binary, so the values can be compared without a tolerance.
    QByteArray pcm16;
    for (qint16 value : {qint16(16384), qint16(-32768)}) {
        char raw[2];
        qToLittleEndian(value, raw);
        pcm16.append(raw, 2);
    }
    const auto ints = VoiceProfile::loadAudio(writeRawWav("pcm16.wav", 1, 1, 16000, 16, pcm16));
    ASSERT_TRUE(ints);
    EXPECT_THAT(*ints, ElementsAreArray({0.5f, -1.0f}));

    const auto floats = VoiceProfile::loadAudio(writeAudio("float.wav", {0.25f, -0.125f}));
    ASSERT_TRUE(floats);
    EXPECT_THAT(*floats, ElementsAreArray({0.25f, -0.125f}));

    // The same four bytes form one valid stereo frame, so the channel count alone is the reason
    // for the refusal. Likewise the 44.1 kHz file is refused, not resampled.
    EXPECT_FALSE(VoiceProfile::loadAudio(writeRawWav("stereo.wav", 1, 2, 16000, 16, pcm16)));
    EXPECT_FALSE(VoiceProfile::loadAudio(writeRawWav("44k.wav", 1, 1, 44100, 16, pcm16)));
    TestEnvironment::writeFile(TestEnvironment::home() + "/junk.wav", "RIFF not really");
    EXPECT_FALSE(VoiceProfile::loadAudio(TestEnvironment::home() + "/junk.wav"));
    EXPECT_FALSE(VoiceProfile::loadAudio(TestEnvironment::home() + "/missing.wav"));
}

TEST_F(VoiceProfileTest, CreateWritesTheProfileFile)
{
    struct Case {
        double hz;
        const char *gender;
        double confidence;
        const char *line;
    };
    // The confidence is the distance from 160 Hz divided by 60: 40/60 for 200 Hz, 0 on the limit
    // itself and 60/60 for 100 Hz. All three tones have whole lags, so the logged pitch is exact.
    const Case cases[] = {
        {200, "female", 40.0 / 60, "[Murmo] Voice profile created: female (conf=0.67), pitch=200Hz"},
        {160, "female", 0, "[Murmo] Voice profile created: female (conf=0.00), pitch=160Hz"},
        {100, "male", 1, "[Murmo] Voice profile created: male (conf=1.00), pitch=100Hz"},
    };
    for (const Case &c : cases) {
        LogTail log;
        // 48000 samples are exactly 3 s, the shortest recording that is accepted.
        const auto profile = VoiceProfile::create(writeAudio("enrol.wav", sine(c.hz, 48000)));
        ASSERT_TRUE(profile) << c.hz;
        EXPECT_EQ(profile->gender, QString::fromLatin1(c.gender));
        EXPECT_NEAR(profile->genderConfidence, c.confidence, 1e-12);
        EXPECT_DOUBLE_EQ(profile->pitchP10, c.hz);
        EXPECT_DOUBLE_EQ(profile->pitchP90, c.hz);
        EXPECT_EQ(profile->accent, QStringLiteral("American English"));
        EXPECT_TRUE(log.contains(QString::fromLatin1(c.line))) << log.text().toStdString();
        // The profile is read back from the file, so this covers saving and loading as well as the
        // returned value.
        const auto stored = VoiceProfile::load();
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->gender, profile->gender);
        EXPECT_DOUBLE_EQ(stored->pitchMedian, profile->pitchMedian);
        EXPECT_FLOAT_EQ(stored->energyMedian, profile->energyMedian);
        EXPECT_EQ(stored->mfccMean, profile->mfccMean);
    }

    // The twelve keys in field order, compact.
    const QByteArray json = TestEnvironment::readFile(VoiceProfile::profileURL());
    qsizetype at = 0;
    for (const char *key : {"gender", "genderConfidence", "pitchMedian", "pitchP10", "pitchP90", "energyMedian",
                            "energyP25", "energyP75", "centroidMedian", "centroidStd", "accent", "mfccMean"}) {
        // The search starts at the key found before, so a key out of order is not found and
        // indexOf() gives −1, which is below every position. The closing quote and colon in the
        // pattern keep "gender" from matching "genderConfidence".
        const qsizetype next = json.indexOf(QByteArray("\"") + key + "\":", at);
        ASSERT_GE(next, at) << key << " in " << json.toStdString();
        at = next;
    }
    EXPECT_FALSE(json.contains(": ") || json.contains(", ")) << json.toStdString();
    EXPECT_FALSE(json.contains("0.35355339"))
        << "Floats are written in their shortest form: " << json.toStdString();
}

TEST_F(VoiceProfileTest, CreateRefusesUnsuitableAudio)
{
    struct Case {
        const char *name;
        std::vector<float> samples;
        QString line;
    };
    // 48000 samples with a tone over the first 3200: frames at 0, 800, 1600 and 2400 are voiced.
    auto fourVoiced = std::vector<float>(48000, 0.0f);
    // The frame at 2400 holds only 800 samples of tone, but its peak at lag 80 is still about
    // 720/800 = 0.9 and it counts as voiced. The next frame, at 3200, is silent; hence the 4 in
    // the log line.
    const auto tone = sine(200, 3200);
    std::copy(tone.begin(), tone.end(), fourVoiced.begin());
    const Case cases[] = {
        {"47999 samples", sine(200, 47999), "[Murmo] Voice profile: audio too short (<3s)"},
        {"four voiced frames", fourVoiced, "[Murmo] Voice profile: not enough voiced frames (4)"},
    };
    for (const Case &c : cases) {
        LogTail log;
        EXPECT_FALSE(VoiceProfile::create(writeAudio("short.wav", c.samples))) << c.name;
        EXPECT_TRUE(log.contains(c.line)) << c.name << ": " << log.text().toStdString();
        // A refused recording must leave no profile behind, or isolation would later run with it.
        EXPECT_FALSE(QFile::exists(VoiceProfile::profileURL())) << c.name;
    }
    LogTail log;
    EXPECT_FALSE(VoiceProfile::create(TestEnvironment::home() + "/missing.wav"));
    EXPECT_TRUE(log.contains("[Murmo] ERROR: Voice profile: failed to load audio"));
}

TEST_F(VoiceProfileTest, AFailedSaveIsNotReportedAsCreated)
{
    // The data folder's name is taken by a file: nothing can be saved there.
    const QString folder = DataFolder::configDir();
    const QString aside = folder + ".moved";
    // The folder is moved aside rather than deleted, so that the same contents can be put back for
    // the tests that follow.
    QDir().rename(folder, aside);
    TestEnvironment::writeFile(folder, "not a folder");
    // The recording goes to the test home, not into the blocked folder. Loading and analysis
    // succeed, and only the save can fail.
    const QString audio = writeAudio("enrol.wav", sine(200, 48000));

    LogTail log;
    EXPECT_FALSE(VoiceProfile::create(audio));
    EXPECT_TRUE(log.contains("[Murmo] ERROR: Voice profile: failed to save"));
    EXPECT_FALSE(log.contains("Voice profile created"));

    QFile::remove(folder);
    QDir().rename(aside, folder);
}

TEST_F(VoiceProfileTest, ReadingTheFile)
{
    VoiceProfileData profile{.gender = "male", .genderConfidence = 0.5, .pitchMedian = 130, .pitchP10 = 120,
                             .pitchP90 = 140, .energyMedian = 0.1f, .energyP25 = 0.05f, .energyP75 = 0.2f,
                             .centroidMedian = 900, .centroidStd = 80, .accent = "American English",
                             .mfccMean = std::vector<double>(13, 1.5)};
    // The whole structure is compared, so a field forgotten in either direction of the conversion
    // fails here.
    EXPECT_EQ(VoiceProfileData::fromJson(profile.toJson()), profile);

    // These two helpers start from a valid profile and change a single key, so each refusal below
    // can be traced to that key.
    auto without = [&](const char *key) {
        auto json = nlohmann::json::parse(profile.toJson().toStdString());
        json.erase(key);
        return QByteArray::fromStdString(json.dump());
    };
    auto with = [&](const char *key, nlohmann::json value) {
        auto json = nlohmann::json::parse(profile.toJson().toStdString());
        json[key] = std::move(value);
        return QByteArray::fromStdString(json.dump());
    };

    // The coefficients are the only field here that may be left out. A profile with no such key
    // and one with null both load, with an empty optional.
    const auto noCoefficients = VoiceProfileData::fromJson(without("mfccMean"));
    ASSERT_TRUE(noCoefficients);
    EXPECT_FALSE(noCoefficients->mfccMean);
    EXPECT_EQ(noCoefficients->pitchMedian, 130);
    const auto nullCoefficients = VoiceProfileData::fromJson(with("mfccMean", nullptr));
    ASSERT_TRUE(nullCoefficients);
    EXPECT_FALSE(nullCoefficients->mfccMean);
    // Whole numbers are numbers.
    EXPECT_TRUE(VoiceProfileData::fromJson(with("centroidStd", 80)));

    struct Bad {
        const char *name;
        QByteArray json;
    };
    // The list {1, "x"} becomes a JSON array, because nlohmann::json builds an object only when
    // every element is a pair that starts with a string. The nested case has 100000 levels, which
    // a parser that recurses without a limit could not survive.
    const Bad bad[] = {
        {"no accent", without("accent")},
        {"no energyP75", without("energyP75")},
        {"pitch as text", with("pitchMedian", "130")},
        {"gender as number", with("gender", 1)},
        {"coefficients as text", with("mfccMean", "none")},
        {"text in coefficients", with("mfccMean", {1, "x"})},
        {"an array", "[]"},
        {"malformed", "{\"gender\":"},
        {"empty", ""},
        {"nested past the cap", "{\"gender\":" + QByteArray(100000, '[') + QByteArray(100000, ']') + "}"},
        {"trailing garbage", profile.toJson() + "x"},
    };
    for (const Bad &b : bad)
        EXPECT_FALSE(VoiceProfileData::fromJson(b.json)) << b.name;

    // A stored profile that cannot be used goes aside as it is read, and the user hears of it.
    QFile::remove(VoiceProfile::profileURL() + QStringLiteral(".bad"));
    TestEnvironment::writeFile(VoiceProfile::profileURL(), without("accent"));
    {
        SetAsideRecorder told;
        // The first load moves the file to ".bad" with its bytes unchanged and sends one notice.
        // The second finds no file, which is the ordinary state before enrolment and gives no
        // further notice.
        EXPECT_FALSE(VoiceProfile::load());
        EXPECT_FALSE(QFile::exists(VoiceProfile::profileURL()));
        EXPECT_EQ(TestEnvironment::readFile(VoiceProfile::profileURL() + QStringLiteral(".bad")), without("accent"));
        EXPECT_EQ(told.notices.size(), 1u);
        EXPECT_FALSE(VoiceProfile::load()) << "none now";
        EXPECT_EQ(told.notices.size(), 1u);
    }
    // A profile without coefficients stays usable: matchScore() then gives a fixed part of that
    // share.
    TestEnvironment::writeFile(VoiceProfile::profileURL(), without("mfccMean"));
    EXPECT_TRUE(VoiceProfile::load());
}

} // namespace

namespace {

// Voice isolation and the meetings' speaker identification analyse at the same time; FFTW's
// planner is shared, so plan set-up and tear-down must not overlap.
TEST(VoiceProfileThreads, ConcurrentAnalysesAgree)
{
    const auto samples = SyntheticVoice::voice(140, 1.6, 0.1f, 16000);
    // The reference is computed before any other thread starts, so it cannot itself be disturbed.
    // The ASSERT after it protects the threads, which dereference it.
    const auto expected = VoiceProfile::segmentFeatures(samples);
    ASSERT_TRUE(expected && expected->mfcc);
    std::vector<std::thread> threads;
    std::atomic<int> mismatches{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 10; ++i) {
                const auto features = VoiceProfile::segmentFeatures(samples);
                // Equality is exact, without a tolerance: the same code on the same samples must
                // give the same bits, and any difference means that the threads touched each
                // other's data.
                if (!features || features->mfcc != expected->mfcc || features->centroidMedian != expected->centroidMedian)
                    ++mismatches;
            }
        });
    }
    // The count is read only after all threads have ended, so the 40 analyses are complete.
    for (auto &thread : threads)
        thread.join();
    EXPECT_EQ(mismatches, 0);
}

} // namespace
