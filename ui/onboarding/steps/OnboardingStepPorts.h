#pragma once

#include "MicrophoneError.h"
#include "MissingKeyText.h"

#include <QString>

#include <memory>

#include <functional>
#include <optional>

class StepRecorder;

// What a transcription for the steps gave: the text, or why there is none.
struct StepTranscript {
    enum class Failure {
        None,    // there is text
        Network, // the service could not be reached or answered with an error
        NoKey,   // no speech-to-text key was found
        Other,   // an unreadable reply or recording, the on-device model failing
    };
    // A transcript, or nothing, which counts as a service that could not be reached.
    StepTranscript(std::optional<QString> transcript = std::nullopt)
        : text(std::move(transcript)), failure(text ? Failure::None : Failure::Network)
    {
    }
    StepTranscript(Failure why, SpeechKey key = SpeechKey::Groq) : failure(why), missingKey(key) {}

    std::optional<QString> text;
    Failure failure = Failure::None;
    SpeechKey missingKey = SpeechKey::Groq; // NoKey: the service whose key was missing
};

// What the permissions, practice and voice-profile steps need of the rest of the program (the
// permission probe, the microphone, the transcriber, the profile builder and the interface
// sounds). The application fills it (app/OnboardingStepAdapters). An empty member is absent:
// a probe reads false, an action does nothing, a missing recorder hears nothing, a missing
// transcriber or profile builder fails, a missing sentence is empty.
struct OnboardingStepPorts {
    // Permissions. Blocking members are bounded and are called from tasks.
    // Blocks: what one question to the sound server says of the default input: a real source
    // (Present), the server's answer that there is none (Absent), or no answer in time
    // (ServerSilent), which says nothing of a microphone: the steps then tell it instead of
    // "no microphone". Asked once per read, so a stopped server costs one wait, not two.
    std::function<MicrophonePresence()> microphonePresence;
    std::function<bool()> accessibilityEnabled; // blocks: X11, XTest, XInput2, the a11y bus on
    std::function<bool()> enableAccessibility;  // blocks: switches the a11y bus on
    std::function<bool()> x11Session;           // main thread
    std::function<bool()> openSoundSettings;    // main thread; false when none is installed

    // Practice and voice profile.
    // A new recorder for one key press (the default microphone).
    std::function<std::shared_ptr<StepRecorder>()> makeRecorder;
    // Builds and saves the voice profile from a WAV file; blocks, called from a task.
    std::function<bool(const QString &audioPath)> createProfile;
    // The cleaned transcript of a WAV file (no application, no context), or why there is none
    // (the failure is logged by the port). Blocks: called from a task.
    std::function<StepTranscript(const QString &audioPath)> transcribe;
    std::function<void()> playEndSound;         // main thread; the current scheme's end notes
    std::function<QString()> practiceSentence;  // main thread; the stored profession's
};
