#pragma once

#include <QString>

// Why AudioRecorder::startRecording() records nothing; None when it records.
//  - NoMicrophone: the sound server answered that the default input is no microphone: there is
//    none, or it is the monitor of an output (what the speakers play), which is never recorded
//    as the user's voice. The user is told so (noMicrophoneTitle(), noMicrophoneText()) and the
//    error sound plays.
//  - ServerSilent: the sound server could not be reached or did not answer in time (starting,
//    or stalled): nothing is known of a microphone, and the user is told that the program waits
//    for the server (soundServerSilentTitle(), soundServerSilentText()), never that there is no
//    microphone.
//  - EngineFailed: a microphone is there but its capture would not start even after one
//    rebuild; the recorder has logged why.
enum class MicrophoneError { None, NoMicrophone, EngineFailed, ServerSilent };

// What the sound server says of the default input, wherever a microphone is shown or checked
// (the dictation's card, the settings, the tray menu, the onboarding's steps): a microphone, its
// answer that there is none, or no answer at all. Advice about a missing microphone is given
// only for Absent.
enum class MicrophonePresence { Invalid, Present, Absent, ServerSilent };

// Every text of the recorder's states that the user reads is here.

// The card's heading and the log's words for NoMicrophone, as the settings' microphone row
// says it.
inline QString noMicrophoneTitle()
{
    return QStringLiteral("No microphone detected");
}

// What to do about it.
inline QString noMicrophoneText()
{
    return QStringLiteral("Connect a microphone and choose it as the input device in your sound settings.");
}

// The heading and the log's words for ServerSilent, also the settings' and the tray's
// microphone line while the server does not answer.
inline QString soundServerSilentTitle()
{
    return QStringLiteral("Waiting for the sound server");
}

inline QString soundServerSilentText()
{
    return QStringLiteral("The sound server has not answered yet. Try again in a moment; if it keeps silent, "
                          "restart it or log out and in again.");
}

// The heading and the text of a recording that could not start for `error` (NoMicrophone or
// ServerSilent; empty for the others).
inline QString microphoneErrorTitle(MicrophoneError error)
{
    return error == MicrophoneError::NoMicrophone ? noMicrophoneTitle()
           : error == MicrophoneError::ServerSilent ? soundServerSilentTitle()
                                                    : QString();
}

inline QString microphoneErrorText(MicrophoneError error)
{
    return error == MicrophoneError::NoMicrophone ? noMicrophoneText()
           : error == MicrophoneError::ServerSilent ? soundServerSilentText()
                                                    : QString();
}
