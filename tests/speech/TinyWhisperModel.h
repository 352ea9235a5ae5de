#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

// A Whisper model in whisper.cpp's ggml file format with random weights and tiny dimensions,
// made by the tests themselves (no real model is downloaded or kept in the repository). It
// loads and runs through whisper.cpp like a real one; what it hears is noise.
//
// Layout written (all little-endian): magic "ggml"; eleven int32 hyper-parameters; the mel
// filter bank (n_mel, n_fft, floats); the vocabulary (count, then length + bytes per token);
// then every tensor as n_dims, name length, type, the dimensions, the name and the data.
struct TinyWhisperModel {
    int vocabSize = 51865;       // 51865 or more: multilingual, so language detection works
    int audioContext = 1500;     // 30 s windows, as whisper.cpp's windowing expects
    int state = 64;
    int heads = 2;
    int audioLayers = 1;
    int textContext = 448;
    int textLayers = 1;
    int mels = 80;
    bool halfPrecision = true;   // large matrices and convolutions in F16, as published models (whisper.cpp needs F16 convolutions)
    unsigned seed = 1;
    // When set: the decoder's output no longer depends on its input and favours this
    // language's token (so "auto" detects it) and then the end of the text (so decoding stops
    // at once). Empty: plain random weights.
    QString steerToLanguage;
    // With steerToLanguage: the text the model "hears", one token (named so, with its leading
    // space) said once and confidently before the end of the text, whatever the audio.
    QString steerToWord;

    QByteArray bytes() const;
    void write(const QString &path) const;
};

enum class WavFormat { Float32, Pcm16 };

// A WAVE file with `channels` interleaved channels at `sampleRate`.
QByteArray makeWav(const std::vector<float> &interleaved, int channels = 1, int sampleRate = 16000,
                   WavFormat format = WavFormat::Float32);

// `seconds` of a quiet tone with a little noise at 16000 Hz, mono.
std::vector<float> testSignal(double seconds);
