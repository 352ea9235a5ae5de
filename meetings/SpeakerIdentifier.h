#pragma once

#include "MeetingTypes.h"

#include <functional>
#include <optional>
#include <span>
#include <vector>

// Tells the speakers of one audio stream of a meeting apart, without supervision: each chunk's
// voice (median pitch, median spectral centroid and 13 log band energies) is compared with the
// profiles met so far in this meeting; the closest one within reach is returned and nudged
// towards the chunk, otherwise a new speaker is made ("Speaker 1", "Speaker 2", ... with
// initials "A" to "H", then numbers, and the palette colour of its id).
//
// The microphone's identifier numbers its speakers from id 0 and labels them "Speaker N"; the
// call audio's numbers them from kCallAudioIdOffset and labels them "Caller N". The two streams
// never share a speaker id or a label, so two people are never merged, counted as one or
// renamed together. Colours follow the palette from blue (microphone) and violet (call audio).
//
// Not thread-safe: one instance per stream, used on the main thread.
class SpeakerIdentifier final
{
public:
    // The pitch and centroid of a stretch of 16000 Hz audio; nothing when it has fewer than
    // two voiced frames. The recording controller passes the voice-profile feature extraction.
    struct VoiceMedians {
        double pitchMedian = 0;    // Hz
        double centroidMedian = 0; // Hz
    };
    using SegmentFeatures = std::function<std::optional<VoiceMedians>(std::span<const float> samples)>;

    // Call-audio speakers start here; no meeting reaches this many microphone speakers.
    static constexpr qint64 kCallAudioIdOffset = 1'000'000;

    SpeakerIdentifier(MeetingStream stream, SegmentFeatures segmentFeatures);

    struct SpeakerProfile {
        Speaker speaker;
        double pitchMedian = 0;
        double centroidMedian = 0;
        std::vector<float> mfccProfile; // 13 log band energies
    };

    // The speakers met in the current meeting, in order of creation. The controller empties it
    // at every meeting start.
    std::vector<SpeakerProfile> speakerProfiles;

    qint64 idOffset() const { return idOffset_; }

    // The speaker of one chunk (mono samples at `sampleRate`, the controller passes 16000).
    Speaker identify(std::span<const float> samples, double sampleRate);

    // The closest profile when its distance is below 0.5 (updated 30 % towards the chunk),
    // else a new speaker.
    Speaker matchOrCreate(const std::vector<float> &mfcc, double pitch, double centroid);

    Speaker createSpeaker(const std::vector<float> &mfcc, double pitch, double centroid);

    // The distance the matching uses between a chunk and a profile.
    static double distance(const SpeakerProfile &profile, const std::vector<float> &mfcc, double pitch,
                           double centroid);

    // 13 log band energies (natural logarithm of the mean power per band over the frames of
    // 1024 samples, hop 512, RMS at least 0.01); 13 zeros when no frame qualifies.
    static std::vector<float> spectralFeatures(std::span<const float> samples, double sampleRate);

private:
    MeetingStream stream_;
    qint64 idOffset_;
    SegmentFeatures segmentFeatures_;
};
