/*
 * Turns the empty optional and error text of WavFile::read into exceptions. The 16000 Hz variant
 * calls the general one, changes the exception type and then compares the rate; audio at another
 * rate is refused, not resampled.
 */
#include "WavReader.h"

#include "TranscriberError.h"
#include "WavFile.h"
#include "WhisperError.h"

namespace {

constexpr int kSampleRate = 16000;

} // namespace

WavAudio readWavMono(const QString &path)
{
    QString error;
    std::optional<WavFile::Audio> audio = WavFile::read(path, &error);
    if (!audio)
        throw AudioFileError(QStringLiteral("cannot read audio file %1: %2").arg(path, error).toStdString());
    return {std::move(audio->samples), audio->sampleRate};
}

std::vector<float> readWavMono16k(const QString &path)
{
    WavAudio audio;
    try {
        audio = readWavMono(path);
    } catch (const AudioFileError &error) {
        // WhisperPipeline promises WhisperError for every failure, so only the type changes; the
        // text already holds the path.
        throw WhisperError(error.what());
    }
    if (audio.sampleRate != kSampleRate)
        throw WhisperError(QStringLiteral("cannot read audio file %1: sample rate %2 Hz, expected %3 Hz")
                               .arg(path)
                               .arg(audio.sampleRate)
                               .arg(kSampleRate)
                               .toStdString());
    // A member of a local is not moved on return by itself; without the move the samples would be
    // copied.
    return std::move(audio.samples);
}
