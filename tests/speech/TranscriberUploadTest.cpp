/*
 * Checks how Transcriber::preprocessAudio turns an audio file into a 16 kHz mono copy for upload,
 * and how deletePreparedAudio removes that copy. The tests write generated WAV files below the
 * test home, prepare them, then read the copy back and compare its length or samples with the
 * signal they started from. When no copy is made the input's own path comes back, so comparing the
 * two paths tells the outcomes apart. A Prepared object then owns the copy and deletes it at the
 * end of its scope.
 */
#include "Transcriber.h"

#include "DataFolder.h"
#include "LogTail.h"
#include "TestEnvironment.h"
#include "TinyWhisperModel.h"
#include "WavReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <thread>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

constexpr int kRate = 16000;

// `seconds` of near-silence with a loud tone from `speechFrom` to `speechTo` (seconds).
std::vector<float> toneBetweenSilences(double seconds, double speechFrom, double speechTo, int rate = kRate)
{
    // Rounded, not truncated: a product such as 20.01 * 16000 may land a hair below 320160, and
    // truncating would drop a sample.
    std::vector<float> samples(std::size_t(std::lround(seconds * rate)));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const double t = double(i) / rate;
        // The end is exclusive, so a tone from 5 to 8 s at 16 kHz covers samples 80000 to 127999.
        const bool speech = t >= speechFrom && t < speechTo;
        // A faint hum everywhere keeps the quiet frames above zero, as in a real room.
        samples[i] = float((speech ? 0.3 : 0.0005) * std::sin(2 * M_PI * 220 * t));
    }
    return samples;
}

QString writeInput(const QString &name, const QByteArray &bytes)
{
    const QString path = TestEnvironment::home() + u"/upload/"_s + name;
    TestEnvironment::writeFile(path, bytes);
    return path;
}

// Deletes the file at `path` when it goes out of scope, also when a failed ASSERT leaves the test
// early. Don't copy one: the first copy destroyed would remove the file under the other.
struct Prepared {
    QString path;
    WavAudio audio;
    ~Prepared() { QFile::remove(path); }
};

} // namespace

TEST(UploadPreparation, ShortClipsAreConvertedWithoutTrimming)
{
    struct Case {
        const char *name;
        double seconds;
        bool trimmed;
    };
    // The two lengths sit on either side of the limit: 14.9 s keeps its full length, while exactly
    // 15 s is already trimmed.
    const Case cases[] = {{"14.9 s: short clip", 14.9, false}, {"15 s: trimmed", 15.0, true}};
    for (const Case &c : cases) {
        const std::vector<float> signal = toneBetweenSilences(c.seconds, 5, 8);
        const QString input = writeInput(u"clip.wav"_s, makeWav(signal));
        LogTail log;
        const QString copy = Transcriber::preprocessAudio(input);
        // Must come before Prepared, whose destructor would otherwise delete the input when no
        // copy was made.
        ASSERT_NE(copy, input) << c.name;
        Prepared prepared{copy, readWavMono(copy)};

        EXPECT_EQ(QFileInfo(copy).absolutePath(), DataFolder::privateTempDir()) << c.name;
        EXPECT_TRUE(QFileInfo(copy).fileName().startsWith(u"murmo_pre_"_s)) << c.name;
        // The mask holds the group and other bits, so the check passes only if nobody but the
        // owner has access.
        const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup
            | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
        EXPECT_EQ(QFile::permissions(copy) & others, QFileDevice::Permissions()) << c.name << ": mode 0600";
        // In a WAV header whose fmt chunk comes first, byte 20 is the low byte of the format tag
        // (1 is integer PCM) and byte 34 that of the bits per sample. 36 bytes are enough to reach
        // both.
        const QByteArray header = TestEnvironment::readFile(copy).left(36);
        EXPECT_EQ(quint8(header[20]), 1) << c.name << ": integer PCM";
        EXPECT_EQ(quint8(header[34]), 16) << c.name << ": 16 bits";
        EXPECT_EQ(prepared.audio.sampleRate, kRate);

        // Integer division drops the remainder, and the log line is expected to show sizes rounded
        // down the same way.
        const QString inputKB = QString::number(QFileInfo(input).size() / 1024);
        const QString copyKB = QString::number(QFileInfo(copy).size() / 1024);
        if (c.trimmed) {
            // Speech from 5 to 8 s gains 0.3 s on each side: 4.7 to 8.3 s is 3.6 s, or 57600
            // samples.
            EXPECT_EQ(prepared.audio.samples.size(), std::size_t((8.3 - 4.7) * kRate)) << c.name;
            EXPECT_TRUE(log.contains(u"[Murmo] Preprocessed: "_s + inputKB + u"KB \u2192 "_s + copyKB
                                     + u"KB (16kHz mono, VAD-trimmed)"_s)) << log.text().toStdString();
        } else {
            ASSERT_EQ(prepared.audio.samples.size(), signal.size()) << c.name;
            // Every 997th sample is enough to reveal a shift or a wrong scale. The tolerance of
            // 1/16000 is just over two 16-bit steps of 1/32768.
            for (std::size_t i = 0; i < signal.size(); i += 997)
                EXPECT_NEAR(prepared.audio.samples[i], signal[i], 1.0 / 16000) << c.name << " sample " << i;
            EXPECT_TRUE(log.contains(u"[Murmo] Preprocessed: "_s + inputKB + u"KB \u2192 "_s + copyKB
                                     + u"KB (16kHz mono, VAD skipped \u2014 short clip)"_s)) << log.text().toStdString();
        }
    }
}

TEST(UploadPreparation, KeepsTheSpeechWithMargins)
{
    struct Case {
        const char *name;
        double seconds, speechFrom, speechTo;
        std::size_t expectedFrom, expectedTo;   // samples of the input
    };
    // The 0.3 s margins are cut off at the ends of the file. Speech from 0.1 s would start at -0.2
    // s, so it starts at sample 0; speech up to 20.01 s ends at sample 320160, not 0.3 s later.
    const Case cases[] = {
        {"speech from 10 s to 20 s of 60 s", 60, 10, 20, std::size_t(9.7 * kRate), std::size_t(20.3 * kRate)},
        {"speech in the first 300 ms is kept from sample 0", 20, 0.1, 5, 0, std::size_t(5.3 * kRate)},
        // 20.01 s has a final partial frame of 160 samples; speech to the end keeps it.
        {"speech to the end keeps the final partial frame", 20.01, 10, 20.01, std::size_t(9.7 * kRate),
         std::size_t(20.01 * kRate)},
    };
    for (const Case &c : cases) {
        const std::vector<float> signal = toneBetweenSilences(c.seconds, c.speechFrom, c.speechTo);
        const QString input = writeInput(u"speech.wav"_s, makeWav(signal));
        const QString copy = Transcriber::preprocessAudio(input);
        ASSERT_NE(copy, input) << c.name;
        Prepared prepared{copy, readWavMono(copy)};
        ASSERT_EQ(prepared.audio.samples.size(), c.expectedTo - c.expectedFrom) << c.name;
        // Sample i of the copy is compared with input sample expectedFrom + i, so a cut of the
        // right length in the wrong place fails too.
        for (std::size_t i = 0; i < prepared.audio.samples.size(); i += 1009)
            EXPECT_NEAR(prepared.audio.samples[i], signal[c.expectedFrom + i], 1.0 / 16000) << c.name << " " << i;
    }
}

TEST(UploadPreparation, PausesInsideTheSpeechAreKept)
{
    // Two tones, at 5 to 10 s and 25 to 30 s, are merged by taking the louder sample at each
    // position. The faint hum is the same in both and stays as it is.
    std::vector<float> signal = toneBetweenSilences(40, 5, 10);
    const std::vector<float> later = toneBetweenSilences(40, 25, 30);
    for (std::size_t i = 0; i < signal.size(); ++i)
        signal[i] = std::abs(later[i]) > std::abs(signal[i]) ? later[i] : signal[i];
    const QString input = writeInput(u"pauses.wav"_s, makeWav(signal));
    const QString copy = Transcriber::preprocessAudio(input);
    Prepared prepared{copy, readWavMono(copy)};
    // One span from the first tone to the last, margins included: 30.3 - 4.7 = 25.6 s, or 409600
    // samples. Cutting out the 15 s pause would make it far shorter.
    EXPECT_EQ(prepared.audio.samples.size(), std::size_t((30.3 - 4.7) * kRate));
}

TEST(UploadPreparation, ConvertsOtherFormatsTo16kMono)
{
    // 48 kHz stereo 16-bit, 20 s, the left channel carrying a tone from 5 to 10 s.
    const std::vector<float> mono = toneBetweenSilences(20, 5, 10, 48000);
    // The vector starts zeroed and only even indexes are filled, so the right channel is silent.
    std::vector<float> stereo(mono.size() * 2);
    for (std::size_t i = 0; i < mono.size(); ++i)
        stereo[2 * i] = mono[i];
    const QString input = writeInput(u"stereo.wav"_s, makeWav(stereo, 2, 48000, WavFormat::Pcm16));
    const QString copy = Transcriber::preprocessAudio(input);
    ASSERT_NE(copy, input);
    Prepared prepared{copy, readWavMono(copy)};
    EXPECT_EQ(prepared.audio.sampleRate, kRate);
    // Speech from 5 to 10 s with margins is 5.6 s, or 89600 samples. The length may differ by 640
    // samples, since resampling can move the detected edges slightly.
    EXPECT_NEAR(double(prepared.audio.samples.size()), (10.3 - 4.7) * kRate, 2 * 320);
}

// A meeting's upload copies go where its chunks are, on the thread that asks, and only while
// it asks: a program that ends leaves them beside the meeting's audio, not a dictation's.
TEST(UploadPreparation, CopiesGoWhereTheCallingThreadSays)
{
    const QString input = writeInput(u"chunk.wav"_s, makeWav(testSignal(1)));
    const QString meetings = DataFolder::privateTempDir() + u"/meetings-test"_s;
    QString inFolder, elsewhere;
    {
        // The folder applies for the lifetime of this object, hence the inner block: the call
        // after it must use the default folder again.
        const Transcriber::CopiesIn copies(meetings);
        inFolder = Transcriber::preprocessAudio(input);
        // Joined inside the block, so the other thread prepares its copy while the redirection is
        // in force here.
        std::thread([&] { elsewhere = Transcriber::preprocessAudio(input); }).join();
    }
    const QString after = Transcriber::preprocessAudio(input);
    // These serve only to delete the copies at the end, so their audio stays empty.
    const Prepared a{inFolder, {}}, b{elsewhere, {}}, c{after, {}};
    EXPECT_EQ(QFileInfo(inFolder).absolutePath(), meetings);
    EXPECT_TRUE(QFileInfo(inFolder).fileName().startsWith(u"murmo_pre_"_s));
    EXPECT_EQ(QFile::permissions(meetings) & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions());
    EXPECT_EQ(QFileInfo(elsewhere).absolutePath(), DataFolder::privateTempDir()) << "another thread's";
    EXPECT_EQ(QFileInfo(after).absolutePath(), DataFolder::privateTempDir()) << "once it is over";
    QDir(meetings).removeRecursively();
}

TEST(UploadPreparation, GivesBackTheInputWhenNoCopyIsMade)
{
    // 20 s is past the short-clip limit, so it is the lack of speech that leaves this file without
    // a copy.
    const QString silent = writeInput(u"silent.wav"_s, makeWav(std::vector<float>(20 * kRate, 0.001f)));
    const QString empty = writeInput(u"empty.wav"_s, makeWav({}));
    const QString garbage = writeInput(u"garbage.wav"_s, "this is no audio");
    const QString missing = TestEnvironment::home() + u"/upload/missing.wav"_s;
    // Taken before the calls and compared at the end, so a leftover from a failed attempt shows up
    // while older files don't matter.
    const QStringList before = QDir(DataFolder::privateTempDir()).entryList({u"murmo_pre_*"_s}, QDir::Files);

    for (const QString &quiet : {silent, empty}) {
        LogTail log;
        EXPECT_EQ(Transcriber::preprocessAudio(quiet), quiet);
        // "Preprocess" is the start of both the success and the failure message, so this rules out
        // either one.
        EXPECT_FALSE(log.contains(u"Preprocess"_s)) << quiet.toStdString();
    }
    for (const QString &bad : {garbage, missing}) {
        LogTail log;
        EXPECT_EQ(Transcriber::preprocessAudio(bad), bad);
        EXPECT_TRUE(log.contains(u"[Murmo] Preprocess failed (cannot read audio file "_s + bad)) << log.text().toStdString();
        EXPECT_TRUE(log.contains(u") \u2014 using original audio"_s));
    }
    EXPECT_EQ(QDir(DataFolder::privateTempDir()).entryList({u"murmo_pre_*"_s}, QDir::Files), before);
}

TEST(UploadPreparation, DeletesOnlyTheCopy)
{
    const QString input = writeInput(u"keep.wav"_s, makeWav(testSignal(1)));
    // With no copy made, the prepared path is the input itself, and deleting must leave it alone.
    Transcriber::deletePreparedAudio(input, input);
    // Another spelling of the input's path is still the input.
    Transcriber::deletePreparedAudio(QFileInfo(input).absolutePath() + u"/./keep.wav"_s, input);
    EXPECT_TRUE(QFile::exists(input));

    const QString copy = Transcriber::preprocessAudio(input);
    ASSERT_NE(copy, input);
    Transcriber::deletePreparedAudio(copy, input);
    EXPECT_FALSE(QFile::exists(copy));
    EXPECT_TRUE(QFile::exists(input));
    Transcriber::deletePreparedAudio(copy, input);   // already gone: nothing happens
}
