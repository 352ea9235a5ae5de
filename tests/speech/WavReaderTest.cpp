/*
 * Feeds the WAV reader files built in memory and checks the mono samples or the error it gives
 * back. Valid files come from makeWav, some of them then patched at fixed header offsets to
 * imitate other writers or damaged input. Every file passes through writeTemp, because the reader
 * takes a path. Accepted files are compared sample by sample, refused ones by the reason in the
 * WhisperError.
 */
#include "WavReader.h"
#include "WhisperPipeline.h"

#include "TinyWhisperModel.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace Qt::StringLiterals;

namespace {

// Each call overwrites the same path, so a file must be read before the next one is written.
QString writeTemp(const QByteArray &bytes)
{
    const QString path = TestEnvironment::home() + u"/reader.wav"_s;
    TestEnvironment::writeFile(path, bytes);
    return path;
}

// Writes in place, lowest byte first as RIFF wants it: 16000 (0x3E80) becomes 80 3E 00 00. The
// array must already reach at + 4.
void put32(QByteArray &bytes, qsizetype at, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char((value >> (8 * i)) & 0xFF);
}

// The float file of makeWav rewritten the way other writers do it: an extensible format
// chunk and an odd-sized chunk (with its pad byte) before the data.
QByteArray extensibleWithExtraChunk(const std::vector<float> &samples)
{
    // The plain header is 12 bytes of RIFF and WAVE plus a 24-byte format chunk, so the data chunk
    // starts at 36.
    const QByteArray plain = makeWav(samples);
    const QByteArray data = plain.mid(36);   // "data" + size + samples
    QByteArray fmt("fmt ", 4);
    // Zero filling lets the two-byte fields below be set through their low byte alone.
    fmt.append(QByteArray(4 + 40, '\0'));
    put32(fmt, 4, 40);
    fmt[8] = char(0xFE); fmt[9] = char(0xFF);       // WAVE_FORMAT_EXTENSIBLE
    fmt[10] = 1;                                     // channels
    put32(fmt, 12, 16000);
    // Bytes per second: 16000 frames of 4 bytes.
    put32(fmt, 16, 64000);
    fmt[20] = 4;                                     // block align
    fmt[22] = 32;                                    // bits
    fmt[24] = 22;                                    // extension size
    fmt[26] = 32;                                    // valid bits
    fmt[32] = 3;                                     // sub-format: IEEE float
    QByteArray extra("LIST", 4);
    extra.append(QByteArray(4, '\0'));
    // The declared size leaves out the pad byte. A reader that moves on by 3 instead of 4 would
    // miss the start of the data chunk.
    put32(extra, 4, 3);
    extra.append("abc\0", 4);                        // 3 bytes + pad
    QByteArray file("RIFF\0\0\0\0WAVE", 12);
    file += fmt + extra + data;
    // The RIFF size excludes its own first 8 bytes: four samples make 12 + 48 + 12 + 24 = 96
    // bytes, so 88 is stored.
    put32(file, 4, quint32(file.size() - 8));
    return file;
}

} // namespace

TEST(WavReader, ReadsTheFormatsOfTheRecordingChunksAndUploadCopies)
{
    const std::vector<float> mono{0.0f, 0.5f, -0.25f, 1.0f};
    const std::vector<float> stereo{0.5f, -0.5f, 1.0f, 0.0f};   // two frames

    QByteArray streamed = makeWav(mono);
    // Offset 40 is the data chunk's size field. The value exceeds the file, so the reader has to
    // stop at the file's end.
    put32(streamed, 40, 0xFFFFFFFFu);                            // data length never filled in

    struct Case {
        const char *name;
        QByteArray file;
        std::vector<float> expected;
    };
    const Case cases[] = {
        {"float mono", makeWav(mono), mono},
        {"16-bit mono", makeWav(mono, 1, 16000, WavFormat::Pcm16), {0.0f, 0.5f, -0.25f, 1.0f}},
        {"16-bit stereo mixed to mono", makeWav(stereo, 2, 16000, WavFormat::Pcm16), {0.0f, 0.5f}},
        {"extensible float with extra chunk", extensibleWithExtraChunk(mono), mono},
        {"unknown data length", streamed, mono},
        {"no samples", makeWav({}), {}},
    };
    // The tolerance is just above one 16-bit step (1/32768), since full scale 1.0 has no exact
    // 16-bit value. The size is asserted first because the loop indexes both vectors.
    for (const Case &c : cases) {
        const std::vector<float> samples = readWavMono16k(writeTemp(c.file));
        ASSERT_EQ(samples.size(), c.expected.size()) << c.name;
        for (std::size_t i = 0; i < samples.size(); ++i)
            EXPECT_NEAR(samples[i], c.expected[i], 1.0 / 32000) << c.name << " sample " << i;
    }
}

TEST(WavReader, RejectsWhatIsNotA16kHzWaveFile)
{
    QByteArray twelveBit = makeWav({0.1f, 0.2f}, 1, 16000, WavFormat::Pcm16);
    // Only the header changes; the samples stay 16-bit, so the refusal must come from the declared
    // format.
    twelveBit[34] = 12;   // bits per sample

    struct Case {
        const char *name;
        QByteArray file;
        const char *reason;
    };
    // Cutting at 36 bytes keeps a complete format chunk and removes the data chunk from its first
    // byte.
    const Case cases[] = {
        {"not RIFF", "ID3\x04 some mp3 data", "not a WAVE file"},
        {"empty", {}, "not a WAVE file"},
        {"other rate", makeWav({0.1f}, 1, 44100), "sample rate 44100 Hz"},
        {"12-bit", twelveBit, "unsupported sample format"},
        {"no data chunk", makeWav({0.1f}).left(36), "no data chunk"},
    };
    for (const Case &c : cases) {
        try {
            readWavMono16k(writeTemp(c.file));
            ADD_FAILURE() << c.name << ": no error";
        } catch (const WhisperError &error) {
            EXPECT_NE(std::string(error.what()).find(c.reason), std::string::npos) << c.name << ": " << error.what();
        }
    }
    EXPECT_THROW(readWavMono16k(TestEnvironment::home() + u"/missing.wav"_s), WhisperError);
}
