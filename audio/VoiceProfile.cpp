/*
 * Measures a voice from mono samples as pitch, loudness, spectral centroid and mean cepstral
 * shape, and keeps one such set as JSON on disk. create() takes the enrolment path: it loads the
 * audio, runs the four measurements, reduces them to summary values and saves them before
 * returning. segmentFeatures() and featuresFromTracks() send a shorter stretch through the same
 * functions without touching the disk, so both sides stay comparable only while they share these
 * constants. The percentile functions need ascending lists, which their callers sort first. The
 * one value kept between calls is the profile path.
 */
#include "VoiceProfile.h"

#include "AppLog.h"
#include "AtomicFile.h"
#include "CappedJson.h"
#include "DataFolder.h"
#include "RealFft.h"
#include "WavFile.h"

#include <QFile>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>

namespace {

// At 16000 Hz a pitch frame is 100 ms and the hop half of that, so 48000 samples give (48000 -
// 1600) / 800 + 1 = 59 frames. The header declares framePitch with a literal span length of 1600,
// which has to change together with this constant.
constexpr int kPitchFrame = 1600;
constexpr int kPitchHop = 800;
constexpr int kMinLag = 32;    // 500 Hz
constexpr int kMaxLag = 266;   // 60.2 Hz
// This gate serves pitch, centroid and cepstrum. The energy gate is half as high, so a frame too
// quiet to be searched for a pitch can still count towards loudness.
constexpr float kVoicedRms = 0.01f;
constexpr float kVoicedPeak = 0.3f;
constexpr float kEnergeticRms = 0.005f;
constexpr int kCentroidFrame = 1024;
constexpr int kCentroidHop = 512;
constexpr int kCepstrumFrame = 512;
constexpr int kCepstrumHop = 256;
constexpr int kMelFilters = 26;
constexpr int kCoefficients = 13;
constexpr float kEnergyFloor = 1e-10f;

float rms(const float *x, int n)
{
    // The sum is kept in double so that small squares are not lost beside a large running total. n
    // must be above 0.
    double sum = 0;
    for (int i = 0; i < n; ++i)
        sum += double(x[i]) * double(x[i]);
    return float(std::sqrt(sum / n));
}

// A float dot product with independent partial sums, which the compiler keeps in vector
// registers (a single running sum would serialise on the adder's latency).
float dot(const float *a, const float *b, int n)
{
    // For the 1334 products of lag 266 the first loop takes 166 blocks of 8 and the last loop the
    // remaining 6. Changing the lane count changes the order of the float additions, and with it
    // the last bits of the result.
    constexpr int lanes = 8;
    float partial[lanes] = {};
    int i = 0;
    for (; i + lanes <= n; i += lanes)
        for (int j = 0; j < lanes; ++j)
            partial[j] += a[i + j] * b[i + j];
    float sum = 0;
    for (int j = 0; j < lanes; ++j)
        sum += partial[j];
    for (; i < n; ++i)
        sum += a[i] * b[i];
    return sum;
}

std::vector<float> hamming(int length)
{
    // The angle is divided by length, not length - 1, which gives the periodic form used for
    // spectra: 0.08 at n = 0 and exactly one peak of 1 at n = length / 2.
    std::vector<float> window(static_cast<std::size_t>(length));
    for (int n = 0; n < length; ++n)
        window[std::size_t(n)] = float(0.54 - 0.46 * std::cos(2.0 * std::numbers::pi * n / length));
    return window;
}

// Swift-style shortest decimal form of a Float in the JSON file ("0.123", not the
// 0.12300000339746475 of its double widening), so that the file reads as it was computed.
double shortestDouble(float value)
{
    // A NaN or infinite energy is stored as 0 and stays readable, unlike the double fields, which
    // toJson() passes on unchanged.
    if (!std::isfinite(value))
        return 0;
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    double out = value;
    std::from_chars(buffer, result.ptr, out);
    return out;
}

} // namespace

// ---- the file ----

QByteArray VoiceProfileData::toJson() const
{
    // ordered_json keeps the keys in insertion order; the plain json type would sort them by name.
    nlohmann::ordered_json json;
    json["gender"] = gender.toStdString();
    json["genderConfidence"] = genderConfidence;
    json["pitchMedian"] = pitchMedian;
    json["pitchP10"] = pitchP10;
    json["pitchP90"] = pitchP90;
    json["energyMedian"] = shortestDouble(energyMedian);
    json["energyP25"] = shortestDouble(energyP25);
    json["energyP75"] = shortestDouble(energyP75);
    json["centroidMedian"] = centroidMedian;
    json["centroidStd"] = centroidStd;
    json["accent"] = accent.toStdString();
    if (mfccMean)
        json["mfccMean"] = *mfccMean;
    // Non-finite numbers have no JSON form: they are written as null and would make the file
    // unreadable, which is what a broken profile deserves.
    return QByteArray::fromStdString(json.dump());
}

std::optional<VoiceProfileData> VoiceProfileData::fromJson(const QByteArray &bytes)
{
    // The profile is flat; the default caps bound a hostile file's nesting and size.
    const std::optional<nlohmann::json> parsed = CappedJson::parse(bytes);
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    const nlohmann::json &json = *parsed;
    // The two readers below note a failure in ok and hand back a placeholder, so the fields can be
    // filled in one straight list. The profile must not leave this function before ok has been
    // checked.
    bool ok = true;
    auto text = [&](const char *key) {
        const auto it = json.find(key);
        if (it == json.end() || !it->is_string()) {
            ok = false;
            return QString();
        }
        return QString::fromStdString(it->get<std::string>());
    };
    // Integers count as numbers too, so a pitch written as 160 reads as 160.0.
    auto number = [&](const char *key) {
        const auto it = json.find(key);
        if (it == json.end() || !it->is_number()) {
            ok = false;
            return 0.0;
        }
        return it->get<double>();
    };
    VoiceProfileData profile;
    profile.gender = text("gender");
    profile.genderConfidence = number("genderConfidence");
    profile.pitchMedian = number("pitchMedian");
    profile.pitchP10 = number("pitchP10");
    profile.pitchP90 = number("pitchP90");
    profile.energyMedian = float(number("energyMedian"));
    profile.energyP25 = float(number("energyP25"));
    profile.energyP75 = float(number("energyP75"));
    profile.centroidMedian = number("centroidMedian");
    profile.centroidStd = number("centroidStd");
    profile.accent = text("accent");
    // A missing key and an explicit null both mean that there is no cepstral shape, but a value of
    // another type rejects the whole profile. The number of values is not checked here:
    // cosineSimilarity() gives 0 when the lengths differ.
    if (const auto it = json.find("mfccMean"); it != json.end() && !it->is_null()) {
        if (!it->is_array())
            return std::nullopt;
        std::vector<double> values;
        for (const auto &value : *it) {
            if (!value.is_number())
                return std::nullopt;
            values.push_back(value.get<double>());
        }
        profile.mfccMean = std::move(values);
    }
    if (!ok)
        return std::nullopt;
    return profile;
}

namespace VoiceProfile {

const QString &profileURL()
{
    static const QString path = DataFolder::filePath(QStringLiteral("voice_profile.json"));
    return path;
}

std::optional<std::vector<float>> loadAudio(const QString &path)
{
    // There is no resampling or channel choice: a file with another rate or more than one channel
    // gives nothing, because the frame lengths and lags here hold for 16000 Hz only.
    return WavFile::readMono(path, sampleRate);
}

bool save(const VoiceProfileData &profile)
{
    // The folder comes first because the write needs a place to put the file. Only the result of
    // the write is reported.
    DataFolder::ensureDataFolder();
    return AtomicFile::write(profileURL(), profile.toJson());
}

std::optional<VoiceProfileData> load(const QString &path)
{
    // A profile is a few hundred bytes; a FIFO or a huge file in its place is no profile.
    bool missing = false;
    QString problem;
    // The missing flag separates an absent file, which is simply no profile yet, from one that
    // exists but cannot be used. Only the latter is moved aside, with the read error or the parse
    // failure as its reason.
    const std::optional<QByteArray> bytes = CappedJson::readBytes(path, 1024 * 1024, &missing, &problem);
    std::optional<VoiceProfileData> profile = bytes ? VoiceProfileData::fromJson(*bytes) : std::nullopt;
    // A profile that cannot be used goes aside as it is read (the user is told), so that the
    // next enrolment does not write over it and the settings offer to record one again.
    if (!profile && !missing)
        AtomicFile::moveAside(path, bytes ? QStringLiteral("not a voice profile") : problem);
    return profile;
}

std::optional<VoiceProfileData> create(const QString &audioPath)
{
    const auto samples = loadAudio(audioPath);
    if (!samples) {
        appLog(QStringLiteral("[Murmo] ERROR: Voice profile: failed to load audio"));
        return std::nullopt;
    }
    if (samples->size() < std::size_t(minimumProfileSamples)) {
        appLog(QStringLiteral("[Murmo] Voice profile: audio too short (<3s)"));
        return std::nullopt;
    }
    // The track holds voiced frames only, so at least 5 of the 59 frames in a 3 s recording must
    // have a clear pitch. This is tested before the FFT work starts.
    std::vector<double> pitches = pitchTrack(*samples);
    if (pitches.size() < std::size_t(minimumProfilePitches)) {
        appLog(QStringLiteral("[Murmo] Voice profile: not enough voiced frames (%1)").arg(pitches.size()));
        return std::nullopt;
    }
    std::sort(pitches.begin(), pitches.end());
    // Energy frames lie on the same grid as pitch frames and have the lower gate, so every voiced
    // frame is here as well and the list cannot be empty at this point.
    std::vector<float> energies = frameEnergies(*samples);
    std::sort(energies.begin(), energies.end());

    VoiceProfileData profile;
    const double median = percentile(pitches, 50);
    // A median of exactly 160 Hz gives "female". featuresFromTracks() writes the same rule the
    // other way round, and the two must agree for the genders to be comparable.
    profile.gender = median >= 160 ? QStringLiteral("female") : QStringLiteral("male");
    // A median of 190 Hz gives 30 / 60 = 0.5, and anything from 220 Hz up or 100 Hz down gives 1.
    profile.genderConfidence = std::min(std::abs(median - 160) / 60, 1.0);
    profile.pitchMedian = median;
    profile.pitchP10 = percentile(pitches, 10);
    profile.pitchP90 = percentile(pitches, 90);
    profile.energyMedian = percentileFloat(energies, 50);
    profile.energyP25 = percentileFloat(energies, 25);
    profile.energyP75 = percentileFloat(energies, 75);
    const Centroid centroid = spectralCentroid(*samples);
    profile.centroidMedian = centroid.median;
    profile.centroidStd = centroid.std;
    // No measurement sets this text, but the key has to be written because fromJson() requires it.
    profile.accent = QStringLiteral("American English");
    profile.mfccMean = mfccMean(*samples);

    // A profile that did not reach the disk does not exist for voice isolation or the settings
    // page, so it is not reported as created.
    if (!save(profile)) {
        appLog(QStringLiteral("[Murmo] ERROR: Voice profile: failed to save ") + profileURL());
        return std::nullopt;
    }
    appLog(QStringLiteral("[Murmo] Voice profile created: %1 (conf=%2), pitch=%3Hz")
               .arg(profile.gender)
               .arg(profile.genderConfidence, 0, 'f', 2)
               .arg(qint64(profile.pitchMedian)));
    return profile;
}

std::optional<VoiceFeatures> segmentFeatures(std::span<const float> samples)
{
    // A 6400-sample window holds 7 pitch frames. The pitch test comes first so that silence or
    // noise is turned away before the energies and both spectral passes are computed.
    std::vector<double> pitches = pitchTrack(samples);
    if (pitches.size() < 2)
        return std::nullopt;
    return featuresFromTracks(std::move(pitches), frameEnergies(samples), samples);
}

std::optional<VoiceFeatures> featuresFromTracks(std::vector<double> pitches, std::vector<float> energies,
                                                std::span<const float> samples)
{
    // Repeated from segmentFeatures() because callers with ready-made tracks enter here directly.
    // The tracks must belong to the same stretch as samples, which is not checked.
    if (pitches.size() < 2)
        return std::nullopt;
    // Both lists were passed by value, so sorting them leaves the caller's frame order intact.
    std::sort(pitches.begin(), pitches.end());
    std::sort(energies.begin(), energies.end());

    VoiceFeatures features;
    features.pitchMedian = percentile(pitches, 50);
    features.gender = features.pitchMedian < 160 ? QStringLiteral("male") : QStringLiteral("female");
    features.energyMedian = percentileFloat(energies, 50);
    features.centroidMedian = spectralCentroid(samples).median;
    features.mfcc = mfccMean(samples);
    return features;
}

std::vector<double> pitchTrack(std::span<const float> samples)
{
    std::vector<double> pitches;
    // Adding the frame length on the left matters: the sizes are unsigned, and samples.size() -
    // kPitchFrame would wrap to a huge number for input shorter than one frame.
    for (std::size_t start = 0; start + kPitchFrame <= samples.size(); start += kPitchHop) {
        if (const auto pitch = framePitch(samples.subspan(start).first<kPitchFrame>()))
            pitches.push_back(*pitch);
    }
    return pitches;
}

std::optional<double> framePitch(std::span<const float, kPitchFrame> x)
{
    // Level is measured before the mean is removed. A frame holding a constant 0.5 therefore
    // passes this gate, becomes all zeros below and is turned away by the r0 test.
    if (rms(x.data(), kPitchFrame) < kVoicedRms)
        return std::nullopt;
    double sum = 0;
    for (float s : x)
        sum += s;
    // A constant offset would correlate with itself at every lag and hide the real peak, so it is
    // taken out first.
    const float mean = float(sum / kPitchFrame);
    float frame[kPitchFrame];
    for (int i = 0; i < kPitchFrame; ++i)
        frame[i] = x[std::size_t(i)] - mean;

    // r[k] = Σ x[n]·x[n+k] over the samples the frame and its shifted copy share; only lag 0
    // (the normaliser) and the searched lags are needed.
    const float r0 = dot(frame, frame, kPitchFrame);
    // Written as a negation so that NaN is rejected together with 0; either would spoil the
    // division below.
    if (!(r0 > 0))
        return std::nullopt;
    int bestLag = 0;
    float best = -std::numeric_limits<float>::infinity();
    for (int lag = kMinLag; lag <= kMaxLag; ++lag) {
        // The sum shrinks with the overlap but is still divided by the full r0, which favours
        // short lags. A steady 160 Hz tone repeats every 100 samples and scores about 1500 / 1600
        // = 0.94 at lag 100 but 1400 / 1600 = 0.88 at lag 200, so 160 Hz wins over 80 Hz.
        const float r = dot(frame, frame + lag, kPitchFrame - lag) / r0;
        if (r > best) { // strictly larger: the smaller lag wins a tie
            best = r;
            bestLag = lag;
        }
    }
    if (best < kVoicedPeak)
        return std::nullopt;
    // Reaching 0.3 means that some lag has won, so bestLag lies between 32 and 266 and is never 0.
    // Pitch moves in whole-sample steps: lag 100 gives 160 Hz and lag 101 about 158.4 Hz.
    return double(sampleRate) / bestLag;
}

std::vector<float> frameEnergies(std::span<const float> samples)
{
    std::vector<float> energies;
    for (std::size_t start = 0; start + kPitchFrame <= samples.size(); start += kPitchHop) {
        // Quiet frames are left out, so the result has no fixed relation between index and time.
        const float value = rms(samples.data() + start, kPitchFrame);
        if (value >= kEnergeticRms)
            energies.push_back(value);
    }
    return energies;
}

Centroid spectralCentroid(std::span<const float> samples)
{
    if (samples.size() < std::size_t(kCentroidFrame))
        return {};
    RealFft fft(kCentroidFrame);
    if (!fft.isValid())
        return {};
    const std::vector<float> window = hamming(kCentroidFrame);
    constexpr int bins = kCentroidFrame / 2 + 1;
    std::vector<float> frequency(bins);
    for (int k = 0; k < bins - 1; ++k)
        frequency[std::size_t(k)] = float(k) * float(sampleRate) / kCentroidFrame;
    frequency[bins - 1] = float(sampleRate) / 2;

    std::vector<double> centroids;
    for (std::size_t start = 0; start + kCentroidFrame <= samples.size(); start += kCentroidHop) {
        const float *x = samples.data() + start;
        // The gate looks at the raw samples; after the window the same frame would measure lower.
        if (rms(x, kCentroidFrame) < kVoicedRms)
            continue;
        float *in = fft.input();
        for (int i = 0; i < kCentroidFrame; ++i)
            in[i] = x[i] * window[std::size_t(i)];
        const std::complex<float> *z = fft.executePacked();
        // The last bin's magnitude is 0: the packed form keeps the Nyquist term in Z[0].
        float weighted = 0, total = 0;
        // The centroid is the magnitude-weighted mean frequency: magnitude 3 at 1000 Hz and 1 at
        // 2000 Hz give 5000 / 4 = 1250 Hz. Bin 0 has frequency 0, so it adds only to total and
        // pulls the result down.
        for (int k = 0; k < bins - 1; ++k) {
            const float magnitude = std::abs(z[k]);
            weighted += frequency[std::size_t(k)] * magnitude;
            total += magnitude;
        }
        // An all-zero spectrum would give NaN, which has no place in the sort order below.
        if (total > 0)
            centroids.push_back(double(weighted / total));
    }
    if (centroids.empty())
        return {};
    std::sort(centroids.begin(), centroids.end());
    double mean = 0;
    for (double c : centroids)
        mean += c;
    mean /= double(centroids.size());
    double variance = 0;
    for (double c : centroids)
        variance += (c - mean) * (c - mean);
    // Dividing by the count itself means that a single qualifying frame gives a deviation of 0.
    variance /= double(centroids.size());
    return {percentile(centroids, 50), std::sqrt(variance)};
}

std::vector<std::vector<float>> melFilterbank(int count, int fftSize, double rate)
{
    const int bins = fftSize / 2 + 1;
    std::vector<std::vector<float>> filters(std::size_t(std::max(count, 0)), std::vector<float>(std::size_t(bins), 0.0f));
    // Unusable parameters give all-zero rows, or no rows for a count of 0 or less, so the
    // divisions below never see them.
    if (count <= 0 || fftSize < 2 || !(rate > 0))
        return filters;
    const double nyquist = rate / 2;
    const double melMax = 2595 * std::log10(1 + nyquist / 700);
    // Each filter needs three edges and shares two with its neighbour, hence count + 2 edges,
    // spaced evenly in mel from 0 to the Nyquist frequency.
    std::vector<int> bin(std::size_t(count + 2));
    for (int i = 0; i < count + 2; ++i) {
        const double mel = melMax * i / (count + 1);
        const double hz = 700 * (std::pow(10.0, mel / 2595) - 1);
        // Edges are cut to whole bins. With 26 filters, 512 points and 16000 Hz the first three
        // are 0, 2 and 4, so filter 0 weighs bins 1, 2 and 3 with 0.5, 1 and 0.5.
        bin[std::size_t(i)] = int(hz / nyquist * (fftSize / 2));
    }
    for (int m = 0; m < count; ++m) {
        const int left = bin[std::size_t(m)], centre = bin[std::size_t(m + 1)], right = bin[std::size_t(m + 2)];
        auto &weights = filters[std::size_t(m)];
        // When two edges fall on the same bin the loop does not run, so neither slope can divide
        // by 0.
        for (int k = left; k < centre && k < bins; ++k)
            weights[std::size_t(k)] = float(k - left) / float(centre - left);
        for (int k = centre; k < right && k < bins; ++k)
            weights[std::size_t(k)] = float(right - k) / float(right - centre);
    }
    return filters;
}

std::optional<std::vector<double>> mfccMean(std::span<const float> samples)
{
    if (samples.size() < std::size_t(kCepstrumFrame))
        return std::nullopt;
    RealFft fft(kCepstrumFrame);
    if (!fft.isValid())
        return std::nullopt;
    const auto filters = melFilterbank(kMelFilters, kCepstrumFrame, sampleRate);
    const std::vector<float> window = hamming(kCepstrumFrame);
    constexpr int bins = kCepstrumFrame / 2 + 1;
    // Each filter's non-zero span, so the energy sums skip the zero weights.
    std::vector<std::pair<int, int>> spans(kMelFilters);
    for (int m = 0; m < kMelFilters; ++m) {
        const auto &w = filters[std::size_t(m)];
        // Filter 0 from the default set gives {1, 4}. A filter without any weight keeps last at -1
        // and becomes the empty span {0, 0}.
        int first = 0, last = -1;
        for (int k = 0; k < bins; ++k) {
            if (w[std::size_t(k)] != 0) {
                if (last < 0)
                    first = k;
                last = k;
            }
        }
        spans[std::size_t(m)] = {first, last + 1};
    }
    // The cosine table of an unscaled DCT-II, one row per coefficient. Row 0 is all ones, so
    // coefficient 0 is the sum of the log energies and follows loudness: doubling the amplitude
    // adds 26 × ln 4, about 36, while the other rows sum to 0 and do not move, as long as no
    // filter is at the floor.
    std::vector<double> cosines(kCoefficients * kMelFilters);
    for (int j = 0; j < kCoefficients; ++j)
        for (int m = 0; m < kMelFilters; ++m)
            cosines[std::size_t(j * kMelFilters + m)] = std::cos(std::numbers::pi * j * (m + 0.5) / kMelFilters);

    std::vector<double> sum(kCoefficients, 0.0);
    std::size_t frames = 0;
    std::vector<float> power(bins);
    float logEnergy[kMelFilters];
    for (std::size_t start = 0; start + kCepstrumFrame <= samples.size(); start += kCepstrumHop) {
        const float *x = samples.data() + start;
        if (rms(x, kCepstrumFrame) < kVoicedRms)
            continue;
        float *in = fft.input();
        for (int i = 0; i < kCepstrumFrame; ++i)
            in[i] = x[i] * window[std::size_t(i)];
        const std::complex<float> *z = fft.executePacked();
        // Bin 0 mixes the constant and Nyquist terms, but the first filter starts there with
        // weight 0, so that mixture reaches no energy.
        for (int k = 0; k < bins - 1; ++k)
            power[std::size_t(k)] = std::norm(z[k]);
        power[bins - 1] = 0;
        for (int m = 0; m < kMelFilters; ++m) {
            const auto &w = filters[std::size_t(m)];
            float energy = 0;
            for (int k = spans[std::size_t(m)].first; k < spans[std::size_t(m)].second; ++k)
                energy += power[std::size_t(k)] * w[std::size_t(k)];
            // Without the floor an empty filter would give minus infinity and ruin the mean of
            // every coefficient; with it the lowest value is about -23.
            logEnergy[m] = std::log(std::max(energy, kEnergyFloor));
        }
        for (int j = 0; j < kCoefficients; ++j) {
            double c = 0;
            for (int m = 0; m < kMelFilters; ++m)
                c += double(logEnergy[m]) * cosines[std::size_t(j * kMelFilters + m)];
            sum[std::size_t(j)] += c;
        }
        ++frames;
    }
    // Only frames that passed the gate were counted, so a quiet stretch ends here instead of
    // dividing by 0.
    if (frames == 0)
        return std::nullopt;
    for (double &value : sum)
        value /= double(frames);
    return sum;
}

double percentile(const std::vector<double> &sorted, double p)
{
    if (sorted.empty())
        return 0;
    const std::size_t n = sorted.size();
    // For {100, 120, 140, 200} and p = 90 the position is 2.7, giving 0.3 × 140 + 0.7 × 200 = 182.
    // p must lie within 0 to 100, or the index leaves the list.
    const double position = double(n - 1) * p / 100;
    const std::size_t lower = std::size_t(position);
    // At p = 100 lower is already the last index, so the upper neighbour is held there.
    const std::size_t upper = std::min(n - 1, lower + 1);
    const double fraction = position - double(lower);
    return (1 - fraction) * sorted[lower] + fraction * sorted[upper];
}

float percentileFloat(const std::vector<float> &sorted, double p)
{
    if (sorted.empty())
        return 0;
    const std::size_t n = sorted.size();
    const double position = double(n - 1) * p / 100;
    const std::size_t lower = std::size_t(position);
    const std::size_t upper = std::min(n - 1, lower + 1);
    // The position is worked out in double, as in percentile(), and only the fraction is narrowed
    // to mix float samples.
    const float fraction = float(position - double(lower));
    return (1 - fraction) * sorted[lower] + fraction * sorted[upper];
}

double cosineSimilarity(const std::vector<double> &a, const std::vector<double> &b)
{
    // Lists of unequal length are not compared over their common part.
    if (a.empty() || a.size() != b.size())
        return 0;
    double product = 0, normA = 0, normB = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        product += a[i] * b[i];
        normA += a[i] * a[i];
        normB += b[i] * b[i];
    }
    // Scale drops out, so (1, 2) and (2, 4) give 1. The result can be negative, down to -1 for
    // opposite directions.
    const double denominator = std::sqrt(normA) * std::sqrt(normB);
    return denominator > 0 ? product / denominator : 0;
}

} // namespace VoiceProfile
