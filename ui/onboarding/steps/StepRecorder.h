#pragma once

#include "MicrophoneError.h"

#include <QString>
#include <QStringList>

#include <memory>

class AudioInputDevices;

// The microphone recorder of one key press in the practice and voice-profile steps, and what
// the steps do with its chunk files. Each press gets a new recorder.
//
// Threads: make, start() and destruction on the main thread; stop() blocks (0.25 s for the
// real recorder) and is called from a task; currentRMS() from the main thread while recording.
class StepRecorder
{
public:
    virtual ~StepRecorder() = default;
    // Starts recording the default input; NoMicrophone when there is none to record (no input,
    // or only the speakers' monitor), and nothing is recorded then.
    virtual MicrophoneError start() = 0;
    // The recording's chunk files (16 kHz mono WAV in the private temporary folder), in
    // order; the caller owns and deletes them. Empty when too short, silent or too quiet.
    virtual QStringList stop() = 0;
    // Level of the last audio buffer, 0 … 1.
    virtual float currentRMS() const = 0;

    // A recorder on the default microphone of `devices` (AudioRecorder; none: no input).
    static std::shared_ptr<StepRecorder> makeMicrophone(std::shared_ptr<AudioInputDevices> devices);
    // Drops a press's recording: `recorder` is stopped on a task, its files deleted, and it is
    // released back on the main thread, where it was made. Nothing when it is null.
    static void discard(std::shared_ptr<StepRecorder> recorder);
};

namespace StepAudioFiles {

// Deletes the files; failures are ignored. Any thread.
void remove(const QStringList &paths);

// One 16 kHz mono WAV in the private temporary folder holding the samples of `paths` one after
// the other (unreadable files are skipped); empty when nothing could be read or written. The
// inputs are left in place. Blocks on the files: call it from a task.
QString join(const QStringList &paths);

} // namespace StepAudioFiles
