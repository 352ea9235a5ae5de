#include "WavReader.h"

#include "WhisperPipeline.h"

#include <QFile>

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
    throw WhisperError(QStringLiteral("cannot read audio file %1: %2").arg(path, reason).toStdString());
}

} // namespace

std::vector<float> readWavMono16k(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail(path, file.errorString());
    const QByteArray bytes = file.readAll();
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
    if (rate != kSampleRate)
        fail(path, QStringLiteral("sample rate %1 Hz, expected %2 Hz").arg(rate).arg(kSampleRate));

    const bool isFloat = format == kFormatFloat && bits == 32;
    const bool isPcm16 = format == kFormatPcm && bits == 16;
    if (!isFloat && !isPcm16)
        fail(path, QStringLiteral("unsupported sample format %1 with %2 bits").arg(format).arg(bits));

    const qsizetype bytesPerFrame = qsizetype(channels) * (bits / 8);
    const qsizetype frames = sampleBytes / bytesPerFrame;
    std::vector<float> mono(std::size_t(frames), 0.0f);
    const float scale = 1.0f / float(channels);
    for (qsizetype frame = 0; frame < frames; ++frame) {
        const char *p = samples + frame * bytesPerFrame;
        float sum = 0.0f;
        for (int channel = 0; channel < channels; ++channel) {
            if (isFloat) {
                float value;
                const quint32 raw = u32(p + channel * 4);
                std::memcpy(&value, &raw, sizeof value);
                sum += value;
            } else {
                sum += float(qint16(u16(p + channel * 2))) / 32768.0f;
            }
        }
        mono[std::size_t(frame)] = sum * scale;
    }
    return mono;
}
