#pragma once

#include <QString>

#include <optional>
#include <vector>

class PulsePlayback;

// One synthesised tone.
struct ToneNote {
    enum class WaveType { sine, soft, round };

    double freq = 0;       // fundamental, Hz
    double duration = 0;   // seconds
    WaveType wave = WaveType::sine;
};

// A pair of short note lists, played when a recording starts and when a dictation has been
// delivered, each with its own gain. Picked by Config::soundScheme().
struct SoundScheme {
    QString id;            // stored in "sound_scheme" of the settings file
    QString name;
    QString description;
    std::vector<ToneNote> start;
    std::vector<ToneNote> end;
    float startVol = 0;
    float endVol = 0;

    // The twelve built-in schemes, in their menu order.
    static const std::vector<SoundScheme> &all();
    // The scheme whose id equals Config::soundScheme() exactly (read at each call); none for
    // an unknown id.
    static std::optional<SoundScheme> current();
};

// Interface sounds. Every sound is computed sample by sample (once: its samples are kept) and
// played on the default output through a stream kept open between sounds; the newest sound cuts
// off the one still playing. Callers check the settings switches themselves: nothing here reads
// Config.
namespace Sounds {

inline constexpr int sampleRate = 44100;

// The note played after a few seconds of silence while recording: 600 Hz, 30 ms, soft.
const std::vector<ToneNote> &silenceTone();

// Opens the output's stream ahead of the first sound; blocks on the sound server (bounded):
// set-up calls it on a task.
void prepare();

// Returns at once. On the output's stream kept open (prepare()) the sound is handed to the
// server from the calling thread, without waiting; otherwise the stream is opened and the sound
// played on the task pool. An empty list (or notes too short for a single sample) does nothing
// at all: a sound that is playing goes on.
void play(std::vector<ToneNote> notes, double gap, float volume);

// Synthesises and starts the sound on the calling thread. Failures end in silence and are not
// reported.
void render(const std::vector<ToneNote> &notes, double gap, float volume);

// The samples of a sound: mono, 32-bit float, at sampleRate. Empty when it has no frame.
std::vector<float> synthesize(const std::vector<ToneNote> &notes, double gap, float volume);
// The same, kept for the next time the same sound is asked for. Any thread.
std::vector<float> rendered(const std::vector<ToneNote> &notes, double gap, float volume);

// The alert of errors and fallbacks: a short tone through the same path as play().
void beep();

// The output every sound goes to (tests watch it).
PulsePlayback &output();

} // namespace Sounds
