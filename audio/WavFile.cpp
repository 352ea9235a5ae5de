#include "WavFile.h"

#include <QFile>
#include <QtEndian>

#include <bit>
#include <cstring>
#include <limits>

namespace {

constexpr quint16 kFormatPcm = 1;
constexpr quint16 kFormatFloat = 3;
constexpr quint16 kFormatExtensible = 0xFFFE;

quint16 u16(const char *p) { return qFromLittleEndian<quint16>(p); }
quint32 u32(const char *p) { return qFromLittleEndian<quint32>(p); }

float sampleAt(const char *p, quint16 format, quint16 bits)
{
    if (format == kFormatFloat) {
        if (bits == 32)
            return std::bit_cast<float>(u32(p));
        return float(std::bit_cast<double>(qFromLittleEndian<quint64>(p)));
    }
    switch (bits) {
    case 8:
        return (float(quint8(p[0])) - 128.0f) / 128.0f;
    case 16:
        return float(qint16(u16(p))) / 32768.0f;
    case 24: {
        const qint32 value = qint32(quint32(quint8(p[0])) << 8 | quint32(quint8(p[1])) << 16
                                    | quint32(quint8(p[2])) << 24) >> 8;
        return float(value) / 8388608.0f;
    }
    default:
        return float(double(qint32(u32(p))) / 2147483648.0);
    }
}

} // namespace

namespace WavFile {

std::optional<std::vector<float>> readMono(const QString &path, int sampleRate)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    const char *data = bytes.constData();
    const qsizetype size = bytes.size();
    if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0)
        return std::nullopt;

    quint16 format = 0, channels = 0, bits = 0;
    quint32 rate = 0;
    bool haveFormat = false;
    const char *samples = nullptr;
    qsizetype sampleBytes = 0;
    qsizetype pos = 12;
    while (pos + 8 <= size) {
        const qsizetype length = u32(data + pos + 4);
        const qsizetype body = pos + 8;
        // A writer that could not seek back may leave the length too large: take what is there.
        const qsizetype available = std::min(length, size - body);
        if (std::memcmp(data + pos, "fmt ", 4) == 0) {
            if (available < 16)
                return std::nullopt;
            format = u16(data + body);
            channels = u16(data + body + 2);
            rate = u32(data + body + 4);
            bits = u16(data + body + 14);
            if (format == kFormatExtensible && available >= 26)
                format = u16(data + body + 24); // the first two bytes of the sub-format GUID
            haveFormat = true;
        } else if (std::memcmp(data + pos, "data", 4) == 0) {
            samples = data + body;
            sampleBytes = available;
            break;
        }
        pos = body + length + (length & 1); // chunks are padded to an even length
    }

    const bool pcm = format == kFormatPcm && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
    const bool floating = format == kFormatFloat && (bits == 32 || bits == 64);
    if (!haveFormat || !samples || !(pcm || floating) || channels != 1 || rate != quint32(sampleRate))
        return std::nullopt;

    const int stride = bits / 8;
    std::vector<float> out(std::size_t(sampleBytes / stride));
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = sampleAt(samples + qsizetype(i) * stride, format, bits);
    return out;
}

QString writeMonoFloat(std::span<const float> samples, const QString &path, int sampleRate)
{
    constexpr quint32 headerBytes = 44;
    const quint64 dataBytes = quint64(samples.size()) * sizeof(float);
    if (dataBytes + headerBytes - 8 > std::numeric_limits<quint32>::max() || sampleRate <= 0)
        return QStringLiteral("too much audio for a WAVE file");

    QByteArray header(headerBytes, '\0');
    char *h = header.data();
    std::memcpy(h, "RIFF", 4);
    qToLittleEndian<quint32>(quint32(dataBytes + headerBytes - 8), h + 4);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    qToLittleEndian<quint32>(16, h + 16);
    qToLittleEndian<quint16>(kFormatFloat, h + 20);
    qToLittleEndian<quint16>(1, h + 22);
    qToLittleEndian<quint32>(quint32(sampleRate), h + 24);
    qToLittleEndian<quint32>(quint32(sampleRate) * 4, h + 28);
    qToLittleEndian<quint16>(4, h + 32);
    qToLittleEndian<quint16>(32, h + 34);
    std::memcpy(h + 36, "data", 4);
    qToLittleEndian<quint32>(quint32(dataBytes), h + 40);

    QFile file(path);
    // Recordings are private: created with mode 0600, never wider.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return file.errorString();
    bool ok = file.write(header) == header.size();
    std::vector<quint32> little(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i)
        little[i] = qToLittleEndian(std::bit_cast<quint32>(samples[i]));
    ok = ok && file.write(reinterpret_cast<const char *>(little.data()), qint64(dataBytes)) == qint64(dataBytes);
    ok = ok && file.flush();
    if (!ok) {
        const QString reason = file.errorString();
        file.close();
        file.remove();
        return reason;
    }
    file.close();
    return {};
}

} // namespace WavFile
