#pragma once

// Fakes shared by the onboarding step tests: a recorder that writes real chunk files into the
// private temporary folder, a log of the program-wide notifications, and helpers.
#include "DataFolder.h"
#include "NotificationCenter.h"
#include "StepRecorder.h"
#include "Tasks.h"
#include "TestEnvironment.h"
#include "WavFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThread>
#include <QObject>
#include <QUuid>

#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

class FakeStepRecorder final : public StepRecorder
{
public:
    // `chunkSeconds` of audio per file; an empty list makes stop() return nothing.
    explicit FakeStepRecorder(std::vector<double> chunkSeconds) : chunks_(std::move(chunkSeconds)) {}

    MicrophoneError start() override
    {
        started = true;
        return microphone ? MicrophoneError::None : MicrophoneError::NoMicrophone;
    }
    QStringList stop() override
    {
        stopped = true;
        QStringList files;
        for (double seconds : chunks_) {
            // A 200 Hz tone: enough for anything that reads the file.
            std::vector<float> samples(std::size_t(seconds * 16000));
            for (std::size_t i = 0; i < samples.size(); ++i)
                samples[i] = 0.3f * float(std::sin(2 * 3.14159265 * 200 * double(i) / 16000));
            const QString path = DataFolder::privateTempDir() + u'/' + QUuid::createUuid().toString(QUuid::WithoutBraces)
                + QStringLiteral(".wav");
            WavFile::writeMonoFloat(samples, path, 16000);
            files << path;
        }
        return files;
    }
    float currentRMS() const override { return rms.load(); }

    bool microphone = true; // false: start() finds none
    std::atomic<bool> started{false};
    std::atomic<bool> stopped{false};
    std::atomic<float> rms{0};

private:
    std::vector<double> chunks_;
};

// Records the names posted on the notification centre.
class NotificationLog
{
public:
    explicit NotificationLog(const QStringList &names)
    {
        for (const QString &name : names)
            NotificationCenter::shared().addObserver(name, &context_, [this, name](const QVariant &) { posted << name; });
    }
    int count(const QString &name) const { return int(posted.count(name)); }
    QStringList posted;

private:
    QObject context_;
};

inline void settleTasks()
{
    for (int i = 0; i < 5; ++i) {
        Tasks::waitForAll();
        QCoreApplication::processEvents();
    }
}

// The WAV files in the private temporary folder.
inline QStringList tempWavFiles()
{
    return QDir(DataFolder::privateTempDir()).entryList({QStringLiteral("*.wav")}, QDir::Files);
}

inline void clearTempWavFiles()
{
    QDir dir(DataFolder::privateTempDir());
    for (const QString &name : tempWavFiles())
        dir.remove(name);
}
