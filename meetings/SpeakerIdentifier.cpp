/*
 * Assigns audio chunks to speakers by comparing pitch, centroid and band energies with profiles
 * that drift towards the chunks they match. identify() gets the medians from the supplied
 * function, adds spectralFeatures() and passes them to matchOrCreate(), which updates the nearest
 * profile or calls createSpeaker(). speakerProfiles is the shared state: its size numbers the next
 * speaker, so removing single entries would repeat ids, and the order of chunks affects the
 * result.
 */
#include "SpeakerIdentifier.h"

#include "RealFft.h"

#include <fftw3.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <numbers>

using namespace Qt::StringLiterals;

namespace {

constexpr int kFftSize = 1024;
constexpr int kHop = 512;
constexpr int kBands = 13;
// Edges in Hz: band b runs from entry b to entry b + 1, hence one entry more than there are bands.
constexpr std::array<double, kBands + 1> kBandEdges = {0,    100,  200,  350,  530,  750,  1000,
                                                        1400, 1850, 2400, 3100, 4000, 5200, 6800};
constexpr float kLogFloor = -23.02585f; // ln(1e-10)

// One 1024-point forward real FFT (plan and buffers), released on destruction.
class BandFft
{
public:
    BandFft()
    {
        input_ = fftwf_alloc_real(kFftSize);
        output_ = fftwf_alloc_complex(kFftSize / 2 + 1);
        if (!input_ || !output_)
            return;
        std::lock_guard lock(RealFft::plannerMutex()); // the process's one FFTW planner lock
        // FFTW_ESTIMATE chooses a plan without timing trial transforms, which matters because
        // spectralFeatures() builds a new plan on each call.
        plan_ = fftwf_plan_dft_r2c_1d(kFftSize, input_, output_, FFTW_ESTIMATE);
    }
    ~BandFft()
    {
        if (plan_) {
            std::lock_guard lock(RealFft::plannerMutex()); // the process's one FFTW planner lock
            fftwf_destroy_plan(plan_);
        }
        fftwf_free(input_);
        fftwf_free(output_);
    }
    // A copy would destroy the same plan and free the same buffers twice.
    BandFft(const BandFft &) = delete;
    BandFft &operator=(const BandFft &) = delete;

    bool isValid() const { return plan_ != nullptr; }
    float *input() { return input_; }
    const fftwf_complex *execute()
    {
        // FFTW allows plans to be executed without the planner lock. The plan must not be null, so
        // callers check isValid() first; the next call overwrites the returned buffer.
        fftwf_execute(plan_);
        return output_;
    }

private:
    float *input_ = nullptr;
    fftwf_complex *output_ = nullptr;
    fftwf_plan plan_ = nullptr;
};

} // namespace

SpeakerIdentifier::SpeakerIdentifier(MeetingStream stream, SegmentFeatures segmentFeatures)
    : stream_(stream)
    , idOffset_(stream == MeetingStream::mic ? 0 : kCallAudioIdOffset)
    , segmentFeatures_(std::move(segmentFeatures))
{
}

Speaker SpeakerIdentifier::identify(std::span<const float> samples, double sampleRate)
{
    const std::optional<VoiceMedians> features = segmentFeatures_ ? segmentFeatures_(samples) : std::nullopt;
    if (features)
        return matchOrCreate(spectralFeatures(samples, sampleRate), features->pitchMedian, features->centroidMedian);
    // Without medians the chunk goes to the most recently created speaker, who need not be the
    // last one heard, and no profile changes.
    if (!speakerProfiles.empty())
        return speakerProfiles.back().speaker;
    // With no profile yet, fixed medians and zero band energies start one, and later chunks are
    // measured against these values.
    return createSpeaker(std::vector<float>(kBands, 0.0f), 150.0, 1500.0);
}

double SpeakerIdentifier::distance(const SpeakerProfile &profile, const std::vector<float> &mfcc, double pitch,
                                   double centroid)
{
    double m = 0;
    // Profiles of another length cannot be compared band by band; the distance then rests on pitch
    // and centroid.
    if (!mfcc.empty() && mfcc.size() == profile.mfccProfile.size()) {
        float sum = 0;
        for (size_t i = 0; i < mfcc.size(); ++i) {
            const float d = mfcc[i] - profile.mfccProfile[i];
            sum += d * d;
        }
        const float rms = std::sqrt(sum / static_cast<float>(mfcc.size()));
        m = 0.25 * rms / 5.0;
    }
    // Example: pitches 80 Hz apart give 0.2, centroids 400 Hz apart 0.05 and a band RMS difference
    // of 2 gives 0.1; the sum, 0.35, is a match. Pitch alone reaches the 0.5 limit at 200 Hz.
    return 0.5 * std::abs(pitch - profile.pitchMedian) / 200.0
        + 0.25 * std::abs(centroid - profile.centroidMedian) / 2000.0 + m;
}

Speaker SpeakerIdentifier::matchOrCreate(const std::vector<float> &mfcc, double pitch, double centroid)
{
    SpeakerProfile *best = nullptr;
    double bestDistance = 0;
    for (SpeakerProfile &profile : speakerProfiles) {
        const double d = distance(profile, mfcc, pitch, centroid);
        // The strict comparison lets the earlier profile win a tie.
        if (!best || d < bestDistance) {
            best = &profile;
            bestDistance = d;
        }
    }
    if (!best || bestDistance >= 0.5)
        return createSpeaker(mfcc, pitch, centroid);
    const size_t shared = std::min(best->mfccProfile.size(), mfcc.size());
    for (size_t i = 0; i < shared; ++i)
        best->mfccProfile[i] = 0.7f * best->mfccProfile[i] + 0.3f * mfcc[i];
    // A profile at 120 Hz matched by a chunk at 200 Hz moves to 144 Hz.
    best->pitchMedian = 0.7 * best->pitchMedian + 0.3 * pitch;
    best->centroidMedian = 0.7 * best->centroidMedian + 0.3 * centroid;
    return best->speaker;
}

Speaker SpeakerIdentifier::createSpeaker(const std::vector<float> &mfcc, double pitch, double centroid)
{
    static const std::array<QString, 8> initials = {u"A"_s, u"B"_s, u"C"_s, u"D"_s,
                                                    u"E"_s, u"F"_s, u"G"_s, u"H"_s};
    const qint64 n = static_cast<qint64>(speakerProfiles.size());
    Speaker speaker;
    speaker.id = n + idOffset_;
    speaker.label = (stream_ == MeetingStream::mic ? u"Speaker "_s : u"Caller "_s) + QString::number(n + 1);
    // n counts from 0: 7 gives "H", 8 gives "9".
    speaker.initial = n <= 7 ? initials[static_cast<size_t>(n)] : QString::number(n + 1);
    // The position is used, not the id: 1000000 modulo 6 is 4, which would start callers at teal,
    // while n + 1 starts them at violet.
    speaker.color = speakerColorForId(stream_ == MeetingStream::mic ? n : n + 1);
    speakerProfiles.push_back({speaker, pitch, centroid, mfcc});
    return speaker;
}

std::vector<float> SpeakerIdentifier::spectralFeatures(std::span<const float> samples, double sampleRate)
{
    std::vector<float> result(kBands, 0.0f);
    // Written as a negation so that a NaN rate is rejected too.
    if (samples.size() < static_cast<size_t>(kFftSize) || !(sampleRate > 0))
        return result;
    BandFft fft;
    if (!fft.isValid())
        return result;

    // A Hamming window, which tapers the frame's ends to 0.08 to limit leakage between bins.
    std::array<float, kFftSize> window;
    for (int n = 0; n < kFftSize; ++n)
        window[n] = static_cast<float>(0.54 - 0.46 * std::cos(2.0 * std::numbers::pi * n / kFftSize));

    const double binWidth = sampleRate / kFftSize;
    std::array<int, kBands> lo;
    std::array<int, kBands> hi;
    for (int b = 0; b < kBands; ++b) {
        // Bin 0, the constant offset, is left out. At 16000 Hz a bin is 15.625 Hz wide, so the
        // first band covers bins 1 to 6 and the second 6 to 12; neighbours share their edge bin.
        lo[b] = std::max(static_cast<int>(kBandEdges[b] / binWidth), 1);
        hi[b] = std::min(static_cast<int>(std::min(kBandEdges[b + 1] / binWidth, 1e9)), kFftSize / 2 - 1);
    }

    std::array<double, kBands> sums{};
    // Entry 0 is neither written nor read, since lo is at least 1.
    std::array<float, kFftSize / 2> power;
    int frames = 0;
    // Frames overlap by half: 2048 samples give starts 0, 512 and 1024. A tail too short for a
    // frame is dropped.
    for (size_t start = 0; start + kFftSize <= samples.size(); start += kHop) {
        const float *frame = samples.data() + start;
        float energy = 0;
        for (int i = 0; i < kFftSize; ++i)
            energy += frame[i] * frame[i];
        // Quiet frames are not counted either, so pauses do not lower the means.
        if (std::sqrt(energy / kFftSize) < 0.01f)
            continue;
        float *in = fft.input();
        for (int i = 0; i < kFftSize; ++i)
            in[i] = frame[i] * window[i];
        const fftwf_complex *out = fft.execute();
        // FFTW gives the plain transform X; the band powers are defined on 2·X.
        for (int k = 1; k < kFftSize / 2; ++k)
            power[k] = 4.0f * (out[k][0] * out[k][0] + out[k][1] * out[k][1]);
        for (int b = 0; b < kBands; ++b) {
            // At 8000 Hz the last band would start at bin 665, above the cap of 511; its sum stays
            // 0 and ends at kLogFloor.
            if (lo[b] >= hi[b])
                continue;
            double sum = 0;
            for (int k = lo[b]; k <= hi[b]; ++k)
                sum += power[k];
            sums[b] += sum / (hi[b] - lo[b] + 1);
        }
        ++frames;
    }
    // Also prevents a division by zero below.
    if (frames == 0)
        return result;
    for (int b = 0; b < kBands; ++b) {
        const double mean = sums[b] / frames;
        // The floor keeps the logarithm finite for a band without energy.
        result[b] = mean > 1e-10 ? static_cast<float>(std::log(mean)) : kLogFloor;
    }
    return result;
}
