#pragma once

#include <QString>

// The error of both call-audio sources (ProcessTapSource, SystemAudioCapture). Header-only so
// that the sound-server layer (platform/pulse) can report it directly.
struct AppAudioError {
    enum class Kind {
        soundServer, // a step of setting up the capture failed on the sound server
        noProcesses, // nothing of the application to capture
    };

    // The steps of a start, each named in the error's text.
    enum class Step {
        creatingTap,           // a record stream on a monitor
        findingOutput,         // the default output (sink)
        readingOutput,         // the output's monitor and format
        creatingCaptureDevice, // the connection to the sound server
        readingCaptureDevice,  // the list of playing streams
        startingCaptureDevice, // a record stream that never became ready
    };

    Kind kind = Kind::noProcesses;
    Step step = Step::creatingTap;
    int status = 0; // the libpulse error code (pa_context_errno), 0 when there is none

    static AppAudioError noProcesses() { return {}; }
    static AppAudioError soundServer(Step step, int status) { return {Kind::soundServer, step, status}; }

    static QString stepText(Step step)
    {
        switch (step) {
        case Step::creatingTap: return QStringLiteral("Creating the audio tap");
        case Step::findingOutput: return QStringLiteral("Finding the output device");
        case Step::readingOutput: return QStringLiteral("Reading the output device");
        case Step::creatingCaptureDevice: return QStringLiteral("Creating the capture device");
        case Step::readingCaptureDevice: return QStringLiteral("Reading the capture device");
        case Step::startingCaptureDevice: return QStringLiteral("Starting the capture device");
        }
        return {};
    }

    // The text shown to the user: "Creating the audio tap failed (3)",
    // "The app isn't playing any sound yet".
    QString description() const
    {
        if (kind == Kind::noProcesses)
            return QStringLiteral("The app isn't playing any sound yet");
        return stepText(step) + QStringLiteral(" failed (") + QString::number(status) + u')';
    }

    friend bool operator==(const AppAudioError &a, const AppAudioError &b)
    {
        return a.kind == b.kind && (a.kind == Kind::noProcesses || (a.step == b.step && a.status == b.status));
    }
};
