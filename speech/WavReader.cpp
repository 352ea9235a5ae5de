#include "WavReader.h"

#include "TranscriberError.h"
#include "WhisperPipeline.h"

#include <QFile>
#include <QtEndian>

#include <cstdint>
#include <cstring>

namespace {

constexpr int kSampleRate = 16000;
constexpr quint16 kFormatPcm = 1;
constexpr quint16 kFormatFloat = 3;
constexpr quint16 kFormatExtensible = 0xFFFE;

quint16 u16(const char *p)
{
    return quint16(quint8(p[0]) | quint8(p[1]) << 8);
}

quint32 u32(const char *p)
{
    return quint32(quint8(p[0])) | quint32(quint8(p[1])) << 8 | quint32(quint8(p[2])) << 16
        | quint32(quint8(p[3])) << 24;
}

[[noreturn]] void fail(const QString &path, const QString &reason)
{
    throw AudioFileError(QStringLiteral("cannot read audio file %1: %2").arg(path, reason).toStdString());
}

// One sample of the given format at p, as a float in [-1, 1].
template<int bits, bool isFloat>
float sampleAt(const char *p)
{
    if constexpr (isFloat && bits == 32) {
        float value;
        const quint32 raw = u32(p);
        std::memcpy(&value, &raw, sizeof value);
        return value;
    } else if constexpr (isFloat && bits == 64) {
        double value;
        const quint64 raw = quint64(u32(p)) | quint64(u32(p + 4)) << 32;
        std::memcpy(&value, &raw, sizeof value);
        return float(value);
    } else if constexpr (bits == 8) {
        return (float(quint8(p[0])) - 128.0f) / 128.0f;   // 8-bit WAV samples are unsigned
    } else if constexpr (bits == 16) {
        return float(qint16(u16(p))) / 32768.0f;
    } else if constexpr (bits == 24) {
        const qint32 value = qint32(quint32(quint8(p[0])) << 8 | quint32(quint8(p[1])) << 16
                                    | quint32(quint8(p[2])) << 24) >> 8;
        return float(value) / 8388608.0f;
    } else {
        return float(double(qint32(u32(p))) / 2147483648.0);
    }
}

template<int bits, bool isFloat>
void mixDown(const char *samples, qsizetype frames, int channels, std::vector<float> &mono)
{
    constexpr int bytes = bits / 8;
    const qsizetype bytesPerFrame = qsizetype(channels) * bytes;
    mono.resize(std::size_t(frames));
    if constexpr (isFloat && bits == 32 && Q_BYTE_ORDER == Q_LITTLE_ENDIAN) {
        if (channels == 1) {   // the recorder's own format: a plain copy
            std::memcpy(mono.data(), samples, std::size_t(frames) * sizeof(float));
            return;
        }
    }
    if (channels == 1) {
        for (qsizetype frame = 0; frame < frames; ++frame)
            mono[std::size_t(frame)] = sampleAt<bits, isFloat>(samples + frame * bytes);
        return;
    }
    const float scale = 1.0f / float(channels);
    for (qsizetype frame = 0; frame < frames; ++frame) {
        const char *p = samples + frame * bytesPerFrame;
        float sum = 0.0f;
        for (int channel = 0; channel < channels; ++channel)
            sum += sampleAt<bits, isFloat>(p + channel * bytes);
        mono[std::size_t(frame)] = sum * scale;
    }
}

} // namespace

WavAudio readWavMono(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail(path, file.errorString());
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        fail(path, file.errorString());
    const char *data = bytes.constData();
    const qsizetype size = bytes.size();

    if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0)
        fail(path, QStringLiteral("not a WAVE file"));

    quint16 format = 0, channels = 0, bits = 0;
    quint32 rate = 0;
    bool haveFormat = false;
    const char *samples = nullptr;
    qsizetype sampleBytes = 0;

    qsizetype pos = 12;
    while (pos + 8 <= size) {
        const char *id = data + pos;
        const qsizetype length = u32(data + pos + 4);
        const qsizetype body = pos + 8;
        // A writer that could not seek back may leave the data length too large or 0xFFFFFFFF:
        // take what is there.
        const qsizetype available = std::min(length, size - body);
        if (std::memcmp(id, "fmt ", 4) == 0) {
            if (available < 16)
                fail(path, QStringLiteral("format chunk too short"));
            format = u16(data + body);
            channels = u16(data + body + 2);
            rate = u32(data + body + 4);
            bits = u16(data + body + 14);
            if (format == kFormatExtensible && available >= 26)
                format = u16(data + body + 24);   // first two bytes of the sub-format GUID
            haveFormat = true;
        } else if (std::memcmp(id, "data", 4) == 0) {
            samples = data + body;
            sampleBytes = available;
            break;
        }
        pos = body + length + (length & 1);   // chunks are padded to an even length
    }

    if (!haveFormat)
        fail(path, QStringLiteral("no format chunk"));
    if (!samples)
        fail(path, QStringLiteral("no data chunk"));
    if (channels == 0)
        fail(path, QStringLiteral("no channels"));
    if (rate == 0 || rate > 1'000'000)
        fail(path, QStringLiteral("sample rate %1 Hz").arg(rate));

    WavAudio audio;
    audio.sampleRate = int(rate);
    const qsizetype frames = sampleBytes / (qsizetype(channels) * std::max(1, bits / 8));
    if (format == kFormatFloat && bits == 32)
        mixDown<32, true>(samples, frames, channels, audio.samples);
    else if (format == kFormatFloat && bits == 64)
        mixDown<64, true>(samples, frames, channels, audio.samples);
    else if (format == kFormatPcm && bits == 8)
        mixDown<8, false>(samples, frames, channels, audio.samples);
    else if (format == kFormatPcm && bits == 16)
        mixDown<16, false>(samples, frames, channels, audio.samples);
    else if (format == kFormatPcm && bits == 24)
        mixDown<24, false>(samples, frames, channels, audio.samples);
    else if (format == kFormatPcm && bits == 32)
        mixDown<32, false>(samples, frames, channels, audio.samples);
    else
        fail(path, QStringLiteral("unsupported sample format %1 with %2 bits").arg(format).arg(bits));
    return audio;
}

std::vector<float> readWavMono16k(const QString &path)
{
    WavAudio audio;
    try {
        audio = readWavMono(path);
    } catch (const AudioFileError &error) {
        throw WhisperError(error.what());
    }
    if (audio.sampleRate != kSampleRate)
        throw WhisperError(QStringLiteral("cannot read audio file %1: sample rate %2 Hz, expected %3 Hz")
                               .arg(path)
                               .arg(audio.sampleRate)
                               .arg(kSampleRate)
                               .toStdString());
    return std::move(audio.samples);
}
