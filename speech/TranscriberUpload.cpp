// The upload copy of a recording: 16000 Hz mono 16-bit, with long recordings trimmed to the
// stretch that holds speech.
#include "Transcriber.h"

#include "AppLog.h"
#include "DataFolder.h"
#include "WavReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

constexpr int kRate = 16000;
constexpr double kMinTrimSecs = 15.0;
constexpr std::size_t kFrame = 320;          // 20 ms
constexpr std::size_t kMarginFrames = 15;    // 300 ms
// Root mean square on a scale where full level is 1.0. It is the floor of the speech threshold, so
// a nearly silent background does not make faint noise count as speech.
constexpr float kMinSpeechLevel = 0.003f;

// The folder of this thread's upload copies (Transcriber::CopiesIn); empty: the private
// temporary folder.
thread_local QString copyFolder;

// Stays within this file: preprocessAudio() catches it, logs it and falls back to the original
// recording.
class PrepareError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Linear interpolation; the recorder's chunks are already at 16000 Hz and skip this.
std::vector<float> resampleTo16k(const std::vector<float> &samples, int rate)
{
    // From 8000 Hz the ratio is 2, so output sample 3 lies at input position 1.5, halfway between
    // samples 1 and 2. `samples` must not be empty, which the caller has checked, and at the end
    // the last sample is repeated for want of a right neighbour.
    const double ratio = double(kRate) / double(rate);
    const std::size_t count = std::size_t(double(samples.size()) * ratio);
    std::vector<float> out(count);
    for (std::size_t i = 0; i < count; ++i) {
        const double position = double(i) / ratio;
        const std::size_t i0 = std::size_t(position);
        const float fraction = float(position - double(i0));
        out[i] = i0 + 1 < samples.size() ? (1.0f - fraction) * samples[i0] + fraction * samples[i0 + 1]
                                         : samples[std::min(i0, samples.size() - 1)];
    }
    return out;
}

void put16(char *p, quint16 v)
{
    // Written byte by byte, low byte first, so the header is little-endian on any host.
    p[0] = char(v & 0xFF);
    p[1] = char(v >> 8);
}

void put32(char *p, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = char((v >> (8 * i)) & 0xFF);
}

// A 16-bit mono WAV file of `samples`, created new with mode 0600.
void writeWav16(const QString &path, const float *samples, std::size_t count)
{
    const quint32 dataBytes = quint32(count * 2);
    // Left uninitialised because the 44 header bytes and the sample data below fill it completely;
    // a header field left out would write stray memory to the file.
    QByteArray bytes(qsizetype(44 + dataBytes), Qt::Uninitialized);
    char *p = bytes.data();
    std::memcpy(p, "RIFF", 4);
    // The RIFF size leaves out the first 8 bytes: one second is 32,000 data bytes, 32,036 here and
    // 32,044 in the file.
    put32(p + 4, 36 + dataBytes);
    std::memcpy(p + 8, "WAVEfmt ", 8);
    put32(p + 16, 16);
    put16(p + 20, 1);           // integer PCM
    put16(p + 22, 1);           // mono
    put32(p + 24, kRate);
    put32(p + 28, kRate * 2);   // bytes per second
    put16(p + 32, 2);           // block align
    put16(p + 34, 16);
    std::memcpy(p + 36, "data", 4);
    put32(p + 40, dataBytes);
    // Scaled by 32768 and rounded to the nearest value, as the platform converters do; a
    // plain loop the compiler vectorises (a 240 s chunk has 3.84 million samples).
    std::vector<qint16> converted(count);
    for (std::size_t i = 0; i < count; ++i) {
        // A sample of 1.0 scales to 32768, one more than 16 bits can hold, and is clamped to
        // 32767. The conversion below cuts towards zero, hence the half added with the sample's
        // own sign.
        const float scaled = std::clamp(samples[i] * 32768.0f, -32768.0f, 32767.0f);
        converted[i] = qint16(scaled < 0 ? scaled - 0.5f : scaled + 0.5f);
    }
    qToLittleEndian<qint16>(converted.data(), qsizetype(count), p + 44);

    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw PrepareError(u"cannot create %1: %2"_s.arg(path, file.errorString()).toStdString());
    // flush() brings out write errors that buffering would otherwise hide until the file is
    // closed.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        // Read before remove(), which can replace the error text.
        const QString reason = file.errorString();
        file.remove();   // a half-written copy is never left behind
        throw PrepareError(u"cannot write %1: %2"_s.arg(path, reason).toStdString());
    }
}

qint64 sizeKB(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() ? info.size() / 1024 : 0;
}

} // namespace

// Returns the path of a new copy, or `path` itself when there is nothing to convert or something
// fails. The caller owns a copy and hands both paths to deletePreparedAudio() when done.
QString Transcriber::preprocessAudio(const QString &path)
{
    try {
        WavAudio audio = readWavMono(path);
        if (audio.samples.empty())
            return path;
        std::vector<float> samples = audio.sampleRate == kRate ? std::move(audio.samples)
                                                              : resampleTo16k(audio.samples, audio.sampleRate);
        const std::size_t n = samples.size();
        if (n == 0)
            return path;

        std::size_t from = 0, to = n;
        const bool trim = double(n) / kRate >= kMinTrimSecs;
        if (trim) {
            // An incomplete last frame is not measured. Trimming starts at 240,000 samples, so
            // there are at least 750 frames and the index frames / 4 is valid.
            const std::size_t frames = n / kFrame;
            std::vector<float> levels(frames);
            for (std::size_t f = 0; f < frames; ++f) {
                const float *frame = samples.data() + f * kFrame;
                float sum = 0.0f;
                for (std::size_t i = 0; i < kFrame; ++i)
                    sum += frame[i] * frame[i];
                levels[f] = std::sqrt(sum / float(kFrame));
            }
            // A copy, because nth_element() reorders its input while `levels` must stay in time
            // order. The level at the lowest quarter stands for the background: 0.004 gives a
            // threshold of 0.008, and 0.001 gives the floor of 0.003.
            std::vector<float> sorted = levels;
            std::nth_element(sorted.begin(), sorted.begin() + std::ptrdiff_t(frames / 4), sorted.end());
            const float threshold = std::max(kMinSpeechLevel, 2.0f * sorted[frames / 4]);

            const auto isSpeech = [threshold](float level) { return level > threshold; };
            const auto first = std::find_if(levels.begin(), levels.end(), isSpeech);
            if (first == levels.end())
                return path;   // silence only: uploaded as recorded
            const auto last = std::find_if(levels.rbegin(), levels.rend(), isSpeech);
            const std::size_t f = std::size_t(first - levels.begin());
            const std::size_t l = frames - 1 - std::size_t(last - levels.rbegin());
            // Speech in frames 100 to 900 keeps samples 27,200 to 293,120, or 1.7 s to 18.32 s, if
            // the recording is that long; pauses in between stay. The comparison prevents the
            // unsigned subtraction from wrapping when speech starts within the first 15 frames.
            from = f >= kMarginFrames ? (f - kMarginFrames) * kFrame : 0;
            to = std::min((l + kMarginFrames + 1) * kFrame, n);
            if (from >= to)
                return path;
        }

        const QString folder = copyFolder.isEmpty() ? DataFolder::privateTempDir() : copyFolder;
        if (folder.isEmpty() || !DataFolder::ensureFolder(folder))
            throw PrepareError("no private temporary folder");
        const QString copy = folder + u"/murmo_pre_"_s + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()
            + u".wav"_s;
        writeWav16(copy, samples.data() + from, to - from);

        appLog(u"[Murmo] Preprocessed: %1KB \u2192 %2KB (16kHz mono, %3)"_s
                   .arg(sizeKB(path))
                   .arg(sizeKB(copy))
                   .arg(trim ? u"VAD-trimmed"_s : u"VAD skipped \u2014 short clip"_s));
        return copy;
    } catch (const std::exception &error) {
        appLog(u"[Murmo] Preprocess failed (%1) \u2014 using original audio"_s.arg(QString::fromUtf8(error.what())));
        return path;
    }
}

// The earlier folder is kept and put back by the destructor, so scopes can be nested. copyFolder
// exists per thread: the object must be destroyed on the thread that made it and affects no other.
Transcriber::CopiesIn::CopiesIn(QString folder) : previous_(std::exchange(copyFolder, std::move(folder))) {}

Transcriber::CopiesIn::~CopiesIn()
{
    copyFolder = std::move(previous_);
}

void Transcriber::deletePreparedAudio(const QString &prepared, const QString &input)
{
    if (prepared.isEmpty() || prepared == input)
        return;
    // Compare the files themselves too: another spelling of the input's path is still the input.
    const QFileInfo preparedInfo(prepared), inputInfo(input);
    // Both files must exist for this comparison: canonicalFilePath() is empty for a missing file.
    if (preparedInfo.exists() && inputInfo.exists()
        && preparedInfo.canonicalFilePath() == inputInfo.canonicalFilePath())
        return;
    QFile::remove(prepared);
}
