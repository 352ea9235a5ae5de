// The chunk files of a recording are prepared while it goes on. They must stay byte for byte
// what preparing the whole buffer at the stop gives: checked against a copy of those
// whole-buffer routines, for the running preparation alone and for the recorder's files
// around its chunk cuts.

#include "AudioRecorder.h"
#include "AudioTestSupport.h"
#include "ChunkPreparation.h"
#include "FakeAudio.h"

#include "TestEnvironment.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <thread>

using namespace std::chrono_literals;

namespace {

// The whole-buffer preparation as the recorder made it before it kept a running one.
std::vector<float> referenceResample(std::span<const float> samples, double from, double to)
{
    const double ratio = to / from;
    const double length = ratio * double(samples.size());
    if (!(length >= 1) || !std::isfinite(length))
        return {};
    const std::size_t count = std::size_t(length);
    const std::size_t n = samples.size();
    std::vector<float> out(count);
    for (std::size_t i = 0; i < count; ++i) {
        const double position = double(i) / ratio;
        const std::size_t i0 = std::size_t(position);
        const float frac = float(position - double(i0));
        if (i0 + 1 < n)
            out[i] = (1.0f - frac) * samples[i0] + frac * samples[i0 + 1];
        else if (i0 < n)
            out[i] = samples[i0];
        else
            out[i] = 0;
    }
    return out;
}

std::vector<float> referenceNormalize(std::vector<float> samples)
{
    float peak = 0;
    for (float s : samples)
        peak = std::max(peak, std::fabs(s));
    if (peak > 0.001f) {
        const float gain = 0.707f / peak;
        if (gain > 1.05f) {
            for (float &s : samples)
                s *= gain;
        }
    }
    return samples;
}

std::vector<float> referencePrepare(std::span<const float> samples, double rate)
{
    return referenceNormalize(std::abs(rate - 16000) > 1 ? referenceResample(samples, rate, 16000)
                                                         : std::vector<float>(samples.begin(), samples.end()));
}

float referenceRms(const float *samples, std::size_t count)
{
    if (count == 0)
        return 0;
    double a = 0, b = 0, c = 0, d = 0;
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        a += double(samples[i]) * samples[i];
        b += double(samples[i + 1]) * samples[i + 1];
        c += double(samples[i + 2]) * samples[i + 2];
        d += double(samples[i + 3]) * samples[i + 3];
    }
    for (; i < count; ++i)
        a += double(samples[i]) * samples[i];
    return float(std::sqrt((a + b + c + d) / double(count)));
}

bool sameBits(const std::vector<float> &a, const std::vector<float> &b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// Speech-like input: a tone whose loudness changes, stretches of silence and a little noise,
// so that rounding in any changed expression shows.
std::vector<float> voice(std::size_t n, float amplitude, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> noise(-1e-4f, 1e-4f);
    std::vector<float> out(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double t = double(i) / 48000.0;
        const bool quiet = (i / 20000) % 5 == 3;
        const float envelope = quiet ? 0.0f : amplitude * float(0.6 + 0.4 * std::sin(2 * M_PI * 1.7 * t));
        out[i] = envelope * float(std::sin(2 * M_PI * 213.0 * t)) + noise(random);
    }
    return out;
}

TEST(ChunkPreparationTest, RunningResultsEqualTheWholeBufferRoutines)
{
    struct Case {
        double rate;
        std::size_t length;
        std::size_t block; // samples per advance(); 0: random sizes
        float amplitude;   // 0.2 is raised by normalising, 0.9 is left alone
    };
    const Case cases[] = {
        {48000, 0, 4096, 0.2f},        {48000, 1, 4096, 0.2f},       {48000, 2, 4096, 0.2f},
        {48000, 3, 4096, 0.2f},        {48000, 1023, 1, 0.2f},       {48000, 1024, 4096, 0.2f},
        {48000, 4096, 4096, 0.2f},     {48000, 4097, 4096, 0.2f},    {48000, 480001, 4096, 0.2f},
        {48000, 480002, 0, 0.9f},      {48000, 480003, 0, 0.0005f}, {44100, 441000, 4096, 0.2f},
        {44100, 441001, 0, 0.2f},      {22050, 220501, 1024, 0.2f},  {8000, 80001, 0, 0.2f},
        {16000, 160001, 4096, 0.2f},   {16000.5, 1601, 7, 0.9f},     {96000, 960007, 0, 0.2f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.length << " samples, blocks of " << c.block);
        const std::vector<float> input = voice(c.length, c.amplitude, unsigned(c.length));
        std::mt19937 random(7);
        std::uniform_int_distribution<std::size_t> blockSize(1, 9000);

        ChunkPreparation preparation;
        preparation.reset(c.rate, 16000);
        std::vector<float> buffer;
        while (buffer.size() < input.size()) {
            const std::size_t step = std::min(c.block ? c.block : blockSize(random), input.size() - buffer.size());
            buffer.insert(buffer.end(), input.begin() + std::ptrdiff_t(buffer.size()),
                          input.begin() + std::ptrdiff_t(buffer.size() + step));
            preparation.advance(buffer);
        }

        std::size_t voiced = 0;
        for (std::size_t f = 0; f < buffer.size() / 1024; ++f)
            voiced += referenceRms(buffer.data() + f * 1024, 1024) > AudioRecorder::silenceThreshold ? 1 : 0;
        EXPECT_EQ(preparation.voicedBlocks(buffer, AudioRecorder::silenceThreshold), voiced);
        const float rms = preparation.rms(buffer);
        const float expectedRms = referenceRms(buffer.data(), buffer.size());
        EXPECT_EQ(std::memcmp(&rms, &expectedRms, sizeof rms), 0) << rms << " != " << expectedRms;
        EXPECT_TRUE(sameBits(preparation.finish(buffer), referencePrepare(buffer, c.rate)));
        // The shared routine is the one the running preparation uses.
        EXPECT_TRUE(sameBits(AudioRecorder::resample(buffer, c.rate, 16000), referenceResample(buffer, c.rate, 16000)));
    }
}

// A chunk cut ends the chunk before the end of the buffer the preparation has seen: the
// outputs that depended on the samples after the cut are made again.
TEST(ChunkPreparationTest, FinishingAShorterBufferRedoesItsEnd)
{
    // Downsampled, the last output never reaches the chunk's last sample; upsampled (an 8 kHz
    // input), the last few do.
    const std::vector<float> input = voice(48000, 0.2f, 3);
    for (double rate : {48000.0, 44100.0, 8000.0}) {
        for (std::size_t cut : {std::size_t(47999), std::size_t(47998), std::size_t(47997), std::size_t(30000)}) {
            ChunkPreparation preparation;
            preparation.reset(rate, 16000);
            preparation.advance(input);
            const std::span<const float> chunk(input.data(), cut);
            EXPECT_TRUE(sameBits(preparation.finish(chunk), referencePrepare(chunk, rate))) << rate << " Hz, " << cut;
        }
    }
}

class RecorderChunkFilesTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        recorder.reset();
        for (const QString &file : written)
            QFile::remove(file);
    }

    QByteArray referenceFile(std::span<const float> samples, double rate)
    {
        const QString path = TestEnvironment::home() + QStringLiteral("/reference.wav");
        EXPECT_TRUE(AudioRecorder::writeWAV(referencePrepare(samples, rate), path, 16000));
        return TestEnvironment::readFile(path);
    }

    FakeAudio fake;
    std::unique_ptr<AudioRecorder> recorder;
    QStringList written;
};

// Recordings around the first cut at 240 s, on a 48 kHz and a 44.1 kHz input, each begun
// with the warm engine's pre-roll: every chunk file is the file the whole-buffer preparation
// writes for the same stretch of samples.
TEST_F(RecorderChunkFilesTest, ChunkFilesEqualTheWholeBufferPreparation)
{
    enum class Length { Short, OneBufferShortOfTheCut, AtTheCut, PastTheCut };
    struct Case {
        const char *name;
        double rate;
        Length length;
        std::size_t buffersAfterCut;
        bool quietCut;  // a silent block ends the chunk, else a hard cut
        bool concurrentWrite; // buffers arrive while the chunk is written on another thread
    };
    const Case cases[] = {
        {"short dictation", 48000, Length::Short, 0, false, false},
        {"one buffer short of the cut", 48000, Length::OneBufferShortOfTheCut, 0, false, false},
        {"exactly at the cut", 48000, Length::AtTheCut, 0, false, false},
        {"hard cut, then a minute", 48000, Length::PastTheCut, 703, false, false},
        {"quiet cut, then one buffer", 48000, Length::PastTheCut, 1, true, false},
        {"buffers arriving during the write", 48000, Length::PastTheCut, 40, false, true},
        {"44.1 kHz, quiet cut, then a minute", 44100, Length::PastTheCut, 646, true, false},
        {"44.1 kHz, buffers arriving during the write", 44100, Length::PastTheCut, 60, false, true},
    };
    const std::size_t block = AudioRecorder::tapBufferFrames;
    const std::size_t warmBuffers = 5;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fake.devices->devices[QStringLiteral("mic")] = {QStringLiteral("Mic"), false, {c.rate, 1}};
        fake.devices->defaultDevice = QStringLiteral("mic");
        recorder = std::make_unique<AudioRecorder>(fake.environment());
        recorder->prepareEngine();
        FakeEngine &engine = fake.devices->lastEngine();

        // The recording opens with the last 0.3 s heard before the key; the write starts with
        // the buffer that brings it to 240 s.
        const std::size_t preRoll = std::size_t(c.rate * AudioRecorder::preRollDuration);
        const std::size_t threshold = std::size_t(c.rate * AudioRecorder::chunkDurationSeconds);
        const std::size_t toCut = (threshold - preRoll + block - 1) / block;
        const std::size_t atCut = preRoll + toCut * block; // recorded samples when the write starts
        std::size_t buffers = 0;
        switch (c.length) {
        case Length::Short: buffers = 300; break;
        case Length::OneBufferShortOfTheCut: buffers = toCut - 1; break;
        case Length::AtTheCut: buffers = toCut; break;
        case Length::PastTheCut: buffers = toCut + c.buffersAfterCut; break;
        }

        // A loud tone with a slow swell: no silent block but the one a quiet cut asks for.
        std::vector<float> input((warmBuffers + buffers) * block);
        for (std::size_t i = 0; i < input.size(); ++i) {
            const double t = double(i) / c.rate;
            input[i] = float((0.2 + 0.1 * std::sin(2 * M_PI * 0.7 * t)) * std::sin(2 * M_PI * 375.0 * t));
        }
        const std::size_t start = warmBuffers * block - preRoll; // first recorded input sample
        std::size_t chunkEnd = atCut;
        std::size_t carriedFrom = atCut - std::min(std::size_t(c.rate * 0.75), atCut / 4);
        if (c.quietCut) {
            // The search looks at 1024-sample blocks from 10 s before the buffer's end.
            const std::size_t windowStart = atCut - std::size_t(c.rate * 10);
            chunkEnd = carriedFrom = windowStart + ((atCut - windowStart) / 1024 - 3) * 1024;
            std::fill_n(input.begin() + std::ptrdiff_t(start + chunkEnd - 1024), 1024, 0.0f);
        }

        for (std::size_t b = 0; b < warmBuffers; ++b)
            engine.feed(std::vector<float>(input.begin() + std::ptrdiff_t(b * block), input.begin() + std::ptrdiff_t((b + 1) * block)));
        recorder->startRecording();
        auto feedBuffers = [&](std::size_t from, std::size_t to) {
            for (std::size_t b = warmBuffers + from; b < warmBuffers + to; ++b)
                engine.feed(std::vector<float>(input.begin() + std::ptrdiff_t(b * block), input.begin() + std::ptrdiff_t((b + 1) * block)));
        };
        if (c.concurrentWrite) {
            fake.writes.holdBack = true;
            feedBuffers(0, toCut);
            std::thread writer([&] { fake.writes.runOne(); });
            feedBuffers(toCut, buffers);
            writer.join();
            fake.writes.holdBack = false;
        } else {
            feedBuffers(0, buffers);
        }
        fake.time.advance(std::chrono::milliseconds(std::lround(1000.0 * double(buffers * block) / c.rate)));
        const QStringList files = recorder->stopRecording();
        written += files;

        const std::span<const float> recorded = std::span<const float>(input).subspan(start);
        if (c.length != Length::PastTheCut && c.length != Length::AtTheCut) {
            ASSERT_EQ(files.size(), 1);
            EXPECT_TRUE(TestEnvironment::readFile(files[0]) == referenceFile(recorded, c.rate));
            continue;
        }
        ASSERT_EQ(files.size(), 2);
        if (c.concurrentWrite) {
            // The chunk is what the buffer held when the write took it: whole buffers after
            // the pre-roll, as many as the file's length says.
            const double outputs = double(TestEnvironment::readFile(files[0]).size() - 58) / 4;
            const double ratio = 16000.0 / c.rate;
            const std::size_t taken = preRoll + std::size_t(std::llround((outputs / ratio - double(preRoll)) / double(block))) * block;
            ASSERT_GE(taken, atCut);
            chunkEnd = taken;
            carriedFrom = taken - std::min(std::size_t(c.rate * 0.75), taken / 4);
        }
        EXPECT_TRUE(TestEnvironment::readFile(files[0]) == referenceFile(recorded.first(chunkEnd), c.rate));
        EXPECT_TRUE(TestEnvironment::readFile(files[1]) == referenceFile(recorded.subspan(carriedFrom), c.rate));
    }
}

} // namespace
