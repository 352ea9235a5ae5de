#include "Sounds.h"

#include "Config.h"
#include "PulsePlayback.h"
#include "Tasks.h"

#include <QByteArray>
#include <QDataStream>
#include <QIODevice>

#include <cmath>
#include <map>
#include <mutex>
#include <numbers>

namespace {

ToneNote note(double freq, double duration, ToneNote::WaveType wave)
{
    return ToneNote{freq, duration, wave};
}

SoundScheme scheme(const char *id, const char *name, const QString &description, std::vector<ToneNote> start,
                   std::vector<ToneNote> end, float startVol, float endVol)
{
    return SoundScheme{QString::fromLatin1(id), QString::fromLatin1(name), description,
                       std::move(start), std::move(end), startVol, endVol};
}

double waveSignal(ToneNote::WaveType wave, double omega, double t)
{
    switch (wave) {
    case ToneNote::WaveType::sine:
        return std::sin(omega * t);
    case ToneNote::WaveType::soft:
        return std::sin(omega * t) + 0.15 * std::sin(2 * omega * t);
    case ToneNote::WaveType::round:
        return std::sin(omega * t) + 0.1 * std::sin(2 * omega * t) + 0.05 * std::sin(3 * omega * t);
    }
    return 0;
}

// Samples in `seconds`, truncated. Durations are decimal figures that binary floating point
// holds only nearly (0.04 + 0.08 + 0.02 comes out as 0.13999…), so a count a hair below a whole
// number is taken as that number rather than losing a sample.
double sampleCount(double seconds)
{
    return std::floor(seconds * Sounds::sampleRate + 1e-6);
}

} // namespace

const std::vector<SoundScheme> &SoundScheme::all()
{
    using W = ToneNote::WaveType;
    static const std::vector<SoundScheme> schemes{
        scheme("gentle", "Gentle", QStringLiteral("Soft warm tones, barely there"),
               {note(880, 0.07, W::soft)}, {note(660, 0.09, W::soft)}, 0.12f, 0.10f),
        scheme("bubble", "Bubble", QStringLiteral("Soft rounded pops"),
               {note(1200, 0.04, W::round), note(1500, 0.05, W::round)},
               {note(1400, 0.04, W::round), note(1000, 0.06, W::round)}, 0.10f, 0.08f),
        scheme("whisper", "Whisper", QStringLiteral("Ultra-subtle high frequency pings"),
               {note(2400, 0.03, W::sine)}, {note(1800, 0.04, W::sine)}, 0.06f, 0.05f),
        scheme("bamboo", "Bamboo", QStringLiteral("Warm hollow tap like a woodblock"),
               {note(700, 0.05, W::round), note(1050, 0.04, W::round)}, {note(900, 0.06, W::round)}, 0.14f, 0.10f),
        scheme("chime", "Chime", QStringLiteral("Crystal clear bell notes"),
               {note(1047, 0.10, W::sine), note(1319, 0.12, W::sine)},
               {note(1319, 0.08, W::sine), note(1047, 0.14, W::sine)}, 0.10f, 0.08f),
        scheme("typewriter", "Typewriter", QStringLiteral("Quick mechanical clicks"),
               {note(3000, 0.015, W::sine), note(1500, 0.015, W::sine)},
               {note(2200, 0.015, W::sine), note(800, 0.025, W::round)}, 0.12f, 0.09f),
        scheme("droplet", "Droplet", QStringLiteral("Water drop plips"),
               {note(1600, 0.03, W::sine), note(1000, 0.05, W::soft)},
               {note(1200, 0.04, W::soft), note(800, 0.06, W::soft)}, 0.13f, 0.10f),
        scheme("harp", "Harp", QStringLiteral("Delicate plucked string notes"),
               {note(523, 0.15, W::soft)}, {note(659, 0.12, W::soft), note(523, 0.18, W::soft)}, 0.11f, 0.09f),
        scheme("minimal", "Minimal", QStringLiteral("Single pure tone, as quiet as possible"),
               {note(1000, 0.05, W::sine)}, {note(800, 0.06, W::sine)}, 0.07f, 0.05f),
        scheme("morse", "Morse", QStringLiteral("Short dit-dah telegraph beeps"),
               {note(750, 0.04, W::sine), note(750, 0.08, W::sine)},
               {note(750, 0.08, W::sine), note(750, 0.04, W::sine)}, 0.10f, 0.08f),
        scheme("marimba", "Marimba", QStringLiteral("Warm mellow wooden tones"),
               {note(440, 0.08, W::round), note(554, 0.10, W::round)},
               {note(554, 0.07, W::round), note(440, 0.12, W::round)}, 0.14f, 0.11f),
        scheme("none", "None", QStringLiteral("Silence — no sound at all"), {}, {}, 0.0f, 0.0f),
    };
    return schemes;
}

std::optional<SoundScheme> SoundScheme::current()
{
    const QString id = Config::shared().soundScheme();
    for (const SoundScheme &candidate : all()) {
        if (candidate.id == id)
            return candidate;
    }
    return std::nullopt;
}

namespace Sounds {

const std::vector<ToneNote> &silenceTone()
{
    static const std::vector<ToneNote> notes{{600, 0.03, ToneNote::WaveType::soft}};
    return notes;
}

std::vector<float> synthesize(const std::vector<ToneNote> &notes, double gap, float volume)
{
    if (notes.empty())
        return {};
    double total = 0;
    for (const ToneNote &n : notes)
        total += n.duration;
    total += gap * double(notes.size() - 1);
    const double frames = sampleCount(total);
    // Lists far beyond a second are no interface sound; the cap keeps a bad list harmless.
    if (!(frames >= 1) || frames > 60.0 * sampleRate)
        return {};
    std::vector<float> buffer(size_t(uint32_t(frames)), 0.0f);

    // Each note and each gap is truncated on its own, so their sum can pass the buffer's length
    // by a sample: nothing is written past its end.
    const int64_t capacity = int64_t(buffer.size());
    int64_t p = 0;
    for (size_t k = 0; k < notes.size(); ++k) {
        const ToneNote &n = notes[k];
        const auto length = int64_t(sampleCount(n.duration));
        const int64_t fade = std::min<int64_t>(3 * length / 10, 882);
        const double omega = 2 * std::numbers::pi * n.freq;
        for (int64_t j = 0; j < length && p + j < capacity; ++j) {
            const double t = double(j) / sampleRate;
            float s = float(waveSignal(n.wave, omega, t));
            if (j < fade)
                s *= float((1 - std::cos(std::numbers::pi * double(j) / double(fade))) / 2);
            else if (j > length - fade)
                s *= float((1 - std::cos(std::numbers::pi * double(length - j) / double(fade))) / 2);
            s = s * float(std::exp(-2.0 * double(j) / double(length))) * volume;
            buffer[size_t(p + j)] = s;
        }
        p += std::max<int64_t>(length, 0);
        if (k + 1 < notes.size())
            p += std::max<int64_t>(int64_t(sampleCount(gap)), 0); // already zero
    }
    return buffer;
}

// The samples of a sound, kept for the few sounds a scheme plays again and again (its start and
// end, the silence tone, the alert): a press plays its sound without synthesising it.
std::vector<float> rendered(const std::vector<ToneNote> &notes, double gap, float volume)
{
    QByteArray key;
    QDataStream out(&key, QIODevice::WriteOnly);
    out << gap << volume;
    for (const ToneNote &n : notes)
        out << n.freq << n.duration << int(n.wave);
    static std::mutex mutex;
    static std::map<QByteArray, std::vector<float>> kept;
    std::lock_guard lock(mutex);
    if (const auto it = kept.find(key); it != kept.end())
        return it->second;
    if (kept.size() >= 16)
        kept.clear(); // a scheme changed many times: begin again
    return kept[key] = synthesize(notes, gap, volume);
}

PulsePlayback &output()
{
    static PulsePlayback *playback = new PulsePlayback; // lives until the process ends
    return *playback;
}

void render(const std::vector<ToneNote> &notes, double gap, float volume)
{
    const std::vector<float> samples = synthesize(notes, gap, volume);
    if (samples.empty())
        return;
    output().play(samples, sampleRate);
}

void prepare()
{
    output().prepare(sampleRate);
}

void play(std::vector<ToneNote> notes, double gap, float volume)
{
    if (notes.empty())
        return;
    // The stream is kept open: the sound goes to the server from here, at once, with no task
    // to wait for (the pool may be busy with the press's context read) and no answer of the
    // server to wait for. Only where it is not open yet is it opened on a task.
    const std::vector<float> samples = rendered(notes, gap, volume);
    if (samples.empty() || output().playIfReady(samples, sampleRate))
        return;
    Tasks::run([samples] { output().play(samples, sampleRate); });
}

void beep()
{
    play({{880, 0.08, ToneNote::WaveType::round}, {660, 0.12, ToneNote::WaveType::round}}, 0.03, 0.25f);
}

} // namespace Sounds
