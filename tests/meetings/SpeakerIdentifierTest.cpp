#include "SpeakerIdentifier.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>

using namespace Qt::StringLiterals;

// gtest finds PrintTo by argument-dependent lookup, so it has to stand in QString's global
// namespace and not in the anonymous one below.
inline void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }

namespace {

constexpr double kRate = 16000;

// A voiced sound: a harmonic series on `f0` with falling amplitudes.
std::vector<float> voice(double f0, double seconds)
{
    std::vector<float> samples(static_cast<size_t>(seconds * kRate));
    for (size_t n = 0; n < samples.size(); ++n) {
        double v = 0;
        // Harmonics stop below 7000 Hz, under the 8000 Hz limit of this sample rate, so none folds
        // back as a false tone. For 330 Hz that makes 21 of them, the last at 6930 Hz.
        for (int h = 1; h * f0 < 7000; ++h)
            v += std::sin(2 * std::numbers::pi * h * f0 * n / kRate) / h;
        // The sum of sin(hx)/h stays below about 1.86, so the factor keeps the peaks under 0.4 and
        // the signal does not clip.
        samples[n] = static_cast<float>(0.2 * v);
    }
    return samples;
}

// Stands in for the voice-profile features: the median autocorrelation pitch of 100 ms frames
// (hop 50 ms, lags 32 to 266, peak at least 0.3) and the mean spectral centroid of a few frames.
std::optional<SpeakerIdentifier::VoiceMedians> testFeatures(std::span<const float> x)
{
    std::vector<double> pitches;
    for (size_t start = 0; start + 1600 <= x.size(); start += 800) {
        const float *f = x.data() + start;
        double energy = 0;
        for (int i = 0; i < 1600; ++i)
            energy += f[i] * f[i];
        // Skips quiet frames, which also keeps a frame of pure silence from dividing by zero
        // energy below.
        if (std::sqrt(energy / 1600) < 0.01)
            continue;
        int bestLag = 0;
        double best = 0;
        // At 16 kHz these lags cover pitches from 500 Hz (lag 32) down to about 60 Hz (lag 266). A
        // 120 Hz voice repeats after 133.3 samples, so lag 133 gives 120.3 Hz.
        for (int lag = 32; lag <= 266; ++lag) {
            double r = 0;
            // A longer lag sums fewer products and is not scaled up for it: 1467 at lag 133
            // against 1334 at lag 266. This favours the true period over its double, which would
            // halve the pitch.
            for (int i = 0; i + lag < 1600; ++i)
                r += f[i] * f[i + lag];
            r /= energy;
            if (r > best) {
                best = r;
                bestLag = lag;
            }
        }
        if (best >= 0.3)
            pitches.push_back(kRate / bestLag);
    }
    // One voiced frame is not enough for a pitch, and nullopt tells the identifier that the chunk
    // has no usable voice.
    if (pitches.size() < 2)
        return std::nullopt;
    std::sort(pitches.begin(), pitches.end());
    double weighted = 0;
    double total = 0;
    // The centroid is taken from the first 1024 samples, without a window. If those are silent the
    // total is 0 and so is the centroid.
    for (int k = 1; k < 512 && x.size() >= 1024; ++k) {
        std::complex<double> sum;
        for (int n = 0; n < 1024; ++n)
            sum += double(x[n]) * std::polar(1.0, -2 * std::numbers::pi * k * n / 1024);
        weighted += k * kRate / 1024 * std::abs(sum);
        total += std::abs(sum);
    }
    // For an even number of pitches this takes the upper of the two middle ones.
    return SpeakerIdentifier::VoiceMedians{pitches[pitches.size() / 2], total > 0 ? weighted / total : 0};
}

// The band energies computed directly from their definition, with a plain DFT in double.
std::vector<float> referenceBands(const std::vector<float> &x, double rate)
{
    // Fourteen edges in Hz bound thirteen bands.
    const double edges[] = {0, 100, 200, 350, 530, 750, 1000, 1400, 1850, 2400, 3100, 4000, 5200, 6800};
    std::vector<double> sums(13, 0);
    int frames = 0;
    for (size_t start = 0; start + 1024 <= x.size(); start += 512) {
        double energy = 0;
        for (int i = 0; i < 1024; ++i)
            energy += double(x[start + i]) * x[start + i];
        if (std::sqrt(energy / 1024) < 0.01)
            continue;
        std::vector<double> power(512);
        for (int k = 1; k < 512; ++k) {
            std::complex<double> sum;
            for (int n = 0; n < 1024; ++n) {
                // A Hamming window in its periodic form, divided by 1024 and not 1023.
                const double w = 0.54 - 0.46 * std::cos(2 * std::numbers::pi * n / 1024);
                sum += x[start + n] * w * std::polar(1.0, -2 * std::numbers::pi * k * n / 1024);
            }
            // Doubling the sum makes the power four times that of a plain transform, which adds ln
            // 4, about 1.386, to a band's logarithm. Without it the comparison would be off by
            // that amount.
            power[k] = std::norm(2.0 * sum);
        }
        for (int b = 0; b < 13; ++b) {
            // A bin is 15.625 Hz wide at 16 kHz, so 100 to 200 Hz becomes bins 6 to 12. Both ends
            // count, so neighbouring bands share a bin: the band below ends at 6. Bin 0, the
            // constant part, is left out.
            const int lo = std::max(int(edges[b] / (rate / 1024)), 1);
            const int hi = std::min(int(edges[b + 1] / (rate / 1024)), 511);
            if (lo >= hi)
                continue;
            double s = 0;
            for (int k = lo; k <= hi; ++k)
                s += power[k];
            sums[b] += s / (hi - lo + 1);
        }
        ++frames;
    }
    std::vector<float> out(13, 0.0f);
    for (int b = 0; b < 13 && frames; ++b) {
        const double mean = sums[b] / frames;
        // The floor is ln(1e-10), used for bands with next to no energy. When no frame was loud
        // enough the loop does not run and the bands stay 0 instead.
        out[b] = mean > 1e-10 ? float(std::log(mean)) : -23.02585f;
    }
    return out;
}

std::vector<float> bands(float value) { return std::vector<float>(13, value); }

TEST(SpeakerIdentifier, SynthesisedVoicesAreToldApart)
{
    SpeakerIdentifier mic(MeetingStream::mic, testFeatures);
    const std::vector<float> low = voice(120, 2.0);
    const std::vector<float> high = voice(330, 2.0);
    QStringList labels;
    // The first chunk creates speaker 1 and the second speaker 2; the other three must find those
    // profiles again and create none.
    for (const auto *chunk : {&low, &high, &low, &high, &low})
        labels << mic.identify(*chunk, kRate).label;
    EXPECT_EQ(labels, (QStringList{u"Speaker 1"_s, u"Speaker 2"_s, u"Speaker 1"_s, u"Speaker 2"_s, u"Speaker 1"_s}));
    ASSERT_EQ(mic.speakerProfiles.size(), 2u);
    const Speaker first = mic.speakerProfiles[0].speaker;
    EXPECT_EQ(first.id, 0);
    EXPECT_EQ(first.initial, u"A"_s);
    EXPECT_EQ(first.color.name, u"blue"_s);
    EXPECT_EQ(mic.speakerProfiles[1].speaker.color.name, u"violet"_s);
    EXPECT_NEAR(mic.speakerProfiles[0].pitchMedian, 120, 2);

    // The call audio's speakers never share an id or a label with the microphone's.
    SpeakerIdentifier call(MeetingStream::app, testFeatures);
    // The high voice was second on the microphone but is first here: numbering starts afresh for
    // an identifier.
    const Speaker caller = call.identify(high, kRate);
    EXPECT_EQ(caller.id, SpeakerIdentifier::kCallAudioIdOffset);
    EXPECT_EQ(caller.label, u"Caller 1"_s);
    EXPECT_EQ(caller.initial, u"A"_s);
    EXPECT_EQ(caller.color.name, u"violet"_s);
    EXPECT_EQ(call.identify(low, kRate).color.name, u"green"_s);
}

TEST(SpeakerIdentifier, BandEnergiesAgreeWithADirectTransform)
{
    // The fixed seed makes the noise repeat from run to run.
    std::mt19937 random(7);
    std::normal_distribution<float> noise(0, 0.05f);
    std::vector<float> x = voice(180, 0.5);
    for (float &v : x)
        v += noise(random);
    // Of the 14 frames, the one starting at 1024 is wholly quiet and skipped. Its neighbours at
    // 512 and 1536 are half loud and still count.
    for (size_t i = 1024; i < 2048; ++i)
        x[i] *= 0.001f; // one quiet frame region that is skipped
    const std::vector<float> got = SpeakerIdentifier::spectralFeatures(x, kRate);
    const std::vector<float> want = referenceBands(x, kRate);
    ASSERT_EQ(got.size(), 13u);
    for (int b = 0; b < 13; ++b)
        EXPECT_NEAR(got[b], want[b], 1e-3) << "band " << b;

    // One sample short of a frame, like pure silence on the next line, gives zeros and not the
    // logarithm's floor.
    EXPECT_EQ(SpeakerIdentifier::spectralFeatures(std::vector<float>(1023, 0.5f), kRate), bands(0));
    EXPECT_EQ(SpeakerIdentifier::spectralFeatures(std::vector<float>(16000, 0.0f), kRate), bands(0));
    // A constant signal has energy but nothing above bin 0 outside the window's leakage.
    const std::vector<float> flat = SpeakerIdentifier::spectralFeatures(std::vector<float>(4096, 0.5f), kRate);
    EXPECT_GT(flat[0], flat[12]);
}

TEST(SpeakerIdentifier, DistanceDecidesBetweenMatchAndNewSpeaker)
{
    struct Case {
        const char *name;
        double pitch;
        double centroid;
        float band;
        double distance;
        bool same;
    };
    // The distances fit 0.0025 per Hz of pitch, 0.000125 per Hz of centroid and 0.05 per unit of
    // difference across the bands. The first case is 4 Hz and 40 Hz away: 0.01 + 0.005 = 0.015.
    // The limit itself is no match, so 200 Hz, exactly 0.5, makes a new speaker.
    const Case cases[] = {
        {"close voice", 124, 1540, 1.0f, 0.015, true},
        {"other pitch", 330, 1500, 1.0f, 0.525, false},
        {"exactly 0.5", 320, 1500, 1.0f, 0.5, false},
        {"band energies count", 120, 1500, 6.0f, 0.25, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SpeakerIdentifier id(MeetingStream::mic, {});
        const Speaker first = id.createSpeaker(bands(1.0f), 120, 1500);
        // The distance is measured before matchOrCreate(), because a match moves the profile it is
        // measured from.
        EXPECT_NEAR(SpeakerIdentifier::distance(id.speakerProfiles[0], bands(c.band), c.pitch, c.centroid), c.distance,
                    1e-9);
        const Speaker got = id.matchOrCreate(bands(c.band), c.pitch, c.centroid);
        EXPECT_EQ(got == first, c.same);
        EXPECT_EQ(id.speakerProfiles.size(), c.same ? 1u : 2u);
    }

    // Band energies of another length are left out of the distance.
    SpeakerIdentifier id(MeetingStream::mic, {});
    id.createSpeaker(bands(0), 120, 1500);
    EXPECT_DOUBLE_EQ(SpeakerIdentifier::distance(id.speakerProfiles[0], {1.0f, 2.0f}, 120, 1500), 0.0);

    // Of equal distances the earliest profile wins.
    id.createSpeaker(bands(0), 140, 1500);
    // 130 Hz lies 10 Hz from both profiles, so the distances are equal.
    EXPECT_EQ(id.matchOrCreate(bands(0), 130, 1500).id, 0);
}

TEST(SpeakerIdentifier, MatchMovesTheProfileTowardsTheChunk)
{
    SpeakerIdentifier id(MeetingStream::mic, {});
    id.createSpeaker(bands(2.0f), 200, 1000);
    // Far off but still a match: 0.25 for pitch, 0.125 for centroid and 0.05 for the bands add up
    // to 0.425, below 0.5.
    id.matchOrCreate(bands(1.0f), 100, 2000);
    ASSERT_EQ(id.speakerProfiles.size(), 1u);
    // The profile keeps 0.7 of its old value and takes 0.3 of the new: 140 + 30 = 170. The
    // centroid and the bands follow the same rule.
    EXPECT_DOUBLE_EQ(id.speakerProfiles[0].pitchMedian, 170);
    EXPECT_DOUBLE_EQ(id.speakerProfiles[0].centroidMedian, 1300);
    EXPECT_FLOAT_EQ(id.speakerProfiles[0].mfccProfile[0], 1.7f);
}

TEST(SpeakerIdentifier, UnvoicedChunksAndManySpeakers)
{
    SpeakerIdentifier id(MeetingStream::mic, testFeatures);
    const std::vector<float> silence(32000, 0.0f);
    // With no speaker known yet, even silence creates one, from the default pitch and centroid
    // checked below and zero bands.
    const Speaker first = id.identify(silence, kRate);
    EXPECT_EQ(first.label, u"Speaker 1"_s);
    EXPECT_DOUBLE_EQ(id.speakerProfiles[0].pitchMedian, 150.0);
    EXPECT_DOUBLE_EQ(id.speakerProfiles[0].centroidMedian, 1500.0);
    EXPECT_EQ(id.speakerProfiles[0].mfccProfile, bands(0));

    // Adds eight speakers at 400, 700 and so on up to 2500 Hz, nine in all.
    for (int n = 1; n < 9; ++n)
        id.createSpeaker(bands(0), 100 + 300 * n, 1500);
    const std::vector<float> shortChunk = voice(200, 0.14); // too short for two pitch frames
    // 0.14 s is 2240 samples and a second frame would need 2400. Such a chunk goes to the latest
    // speaker, not to speaker 1 whose profile holds the defaults, and leaves the profile as it
    // was: its pitch is still 2500 at the end.
    EXPECT_EQ(id.identify(shortChunk, kRate).label, u"Speaker 9"_s);
    EXPECT_EQ(id.identify(silence, kRate).label, u"Speaker 9"_s);
    EXPECT_EQ(id.speakerProfiles.size(), 9u);
    // Initials run from A to H for the first eight speakers; the ninth shows its number.
    EXPECT_EQ(id.speakerProfiles[8].speaker.initial, u"9"_s);
    EXPECT_EQ(id.speakerProfiles[7].speaker.initial, u"H"_s);
    EXPECT_EQ(id.speakerProfiles[6].speaker.color.name, u"blue"_s);
    EXPECT_DOUBLE_EQ(id.speakerProfiles[8].pitchMedian, 2500);
}

} // namespace
