#include "Config.h"
#include "Sounds.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using W = ToneNote::WaveType;

// A run of exact zeros in a buffer.
struct ZeroRun {
    size_t begin;
    size_t length;
};

std::vector<ZeroRun> zeroRuns(const std::vector<float> &samples, size_t minLength)
{
    std::vector<ZeroRun> runs;
    size_t i = 0;
    while (i < samples.size()) {
        if (samples[i] != 0.0f) {
            ++i;
            continue;
        }
        size_t j = i;
        while (j < samples.size() && samples[j] == 0.0f)
            ++j;
        if (j - i >= minLength)
            runs.push_back({i, j - i});
        i = j;
    }
    return runs;
}

const SoundScheme &schemeById(const char *id)
{
    for (const SoundScheme &s : SoundScheme::all()) {
        if (s.id == QLatin1String(id))
            return s;
    }
    throw std::runtime_error(id);
}

} // namespace

TEST(SoundsRender, FrameCountsAndGaps)
{
    struct Case {
        const char *what;
        std::vector<ToneNote> notes;
        double gap;
        size_t frames;
        // Zero runs longer than a fade could produce: each gap, plus the first sample of the
        // next note, which starts at sin(0).
        std::vector<ZeroRun> gaps;
    };
    const std::vector<Case> cases{
        {"gentle start", schemeById("gentle").start, 0.02, 3087, {}},
        {"morse start", schemeById("morse").start, 0.02, 6174, {{1764, 883}}},
        // Two 661-sample notes and an 882-sample gap: 2204 written, the last frame stays zero.
        {"typewriter start", schemeById("typewriter").start, 0.02, 2205, {{661, 883}}},
        {"harp end", schemeById("harp").end, 0.015, 13891, {{5292, 662}}},
        {"silence tone", Sounds::silenceTone(), 0, 1323, {}},
        {"no gap", {{750, 0.04, W::sine}, {750, 0.04, W::sine}}, 0, 3528, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<float> samples = Sounds::synthesize(c.notes, c.gap, 0.1f);
        ASSERT_EQ(samples.size(), c.frames);
        // Zero runs of 100 samples or more are the gaps (a tone crosses zero for single samples).
        std::vector<ZeroRun> runs = zeroRuns(samples, 100);
        ASSERT_EQ(runs.size(), c.gaps.size());
        for (size_t i = 0; i < runs.size(); ++i) {
            EXPECT_EQ(runs[i].begin, c.gaps[i].begin);
            EXPECT_EQ(runs[i].length, c.gaps[i].length);
        }
        EXPECT_NEAR(samples.front(), 0.0f, 1e-6f);
        EXPECT_NEAR(samples.back(), 0.0f, 2e-3f);
    }
    const std::vector<float> typewriter = Sounds::synthesize(schemeById("typewriter").start, 0.02, 0.12f);
    EXPECT_EQ(typewriter.back(), 0.0f);
    EXPECT_NE(typewriter[2203], 0.0f);
}

TEST(SoundsRender, FadeLengthsAndEnvelope)
{
    // A fade rises over L samples: the sample at L/2 of a fade is about half of the undamped,
    // unfaded signal. Fades are 30 % of the note, at most 882 samples.
    struct Case {
        double duration;
        int fade;
    };
    for (const Case c : {Case{0.07, 882}, Case{0.015, 198}, Case{3.0 / 44100, 0}}) {
        SCOPED_TRACE(c.duration);
        const double freq = 1000;
        const std::vector<float> samples = Sounds::synthesize({{freq, c.duration, W::sine}}, 0, 1.0f);
        const int n = int(c.duration * 44100);
        ASSERT_EQ(int(samples.size()), n);
        auto raw = [&](int j) {
            return std::sin(2 * M_PI * freq * j / 44100.0) * std::exp(-2.0 * j / n);
        };
        if (c.fade == 0) {
            // No fade at all: every sample is the damped wave itself.
            for (int j = 0; j < n; ++j)
                EXPECT_NEAR(samples[size_t(j)], raw(j), 1e-6);
            continue;
        }
        const int half = c.fade / 2;
        for (int j : {half - 3, half + 3}) {
            const double envelope = (1 - std::cos(M_PI * j / c.fade)) / 2;
            EXPECT_NEAR(samples[size_t(j)], raw(j) * envelope, 1e-5);
        }
        // Past the attack and before the release the wave is unfaded.
        const int middle = c.fade + (n - 2 * c.fade) / 2;
        if (middle < n - c.fade) {
            EXPECT_NEAR(samples[size_t(middle)], raw(middle), 1e-5);
        }
        // The release mirrors the attack.
        const int j = n - half;
        EXPECT_NEAR(samples[size_t(j)], raw(j) * (1 - std::cos(M_PI * (n - j) / c.fade)) / 2, 1e-5);
    }
}

TEST(SoundsRender, WavesAndVolume)
{
    const double omega = 2 * M_PI * 440;
    const int j = 900; // inside the unfaded middle of a 0.1 s note
    const int n = 4410;
    const double t = j / 44100.0;
    const double decay = std::exp(-2.0 * j / n);
    struct Case {
        W wave;
        double signal;
    };
    for (const Case c : {Case{W::sine, std::sin(omega * t)},
                         Case{W::soft, std::sin(omega * t) + 0.15 * std::sin(2 * omega * t)},
                         Case{W::round, std::sin(omega * t) + 0.1 * std::sin(2 * omega * t)
                                            + 0.05 * std::sin(3 * omega * t)}}) {
        const std::vector<float> samples = Sounds::synthesize({{440, 0.1, c.wave}}, 0, 0.25f);
        EXPECT_NEAR(samples[size_t(j)], c.signal * decay * 0.25, 1e-6);
    }
}

TEST(SoundsRender, NothingToPlay)
{
    EXPECT_TRUE(Sounds::synthesize({}, 0.02, 0.1f).empty());
    EXPECT_TRUE(Sounds::synthesize({{440, 0.00001, W::sine}}, 0, 0.1f).empty());
    EXPECT_TRUE(Sounds::synthesize({{440, -1, W::sine}}, 0, 0.1f).empty());
    EXPECT_TRUE(Sounds::synthesize({{440, std::nan(""), W::sine}}, 0, 0.1f).empty());
}

TEST(SoundScheme, TableAndLookup)
{
    const std::vector<SoundScheme> &all = SoundScheme::all();
    ASSERT_EQ(all.size(), 12u);
    QStringList ids;
    for (const SoundScheme &s : all)
        ids << s.id;
    EXPECT_EQ(ids, (QStringList{"gentle", "bubble", "whisper", "bamboo", "chime", "typewriter", "droplet", "harp",
                                "minimal", "morse", "marimba", "none"}));
    const SoundScheme &gentle = all.front();
    EXPECT_EQ(gentle.name, "Gentle");
    EXPECT_EQ(gentle.description, "Soft warm tones, barely there");
    EXPECT_EQ(gentle.startVol, 0.12f);
    EXPECT_EQ(gentle.endVol, 0.10f);
    ASSERT_EQ(gentle.start.size(), 1u);
    EXPECT_EQ(gentle.start[0].freq, 880);
    EXPECT_EQ(gentle.start[0].wave, W::soft);
    EXPECT_EQ(all.back().description, QString::fromUtf8("Silence — no sound at all"));

    Config &config = Config::shared();
    struct Case {
        const char *stored;
        bool found;
    };
    for (const Case c : {Case{"gentle", true}, Case{"marimba", true}, Case{"none", true}, Case{"Gentle", false},
                         Case{"", false}, Case{"nope", false}}) {
        SCOPED_TRACE(c.stored);
        config.setSoundScheme(QString::fromLatin1(c.stored));
        const std::optional<SoundScheme> current = SoundScheme::current();
        ASSERT_EQ(current.has_value(), c.found);
        if (current) {
            EXPECT_EQ(current->id, c.stored);
        }
    }
    config.setSoundScheme(QStringLiteral("none"));
    EXPECT_TRUE(SoundScheme::current()->start.empty());
    EXPECT_TRUE(SoundScheme::current()->end.empty());
    // "none" plays nothing: its lists render no frame.
    EXPECT_TRUE(Sounds::synthesize(SoundScheme::current()->start, 0.02, 0).empty());
}
