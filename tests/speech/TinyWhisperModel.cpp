/*
 * Builds speech test input in memory: a complete ggml model file with tiny dimensions, and WAVE
 * audio. Both the model and makeWav append binary fields to a Writer and return its buffer, so the
 * order of the calls is the file layout. The model draws its values from one seeded generator: the
 * steering direction first, if there is one, then the mel filters, then the weights in the order
 * the tensors are written. Moving or adding a draw therefore changes each random value after it.
 * Steering works through the decoder's last layer norm and a few rows of the token embedding.
 */
#include "TinyWhisperModel.h"

#include <QFile>
#include <QFileInfo>
#include <QDir>

#include <cmath>
#include <cstring>
#include <random>
#include <stdexcept>

namespace {

// Whisper's language tokens follow the start-of-transcript token in this order.
const char *const kLanguages[] = {"en", "zh", "de", "es", "ru", "ko", "fr", "ja"};

// The same two numbers serve as the model-wide type in the header and as the type of a single
// tensor.
constexpr int kTypeF32 = 0;
constexpr int kTypeF16 = 1;
constexpr int kEndOfText = 50256;   // English-only numbering; multilingual models add 1

// Appends values to a growing buffer with no padding or separators. Numbers are copied as they lie
// in memory, so the file has the byte order of the machine that runs the tests.
class Writer
{
public:
    void i32(qint32 value) { raw(&value, sizeof value); }
    void u32(quint32 value) { raw(&value, sizeof value); }
    void f32(float value) { raw(&value, sizeof value); }
    void f16(float value)
    {
        const quint16 half = toHalf(value);
        raw(&half, sizeof half);
    }
    void bytes(const QByteArray &data) { out.append(data); }
    void raw(const void *data, std::size_t size) { out.append(static_cast<const char *>(data), qsizetype(size)); }

    QByteArray out;

private:
    // Round to nearest; values too small for a normal half become zero (the weights here are
    // far from that range).
    static quint16 toHalf(float value)
    {
        quint32 bits;
        std::memcpy(&bits, &value, sizeof bits);
        const quint32 sign = (bits >> 16) & 0x8000u;
        // Changes the exponent bias from 127 to 15. For 1.0f the stored exponent is 127, which
        // gives 15, and the result is 15 << 10 = 0x3C00.
        const int exponent = int((bits >> 23) & 0xFF) - 127 + 15;
        quint32 mantissa = bits & 0x7FFFFFu;
        if (exponent <= 0)
            return quint16(sign);
        // Too large for a half, so the result is infinity with the sign kept.
        if (exponent >= 31)
            return quint16(sign | 0x7C00u);
        // The low 13 bits of the mantissa are dropped below; adding half of that range first
        // rounds to nearest.
        mantissa += 0x1000u;   // rounding
        // The rounding carried out of the mantissa: it is now zero and the exponent goes up by
        // one. From exponent 30 this gives 31, which is infinity.
        if (mantissa & 0x800000u)
            return quint16(sign | quint32(exponent + 1) << 10);
        return quint16(sign | quint32(exponent) << 10 | mantissa >> 13);
    }
};

} // namespace

QByteArray TinyWhisperModel::bytes() const
{
    // Multilingual numbering moves the special tokens up by one. With 51865 tokens the end of the
    // text is 50257, the start of the transcript 50258, "en" 50259 and "de" 50261.
    const bool multilingual = vocabSize >= 51865;
    const int endOfText = kEndOfText + (multilingual ? 1 : 0);
    const int startOfTranscript = endOfText + 1;

    std::mt19937 random(seed);
    std::normal_distribution<float> weight(0.0f, 0.02f);
    std::normal_distribution<float> unit(0.0f, 1.0f);

    // The fixed decoder output used when steering, and the rows that it should favour.
    std::vector<float> direction(std::size_t(state), 0.0f);
    int languageToken = -1;
    if (!steerToLanguage.isEmpty()) {
        // A row that is a multiple of this vector scores scale times its squared length, which is
        // about 64 for a state of 64. A language scale of 0.1 thus gives a logit near 6.4, while a
        // random row stays around 0.16 in size.
        for (float &value : direction)
            value = unit(random);
        for (int i = 0; i < int(std::size(kLanguages)); ++i) {
            if (steerToLanguage == QLatin1String(kLanguages[i]))
                languageToken = startOfTranscript + 1 + i;
        }
        if (languageToken < 0)
            throw std::invalid_argument("TinyWhisperModel: language not in the table");
    }
    // An unknown language has already thrown, so a negative token here means that no language was
    // given.
    if (!steerToWord.isEmpty() && languageToken < 0)
        throw std::invalid_argument("TinyWhisperModel: steerToWord needs steerToLanguage");
    // The word's token follows the named ones. whisper.cpp bars the end of the text as the
    // first token (blank suppression), so the word comes first and the end of the text, scored
    // higher, second. Their logits stand far above the random rows' and the timestamps' so that
    // the segment is decoded with near certainty and kept.
    const int wordToken = steerToWord.isEmpty() ? -1 : 3;
    const float languageScale = wordToken >= 0 ? 0.6f : 0.1f;
    const float endScale = wordToken >= 0 ? 0.4f : 0.05f;
    const float wordScale = 0.3f;

    Writer w;
    w.u32(0x67676d6c);   // "ggml"
    // State and heads appear twice because the encoder and the decoder each have their own entry;
    // block() builds both with the same width.
    for (int value : {vocabSize, audioContext, state, heads, audioLayers, textContext, state, heads, textLayers, mels,
                      halfPrecision ? kTypeF16 : kTypeF32})
        w.i32(value);

    const int fftBins = 201;   // 1 + 400 / 2
    w.i32(mels);
    w.i32(fftBins);
    std::uniform_real_distribution<float> filter(0.0f, 0.02f);
    for (int i = 0; i < mels * fftBins; ++i)
        w.f32(filter(random));

    // Ordinary tokens get readable names; whisper.cpp names the special ones itself. It looks
    // some tokens up by their text (blank suppression needs " ").
    const QByteArray namedTokens[] = {" ", " -", " '"};
    w.i32(endOfText);
    for (int i = 0; i < endOfText; ++i) {
        // The named tokens are tested first, so the word's index of 3 has to stay just past the
        // end of namedTokens; a fourth name there would hide the word.
        const QByteArray word = i < int(std::size(namedTokens)) ? namedTokens[i]
                                : i == wordToken                 ? steerToWord.toUtf8()
                                                                 : " w" + QByteArray::number(i);
        w.u32(quint32(word.size()));
        w.bytes(word);
    }

    const int largeType = halfPrecision ? kTypeF16 : kTypeF32;
    // fill(index) gives the value of element `index` (row-major over ne[0] fastest).
    auto tensor = [&](const QByteArray &name, std::vector<int> shape, int type, auto fill) {
        w.i32(int(shape.size()));
        w.i32(int(name.size()));
        w.i32(type);
        qint64 count = 1;
        for (int dim : shape) {
            w.i32(dim);
            count *= dim;
        }
        w.bytes(name);
        for (qint64 i = 0; i < count; ++i) {
            // Called once per element in file order, which keeps the random draws repeatable. A
            // fill that depends on position has to work from the index alone.
            const float value = fill(i);
            type == kTypeF16 ? w.f16(value) : w.f32(value);
        }
    };
    auto randomValues = [&](qint64) { return weight(random); };
    auto ones = [](qint64) { return 1.0f; };
    auto zeros = [](qint64) { return 0.0f; };
    // The input width comes first: the first MLP matrix is (state, 4 * state), so 64 inputs become
    // 256 outputs.
    auto matrix = [&](const QByteArray &name, int columns, int rows) {
        tensor(name, {columns, rows}, largeType, randomValues);
    };
    auto vector = [&](const QByteArray &name, int size, auto fill) { tensor(name, {size}, kTypeF32, fill); };

    // Writes one transformer layer. Decoder layers also get cross attention, which reads the
    // encoder's output. The key projection has no bias, as in Whisper itself.
    auto block = [&](const QByteArray &prefix, bool cross) {
        vector(prefix + "mlp_ln.weight", state, ones);
        vector(prefix + "mlp_ln.bias", state, zeros);
        matrix(prefix + "mlp.0.weight", state, 4 * state);
        vector(prefix + "mlp.0.bias", 4 * state, zeros);
        matrix(prefix + "mlp.2.weight", 4 * state, state);
        vector(prefix + "mlp.2.bias", state, zeros);
        QList<QByteArray> attentions{"attn"};
        if (cross)
            attentions.append("cross_attn");
        for (const QByteArray &attn : attentions) {
            vector(prefix + attn + "_ln.weight", state, ones);
            vector(prefix + attn + "_ln.bias", state, zeros);
            matrix(prefix + attn + ".query.weight", state, state);
            vector(prefix + attn + ".query.bias", state, zeros);
            matrix(prefix + attn + ".key.weight", state, state);
            matrix(prefix + attn + ".value.weight", state, state);
            vector(prefix + attn + ".value.bias", state, zeros);
            matrix(prefix + attn + ".out.weight", state, state);
            vector(prefix + attn + ".out.bias", state, zeros);
        }
    };

    const int convType = halfPrecision ? kTypeF16 : kTypeF32;
    tensor("encoder.positional_embedding", {state, audioContext}, kTypeF32, randomValues);
    tensor("encoder.conv1.weight", {3, mels, state}, convType, randomValues);
    // Two dimensions rather than one, so that each channel's bias spreads over all the time steps.
    tensor("encoder.conv1.bias", {1, state}, kTypeF32, zeros);
    tensor("encoder.conv2.weight", {3, state, state}, convType, randomValues);
    tensor("encoder.conv2.bias", {1, state}, kTypeF32, zeros);
    vector("encoder.ln_post.weight", state, ones);
    vector("encoder.ln_post.bias", state, zeros);
    for (int layer = 0; layer < audioLayers; ++layer)
        block("encoder.blocks." + QByteArray::number(layer) + '.', false);

    tensor("decoder.positional_embedding", {state, textContext}, kTypeF32, randomValues);
    const bool steer = languageToken >= 0;
    tensor("decoder.token_embedding.weight", {state, vocabSize}, largeType, [&](qint64 index) {
        // The row is the token and the remainder its component: with a state of 64, index 130 is
        // component 2 of token 2. Steered rows take no random draw.
        const int row = int(index / state);
        const float along = direction[std::size_t(index % state)];
        if (steer && row == languageToken)
            return languageScale * along;
        if (steer && row == endOfText)
            return endScale * along;
        if (steer && row == wordToken)
            return wordScale * along;
        return weight(random);
    });
    // Steering: a zero layer-norm weight makes the decoder's output the bias, the same vector
    // at every step.
    vector("decoder.ln.weight", state, [&](qint64) { return steer ? 0.0f : 1.0f; });
    vector("decoder.ln.bias", state, [&](qint64 i) { return steer ? direction[std::size_t(i)] : 0.0f; });
    for (int layer = 0; layer < textLayers; ++layer)
        block("decoder.blocks." + QByteArray::number(layer) + '.', true);

    return w.out;
}

void TinyWhisperModel::write(const QString &path) const
{
    // QFile does not create missing folders.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes()) < 0)
        throw std::runtime_error("TinyWhisperModel: cannot write " + path.toStdString());
}

QByteArray makeWav(const std::vector<float> &interleaved, int channels, int sampleRate, WavFormat format)
{
    const int bytesPerSample = format == WavFormat::Float32 ? 4 : 2;
    // The samples of all channels are already in the vector, so the channel count does not enter
    // here.
    const quint32 dataSize = quint32(interleaved.size()) * quint32(bytesPerSample);
    Writer w;
    w.raw("RIFF", 4);
    // The RIFF size leaves out its own 8-byte header. One second of mono float audio at 16000 Hz
    // has 64000 data bytes, so 64036 is written and the file is 64044 bytes long.
    w.u32(4 + 8 + 16 + 8 + dataSize);
    w.raw("WAVE", 4);
    w.raw("fmt ", 4);
    w.u32(16);
    // The WAVE format tags: 3 is IEEE float, 1 is integer PCM.
    const quint16 tag = format == WavFormat::Float32 ? 3 : 1;
    w.raw(&tag, 2);
    const quint16 channelCount = quint16(channels);
    w.raw(&channelCount, 2);
    w.u32(quint32(sampleRate));
    w.u32(quint32(sampleRate * channels * bytesPerSample));
    const quint16 blockAlign = quint16(channels * bytesPerSample);
    w.raw(&blockAlign, 2);
    const quint16 bits = quint16(bytesPerSample * 8);
    w.raw(&bits, 2);
    w.raw("data", 4);
    w.u32(dataSize);
    for (float sample : interleaved) {
        if (format == WavFormat::Float32) {
            w.f32(sample);
        } else {
            // Clamped before scaling, since a louder sample would not fit in 16 bits. 0.5 becomes
            // 16384 and -1 becomes -32767.
            const qint16 value = qint16(std::lround(std::clamp(sample, -1.0f, 1.0f) * 32767.0f));
            w.raw(&value, 2);
        }
    }
    return w.out;
}

std::vector<float> testSignal(double seconds)
{
    // The fixed seed gives the same noise in every run, and a shorter signal is the beginning of a
    // longer one.
    std::mt19937 random(7);
    std::normal_distribution<float> noise(0.0f, 0.01f);
    std::vector<float> samples(std::size_t(seconds * 16000));
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.2f * float(std::sin(2.0 * M_PI * 220.0 * double(i) / 16000.0)) + noise(random);
    return samples;
}
