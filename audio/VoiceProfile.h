#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <span>
#include <vector>

// The user's voice profile: pitch, loudness, spectral brightness and mean cepstral shape of an
// enrolment recording, stored as "voice_profile.json" in the data folder and compared against
// short windows of each dictation by voice isolation. JSON keys equal the field names, written
// in this order; every key but "mfccMean" is required when reading.
struct VoiceProfileData {
    QString gender;                 // "male" or "female"
    double genderConfidence = 0;    // |median pitch − 160 Hz| / 60 Hz, at most 1
    double pitchMedian = 0;         // Hz, percentiles of the voiced-frame pitches
    double pitchP10 = 0;
    double pitchP90 = 0;
    float energyMedian = 0;         // frame RMS (full scale 1), percentiles of energetic frames
    float energyP25 = 0;
    float energyP75 = 0;
    double centroidMedian = 0;      // Hz
    double centroidStd = 0;         // Hz, population standard deviation
    QString accent;                 // always "American English"
    std::optional<std::vector<double>> mfccMean; // 13 values; absent when no frame qualified

    // Compact JSON, keys in field order, "mfccMean" left out when absent.
    QByteArray toJson() const;
    // Nothing on malformed JSON, a missing key (but "mfccMean") or a value of the wrong type.
    static std::optional<VoiceProfileData> fromJson(const QByteArray &json);

    bool operator==(const VoiceProfileData &) const = default;
};

// The voice features of one stretch of audio (VoiceProfile::segmentFeatures).
struct VoiceFeatures {
    QString gender;                 // "male" below a median pitch of 160 Hz, else "female"
    double pitchMedian = 0;         // Hz
    float energyMedian = 0;         // RMS; 0 when no frame is energetic
    double centroidMedian = 0;      // Hz
    std::optional<std::vector<double>> mfcc; // 13 mean cepstral coefficients
};

// Feature extraction on mono 32-bit float samples at 16000 Hz, and the profile file. Every
// function computes on the caller's thread and is safe from any thread; the feature functions
// never fail (empty input gives empty lists, zeros or nothing). Frames start at 0 and advance by
// their hop while the whole frame lies inside the signal; a trailing partial frame is dropped.
//
//   pitch      1600-sample frames, hop 800, RMS ≥ 0.01, lags 32…266, peak ≥ 0.3
//   energy     1600, hop 800, RMS ≥ 0.005
//   centroid   1024, hop 512, RMS ≥ 0.01, Hamming window, packed real FFT
//   cepstrum   512, hop 256, RMS ≥ 0.01, Hamming window, 26 mel filters, 13 coefficients
namespace VoiceProfile {

constexpr int sampleRate = 16000;
constexpr int minimumProfileSamples = 48000;    // 3 s of enrolment audio
constexpr int minimumProfilePitches = 5;

// ~/.murmo/voice_profile.json, computed once per process.
const QString &profileURL();

// Computes the profile of a recording, saves it and returns it. Nothing (and nothing written)
// when the audio cannot be read, holds under 3 s or too few voiced frames, or the file cannot
// be saved; each case logs its line.
std::optional<VoiceProfileData> create(const QString &audioPath);

// The features of a stretch of samples; nothing when it has fewer than 2 voiced pitch frames.
std::optional<VoiceFeatures> segmentFeatures(std::span<const float> samples);

// The samples of a mono 16000 Hz WAVE file (any PCM or float encoding); nothing otherwise.
std::optional<std::vector<float>> loadAudio(const QString &path);

// Writes the profile to profileURL() (atomically, creating the data folder). False on failure.
bool save(const VoiceProfileData &profile);

// The profile stored at `path`; nothing when the file is missing, unreadable or malformed (such
// a file is moved aside as it is read, AtomicFile::moveAside, and the user told).
std::optional<VoiceProfileData> load(const QString &path = profileURL());

// Feature functions.
std::vector<double> pitchTrack(std::span<const float> samples);   // Hz, voiced frames in order
// The pitch of one 1600-sample pitch frame, or nothing when it is unvoiced (the step of
// pitchTrack, for callers that share frames between overlapping stretches).
std::optional<double> framePitch(std::span<const float, 1600> frame);
// segmentFeatures from a stretch's pitch track and frame energies (both in frame order).
std::optional<VoiceFeatures> featuresFromTracks(std::vector<double> pitches, std::vector<float> energies,
                                                std::span<const float> samples);
std::vector<float> frameEnergies(std::span<const float> samples); // RMS of energetic frames
struct Centroid {
    double median = 0;  // Hz
    double std = 0;     // Hz
};
Centroid spectralCentroid(std::span<const float> samples);        // (0, 0) when no frame qualifies
std::optional<std::vector<double>> mfccMean(std::span<const float> samples);
// count × (fftSize / 2 + 1) triangular filter weights on a mel scale up to sampleRate / 2.
std::vector<std::vector<float>> melFilterbank(int count, int fftSize, double sampleRate);

// Linear interpolation between ranks of an ascending list; p in percent; 0 for an empty list.
double percentile(const std::vector<double> &sorted, double p);
float percentileFloat(const std::vector<float> &sorted, double p);

// 0 for empty or unequal lengths or a zero norm.
double cosineSimilarity(const std::vector<double> &a, const std::vector<double> &b);

} // namespace VoiceProfile
