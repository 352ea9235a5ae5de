/*
 * Decodes WAVE files of several PCM and float encodings into mono float samples, and writes mono
 * float files. read() loads the whole file, walks its chunks up to the sample data and picks one
 * mixDown() variant, which decodes through sampleAt() and averages the channels. seconds() makes
 * the same walk but reads only headers, and readMono() accepts just one channel at a given rate.
 * writeMonoFloat() asks fitsMonoFloat() first, because the sizes in the header have 32 bits. No
 * state is kept between calls.
 */
#include "WavFile.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

namespace {

constexpr quint16 kFormatPcm = 1;
constexpr quint16 kFormatFloat = 3;
constexpr quint16 kFormatExtensible = 0xFFFE;
// 12 bytes of RIFF and WAVE, 26 of format chunk, 12 of fact chunk and 8 of data chunk header.
constexpr quint32 kFloatHeaderBytes = 58;

// These helpers read from any address, aligned or not, which matters because a chunk can start at
// any even offset in the file.
quint16 u16(const char *p) { return qFromLittleEndian<quint16>(p); }
quint32 u32(const char *p) { return qFromLittleEndian<quint32>(p); }

// One sample of the given format at p, as a float in [-1, 1].
template<int bits, bool isFloat>
float sampleAt(const char *p)
{
    // Float samples pass through as stored, without clamping, so values beyond full scale survive.
    if constexpr (isFloat && bits == 32) {
        return std::bit_cast<float>(u32(p));
    } else if constexpr (isFloat && bits == 64) {
        return float(std::bit_cast<double>(qFromLittleEndian<quint64>(p)));
    } else if constexpr (bits == 8) {
        return (float(quint8(p[0])) - 128.0f) / 128.0f;   // 8-bit WAV samples are unsigned
    } else if constexpr (bits == 16) {
        return float(qint16(u16(p))) / 32768.0f;
    } else if constexpr (bits == 24) {
        // The three bytes go into the upper part of the word so that their top bit becomes the
        // sign, and the shift back by 8 extends it: FF FF FF becomes 0xFFFFFF00, which is -256,
        // and then -1.
        const qint32 value = qint32(quint32(quint8(p[0])) << 8 | quint32(quint8(p[1])) << 16
                                    | quint32(quint8(p[2])) << 24) >> 8;
        return float(value) / 8388608.0f;
    } else {
        // The division is done in double, so the value is rounded just once, on the way to float.
        return float(double(qint32(u32(p))) / 2147483648.0);
    }
}

template<int bits, bool isFloat>
void mixDown(const char *samples, qsizetype frames, int channels, std::vector<float> &mono)
{
    // Nothing here checks bounds: the caller must have made sure that frames whole frames lie
    // behind samples.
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
    // Averaging keeps the mix within the range of its inputs: 0.5 on the left and -0.25 on the
    // right give 0.125.
    const float scale = 1.0f / float(channels);
    for (qsizetype frame = 0; frame < frames; ++frame) {
        const char *p = samples + frame * bytesPerFrame;
        float sum = 0.0f;
        for (int channel = 0; channel < channels; ++channel)
            sum += sampleAt<bits, isFloat>(p + channel * bytes);
        mono[std::size_t(frame)] = sum * scale;
    }
}

bool supported(quint16 format, quint16 bits)
{
    // This must list the same encodings as the chain at the end of read(); otherwise seconds()
    // would give a length for a file that read() refuses, or the reverse.
    if (format == kFormatFloat)
        return bits == 32 || bits == 64;
    return format == kFormatPcm && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
}

std::optional<WavFile::Audio> failed(QString *error, const QString &reason)
{
    if (error)
        *error = reason;
    return std::nullopt;
}

} // namespace

namespace WavFile {

std::optional<Audio> read(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return failed(error, file.errorString());
    // The sample pointer found below points into this array, so it has to live until mixDown() has
    // finished.
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return failed(error, file.errorString());
    const char *data = bytes.constData();
    const qsizetype size = bytes.size();

    // The length test comes first so that both comparisons stay inside the data. The size stored
    // in the RIFF header is not used.
    if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0)
        return failed(error, QStringLiteral("not a WAVE file"));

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
                return failed(error, QStringLiteral("format chunk too short"));
            format = u16(data + body);
            channels = u16(data + body + 2);
            rate = u32(data + body + 4);
            bits = u16(data + body + 14);
            // When the chunk is too short to hold the sub-format, the extensible tag stays in
            // place and is refused at the end as unsupported.
            if (format == kFormatExtensible && available >= 26)
                format = u16(data + body + 24);   // first two bytes of the sub-format GUID
            haveFormat = true;
        } else if (std::memcmp(id, "data", 4) == 0) {
            // The walk stops at the first data chunk, so the format chunk has to come before it.
            samples = data + body;
            sampleBytes = available;
            break;
        }
        // The stated length is used here, not the available one, so an overlong chunk moves pos
        // past the end and stops the loop. A body at 20 with length 5 puts the next chunk at 26.
        pos = body + length + (length & 1);   // chunks are padded to an even length
    }

    if (!haveFormat)
        return failed(error, QStringLiteral("no format chunk"));
    if (!samples)
        return failed(error, QStringLiteral("no data chunk"));
    if (channels == 0)
        return failed(error, QStringLiteral("no channels"));
    // The upper bound also keeps the rate within int for the conversion below.
    if (rate == 0 || rate > 1'000'000)
        return failed(error, QStringLiteral("sample rate %1 Hz").arg(rate));

    Audio audio;
    audio.sampleRate = int(rate);
    audio.channels = channels;
    // A depth below 8 bits would make the divisor 0; it counts as one byte here and is refused by
    // the chain below. A partial last frame is dropped: 1003 bytes of 16-bit stereo give 250
    // frames.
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
        return failed(error, QStringLiteral("unsupported sample format %1 with %2 bits").arg(format).arg(bits));
    return audio;
}

std::optional<double> seconds(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The file size stands in for the loaded data, so a long recording costs only a few small
    // reads.
    const qint64 size = file.size();
    const QByteArray riff = file.read(12);
    if (riff.size() < 12 || std::memcmp(riff.constData(), "RIFF", 4) != 0
        || std::memcmp(riff.constData() + 8, "WAVE", 4) != 0)
        return std::nullopt;
    quint16 format = 0, channels = 0, bits = 0;
    quint32 rate = 0;
    bool haveFormat = false;
    // The chunks as read() walks them, each header read and its body passed over.
    qint64 pos = 12;
    while (pos + 8 <= size) {
        if (!file.seek(pos))
            return std::nullopt;
        const QByteArray head = file.read(8);
        if (head.size() < 8)
            return std::nullopt;
        const qint64 length = u32(head.constData() + 4);
        const qint64 body = pos + 8;
        const qint64 available = std::min(length, size - body);
        if (std::memcmp(head.constData(), "fmt ", 4) == 0) {
            const QByteArray fmt = file.read(std::min<qint64>(available, 26));
            if (available < 16 || fmt.size() < 16)
                return std::nullopt;
            format = u16(fmt.constData());
            channels = u16(fmt.constData() + 2);
            rate = u32(fmt.constData() + 4);
            bits = u16(fmt.constData() + 14);
            if (format == kFormatExtensible && fmt.size() >= 26)
                format = u16(fmt.constData() + 24);
            haveFormat = true;
        } else if (std::memcmp(head.constData(), "data", 4) == 0) {
            // Everything read() would refuse is checked here, since no samples are decoded that
            // could fail later.
            if (!haveFormat || channels == 0 || rate == 0 || rate > 1'000'000 || !supported(format, bits))
                return std::nullopt;
            // Like read(), this counts the bytes actually present, so a cut-off file gives its
            // real length: 48000 frames at 16000 Hz are 3 s.
            const qint64 frames = available / (qint64(channels) * std::max(1, bits / 8));
            return double(frames) / double(rate);
        }
        pos = body + length + (length & 1);
    }
    return std::nullopt;
}

std::optional<std::vector<float>> readMono(const QString &path, int sampleRate)
{
    std::optional<Audio> audio = read(path);
    // channels is the count in the file, so stereo is refused even though read() has already mixed
    // it down.
    if (!audio || audio->channels != 1 || audio->sampleRate != sampleRate)
        return std::nullopt;
    return std::move(audio->samples);
}

bool fitsMonoFloat(std::size_t sampleCount)
{
    const quint64 dataBytes = quint64(sampleCount) * sizeof(float);
    // The RIFF size leaves out the first 8 bytes, so it is the data plus 50. The largest count
    // that fits is 1,073,741,811 samples, about 18.6 hours at 16000 Hz.
    return dataBytes + kFloatHeaderBytes - 8 <= std::numeric_limits<quint32>::max();
}

QString writeMonoFloat(std::span<const float> samples, const QString &path, int sampleRate)
{
    // After this test the casts to 32 bits below cannot cut anything off. The returned text is
    // empty on success and a reason otherwise.
    if (!fitsMonoFloat(samples.size()) || sampleRate <= 0)
        return QStringLiteral("too much audio for a WAVE file");
    const quint32 dataBytes = quint32(samples.size() * sizeof(float));
    const quint32 rate = quint32(sampleRate);

    // The "fmt " chunk has the extension size field that every format but PCM carries, and
    // the "fact" chunk follows: float WAV readers (sox among them) take this form without
    // warning.
    QByteArray header(kFloatHeaderBytes, '\0');
    char *h = header.data();
    auto put32 = [](char *at, quint32 value) { qToLittleEndian<quint32>(value, at); };
    auto put16 = [](char *at, quint16 value) { qToLittleEndian<quint16>(value, at); };
    std::memcpy(h, "RIFF", 4);
    // For 16000 samples the data takes 64000 bytes and this field holds 64050.
    put32(h + 4, dataBytes + kFloatHeaderBytes - 8);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put32(h + 16, 18);
    put16(h + 20, kFormatFloat);
    put16(h + 22, 1);         // channels
    put32(h + 24, rate);
    put32(h + 28, rate * 4);  // bytes per second
    put16(h + 32, 4);         // block align
    put16(h + 34, 32);        // bits per sample
    put16(h + 36, 0);         // no further extension
    std::memcpy(h + 38, "fact", 4);
    put32(h + 42, 4);
    put32(h + 46, quint32(samples.size())); // sample frames
    std::memcpy(h + 50, "data", 4);
    put32(h + 54, dataBytes);

    QFile file(path);
    // Recordings are private: created with mode 0600, never wider.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return file.errorString();
    // Each later step runs only while ok holds, so the first failure stops the writing.
    bool ok = file.write(header) == header.size();
    if constexpr (std::endian::native == std::endian::little) {
        ok = ok && file.write(reinterpret_cast<const char *>(samples.data()), qint64(dataBytes)) == qint64(dataBytes);
    } else {
        // On a big-endian machine the samples are swapped in a copy, since the span is read-only.
        std::vector<quint32> little(samples.size());
        for (std::size_t i = 0; i < samples.size(); ++i)
            little[i] = qToLittleEndian(std::bit_cast<quint32>(samples[i]));
        ok = ok && file.write(reinterpret_cast<const char *>(little.data()), qint64(dataBytes)) == qint64(dataBytes);
    }
    // QFile buffers its writes, so a full disk may show only now. Flushing before the close lets
    // that failure count.
    ok = ok && file.flush();
    if (!ok) {
        // The reason is fetched first because closing and removing the file can replace the stored
        // error.
        const QString reason = file.errorString();
        file.close();
        file.remove(); // a half-written file is worth nothing to a reader
        return reason;
    }
    file.close();
    return {};
}

} // namespace WavFile
