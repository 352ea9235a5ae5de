#pragma once

// Why a recorder's stop gave nothing to transcribe although the recording held speech (blocks
// at a speaking voice's level, AudioRecorder::voiceLevel, for at least
// AudioRecorder::heardSpeechSeconds in all). A drop of anything else (silence, a microphone's
// noise floor, the click of the key, a room heard from afar) is None: nobody said anything to
// the program, so nothing failed.
enum class SpeechDrop {
    None,            // kept, or no speech in it
    TooShort,        // the key was let go under 0.3 s after the press
    TooLittleSpeech, // too small a share of it was speech to be sent
};
