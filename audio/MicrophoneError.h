#pragma once

#include <QString>

// Why AudioRecorder::startRecording() records nothing; None when it records.
//  - NoMicrophone: the default input is no microphone: there is none, or it is the monitor of
//    an output (what the speakers play), which is never recorded as the user's voice. The
//    user is told so (noMicrophoneTitle(), noMicrophoneText()) and the error sound plays.
//  - EngineFailed: a microphone is there but its capture would not start even after one
//    rebuild; the recorder has logged why.
enum class MicrophoneError { None, NoMicrophone, EngineFailed };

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
